#pragma once
// What the GPU can do, decided once per process on the first context that a context manager
// makes current, and copied by every later manager from gSupports: the steps
// of the detection that need no GL, and the GL queries it reports with. The detection itself
// is KivGLContextManager::InitializeExtensions.
//
// Every answer is logged through writelog. The two query functions return a shared text
// buffer that the next call of the same function overwrites. Host thread only; nothing here
// is locked, so no second thread may detect or query at the same time.

#include <cstdint>
#include <string>

#include "opengl_core/KivHardwareSupportFlags.h"

// Why detection stops before it tests anything.
enum class KivCardRefusal {
    None,
    // A renderer text with both "RADEON" and "9800", in that case.
    Blacklisted,
    // Vendor "Microsoft" with a renderer text holding "GDI" and "Generic": no driver.
    SoftwareRenderer,
};
// Over the texts as GL returns them; null counts as empty.
KivCardRefusal KivClassifyCard(const char* vendor, const char* renderer);

// At most kKivCardTextLength - 1 characters of text, lower-cased, NUL-terminated.
void KivCopyLowerCaseCardText(char (&out)[kKivCardTextLength], const char* text);

// The values detection forces and the tier it computes from the tested fields: a usable GPU,
// non-power-of-two textures, 2048 x 2048 texture requests, the minimal tier for framebuffer
// objects and rectangle textures on OpenGL 1.2 without 1.4, volume rendering with 2.0.
void KivApplyForcedCapabilities(KivHardwareSupportFlags& flags);

// glewIsSupported on the current context, logged "+++ %s - supported!" or
// "--- %s NOT SUPPORTED..." with the label.
bool ContextReportExtension(const char* extension, const char* label);

// glGetString's answer (at most 1,023 characters; none gives an empty text), or
// "FAILED to get a value" when the call left a GL error.
std::string KivGetGLString(uint32_t name);
// glGetIntegerv's answer printed with "%d", or "FAILED to get a value" likewise.
std::string KivGetGLIntegerv(uint32_t name);
