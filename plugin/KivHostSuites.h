#pragma once
// The host's suites as its plug-in kit lays them out: tables of routines that a plug-in
// acquires by name and version through the basic suite and releases again when done.
// The host owns every table; the plug-in only borrows a pointer between acquire and
// release. Results are the host's status codes, 0 for success.
//
// Texts are UTF-8. A localisation key has the form "@@@/<path>=<default text>"; a string
// routine answers the host's text for the key, or the default text.

#include <cstdint>

struct KivHostBasicSuite {
    // Stores the suite's table in *suite.
    int32_t (*acquireSuite)(const char* name, int32_t version, const void** suite);
    int32_t (*releaseSuite)(const char* name, int32_t version);
};

// "Marvane Utilities Suite for Plug-ins", version 1: the host's localised texts.
inline constexpr const char* kKivUtilitiesSuiteName = "Marvane Utilities Suite for Plug-ins";
inline constexpr int32_t kKivUtilitiesSuiteVersion = 1;
inline constexpr int32_t kKivUtilitiesTextBytes = 1024;

struct KivMarvaneUtilitiesSuite {
    // Writes the text for key, terminated, into destination of size bytes.
    int32_t (*getLocalizedText)(const char* key, char* destination, int32_t size);
};

// The private suites of the express dialogs (plugin/KivGxExpressDialogs.h).

inline constexpr const char* kKivGxDialogSuiteName = "Gx Express Dialog Suite";
inline constexpr const char* kKivTqLocalizedStringSuiteName = "Tq Localized String Suite";
inline constexpr int32_t kKivGxDialogSuiteVersion = 1;
inline constexpr int32_t kKivTqLocalizedStringSuiteVersion = 1;

struct KivGxDialog;   // a dialog of the host
struct KivGxControl;  // one of its controls

// Called with every item hit until it answers false; the dialog then closes.
using KivGxDialogItemHandler = bool (*)(KivGxDialog* dialog, int32_t item, void* userData);

struct KivGxDialogSuite {
    // Runs the dialog that the description (the bytes of a dialog resource) lays out,
    // modally, to its end; the item that closed it.
    int32_t (*expressDialog)(const void* description, KivGxDialogItemHandler handler,
                             void* userData);
    // Creates the dialog without running it.
    KivGxDialog* (*newDialog)(const void* description, KivGxDialogItemHandler handler,
                              void* userData);
    // Waits for the next item hit of a created dialog and answers the item.
    int32_t (*modalDialog)(KivGxDialog* dialog);
    // The window-system dialog behind the host's dialog.
    void* (*getMacDialog)(KivGxDialog* dialog);
    KivGxControl* (*getControl)(KivGxDialog* dialog, int32_t item);
    int32_t (*getControlIndex)(KivGxDialog* dialog, KivGxControl* control);
    void (*disposeDialog)(KivGxDialog* dialog);
};

// Fixed-size outputs of the string routines without a length.
inline constexpr int32_t kKivPascalStringBytes = 256;  // a length byte and 255 characters
inline constexpr int32_t kKivQuickTextBytes = 256;     // characters with the terminator

// Each routine answers the length written (characters or UTF-16 units, without length
// byte or terminator), 0 when it wrote nothing.
struct KivTqLocalizedStringSuite {
    int32_t (*toPascalString)(const char* key, unsigned char* out);  // kKivPascalStringBytes
    int32_t (*toPascalStringLen)(const char* key, unsigned char* out, int32_t size);
    int32_t (*toCString)(const char* key, char* out);  // kKivQuickTextBytes
    int32_t (*toCStringLen)(const char* key, char* out, int32_t size);
    // Shows the key's text in a note or stop alert; the button pressed.
    int32_t (*noteAlert)(const char* key);
    int32_t (*stopAlert)(const char* key);
    int32_t (*toUnicodeCString)(const char* key, char16_t* out);  // kKivQuickTextBytes units
    int32_t (*toUnicodeStringLen)(const char* key, char16_t* out, int32_t size);
    // A new string object of the window system holding the text; the caller releases it.
    const void* (*toCopyCFStringRef)(const char* key);
};
