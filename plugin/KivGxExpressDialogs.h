#pragma once
// The express dialogs and localised strings of the host's plug-in kit: two private suites
// (the dialog suite and the "Tq Localized String Suite", KivHostSuites.h) acquired together
// through the basic suite, wrappers that forward to them while both are held, and the
// string resources ("STR ", a length byte and the characters) of the platform's resource
// manager, which may hold localisation keys beginning "@@@".
//
// Every wrapper answers 0 (or null) while the suites are not available, or when the suite
// lacks the routine. The suite state is process-wide and unguarded: use it on the host's
// calling thread. No engine code calls these.

#include <cstdint>

#include "platform/os/PlatformHandles.h"
#include "platform/os/PlatformResources.h"
#include "plugin/KivHostSuites.h"

// The type of the dialog descriptions that the resource forms load.
inline constexpr PlatformResType kKivGxDialogResource = PlatformFourCharCode("DLOG");

inline constexpr int32_t kKivGxNoBasicSuite = -1;
inline constexpr int32_t kKivGxSuiteUnavailable = -30900;

// Sets the version to acquire for the private suite of that name; false for any other.
bool SetGxExpressDialogSuiteVersion(const char* name, int32_t version);
// Acquires both suites; -1 without a basic suite, -30900 when either cannot be acquired.
// The suites are available afterwards exactly when both were acquired; when only one
// was, it is released again.
int32_t InitializeGxExpressDialogs(KivHostBasicSuite* basicSuite);
// Releases the dialog suite; the suites are no longer available. -1 without a basic suite.
int32_t DeinitializeGxExpressDialogs(KivHostBasicSuite* basicSuite);
bool GxExpressDialogsAvailable();

// Dialogs. The resource forms load the description with the given id and pass its bytes,
// locked, releasing the resource afterwards; the handle forms pass the handle's bytes.
int32_t GxDMExpressResDialog(int16_t id, KivGxDialogItemHandler handler, void* userData);
int32_t GxDMExpressHandleDialog(PlatformHandle description, KivGxDialogItemHandler handler,
                                void* userData);
KivGxDialog* GxDMNewResDialog(int16_t id, KivGxDialogItemHandler handler, void* userData);
KivGxDialog* GxDMNewHandleDialog(PlatformHandle description, KivGxDialogItemHandler handler,
                                 void* userData);
int32_t GxDMModalDialog(KivGxDialog* dialog);
void* GxDMGetMacDialog(KivGxDialog* dialog);
KivGxControl* GxDMGetControl(KivGxDialog* dialog, int32_t item);
int32_t GxDMGetControlIndex(KivGxDialog* dialog, KivGxControl* control);
void GxDMDisposeDialog(KivGxDialog* dialog);

// The localised text of a key; each answers the string routine's length.
int32_t GxQuickTextToPascalString(const char* key, unsigned char* out);  // kKivPascalStringBytes
int32_t GxQuickTextToPascalStringLen(const char* key, unsigned char* out, int32_t size);
int32_t GxQuickTextToCString(const char* key, char* out);  // kKivQuickTextBytes
int32_t GxQuickTextToCStringLen(const char* key, char* out, int32_t size);
int32_t GxTextNoteAlert(const char* key);
int32_t GxTextStopAlert(const char* key);
int32_t GxTextToUnicodeCString(const char* key, char16_t* out);  // kKivQuickTextBytes units
int32_t GxTextToUnicodeStringLen(const char* key, char16_t* out, int32_t size);
const void* GxTextToCopyCFStringRef(const char* key);
// Always 0: strings are loaded through the resource forms below.
int32_t GxTextLoadString(int16_t id, char* out, int32_t size);

// The "STR " resource with the id: a localisation key is converted through the string
// suite, any other text copied unchanged, as a length-prefixed text of at most 255
// characters or a terminated text of at most size - 1. The length written; 0 when the
// suites are not available or the resource is missing.
int32_t GxQuickTextResToPascalString(int16_t id, unsigned char* out);  // kKivPascalStringBytes
int32_t GxQuickTextResToCString(int16_t id, char* out, int32_t size);
