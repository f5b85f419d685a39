#pragma once
// The plug-in's one entry point, which the host finds by name after loading the library,
// and the process-wide values that it keeps for the rest of the engine.
//
// The host calls in on one thread at a time. Each call brings a selector (KivSelector in
// plugin/KivSelectorHandlers.h), the host's parameter block, the host's pointer-sized
// data slot, in which the plug-in keeps the handle of its data block between calls, and
// the host's 16-bit result word. No exception leaves PluginMain.

#include <cstdint>

struct KivHostBasicSuite;
struct KivPluginParameterBlock;

// The host's basic suite of the current call.
extern KivHostBasicSuite* gHostBasicSuite;
// GetTimeAsDouble() seconds of the last engine creation and of the last frame start.
extern double startTime;
extern double frameStartTime;

extern "C" __attribute__((visibility("default"))) void PluginMain(
    int16_t selector, KivPluginParameterBlock* parameters, intptr_t* data, int16_t* result);
