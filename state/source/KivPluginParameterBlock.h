#pragma once
// The host's parameter block of a plug-in call, as far as the engine reads it: the host's
// basic-suite pointer and, for every selector but the about box (0), the render record of
// the call. For selector 0 the host's block may end after its first suite pointer, so only
// aboutBasicSuite may be read then. The block belongs to the host; offsets are hexadecimal.

#include <cstddef>
#include <cstdint>

struct KivHostBasicSuite;  // the host's suite table, laid out by its plug-in kit
struct RenderRecord;

struct KivPluginParameterBlock {
    uint8_t hostData0[8] = {};
    KivHostBasicSuite* aboutBasicSuite = nullptr;  // selector 0 only
    uint8_t hostData10[1136] = {};
    KivHostBasicSuite* basicSuite = nullptr;  // every other selector
    uint8_t hostData488[224] = {};
    RenderRecord* record = nullptr;  // every selector but 0; may be null
};
static_assert(sizeof(KivPluginParameterBlock) == 0x570);
static_assert(offsetof(KivPluginParameterBlock, hostData0) == 0x0);
static_assert(offsetof(KivPluginParameterBlock, aboutBasicSuite) == 0x8);
static_assert(offsetof(KivPluginParameterBlock, hostData10) == 0x10);
static_assert(offsetof(KivPluginParameterBlock, basicSuite) == 0x480);
static_assert(offsetof(KivPluginParameterBlock, hostData488) == 0x488);
static_assert(offsetof(KivPluginParameterBlock, record) == 0x568);
