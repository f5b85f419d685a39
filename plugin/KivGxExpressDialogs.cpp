/*
 * Lends the host's dialog and string suites to callers through null-checked forwarding functions.
 * InitializeGxExpressDialogs fills two process-wide entries and sets one flag; the wrappers reach
 * a suite only through Dialogs or Strings, which answer null until that flag is set. The resource
 * forms add a loading step: small guard objects fetch a resource, expose its bytes for the length
 * of one call and release it on every way out. Any suite version must therefore be chosen first,
 * then the pair acquired, then the wrappers called.
 */
#include "plugin/KivGxExpressDialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kSuiteNoError = 0;
constexpr const char* kLocalizationKeyStart = "@@@";

// One suite to acquire: the name and version it is asked for by, and the host's pointer, null
// while it is not held.
struct PrivateSuite {
    const char* name;
    int32_t version;
    const void* suite;
};

PrivateSuite gDialogSuite{kKivGxDialogSuiteName, kKivGxDialogSuiteVersion, nullptr};
PrivateSuite gStringSuite{kKivTqLocalizedStringSuiteName, kKivTqLocalizedStringSuiteVersion,
                          nullptr};
// True only while both entries hold a suite; it is the one switch that all wrappers depend on.
bool gSuitesAvailable = false;

// The flag is tested before the pointer is used, so a suite that was acquired without its partner
// is never handed out. Callers must still test the single routine, which may be null in a suite
// that is present.
const KivGxDialogSuite* Dialogs() {
    return gSuitesAvailable ? static_cast<const KivGxDialogSuite*>(gDialogSuite.suite) : nullptr;
}

const KivTqLocalizedStringSuite* Strings() {
    return gSuitesAvailable ? static_cast<const KivTqLocalizedStringSuite*>(gStringSuite.suite)
                            : nullptr;
}

bool Acquire(KivHostBasicSuite& basic, PrivateSuite& entry) {
    // Cleared first, so that after a failure the entry cannot show a pointer from an earlier
    // acquisition.
    entry.suite = nullptr;
    if (basic.acquireSuite == nullptr) return false;
    const void* suite = nullptr;
    // A host that reports success but gives no pointer is treated as a refusal.
    if (basic.acquireSuite(entry.name, entry.version, &suite) != kSuiteNoError || suite == nullptr)
        return false;
    entry.suite = suite;
    return true;
}

// A dialog description resource, locked while it lives.
class DialogResource {
  public:
    explicit DialogResource(int16_t id) : mHandle(PlatformGetResource(kKivGxDialogResource, id)) {
        // The lock keeps the block in place while the host reads through the raw pointer from
        // Bytes.
        if (mHandle != nullptr) PlatformHLock(mHandle);
    }
    ~DialogResource() {
        if (mHandle == nullptr) return;
        // Unlocked before release, because the handle is no longer usable once it has been
        // disposed of.
        PlatformHUnlock(mHandle);
        PlatformReleaseResource(mHandle);
    }
    // Copying is ruled out because two owners would release the same handle twice.
    DialogResource(const DialogResource&) = delete;
    DialogResource& operator=(const DialogResource&) = delete;

    // Null also stands for a resource that was not found, which is how the dialog functions test
    // for it.
    const void* Bytes() const { return mHandle != nullptr ? *mHandle : nullptr; }

  private:
    PlatformHandle mHandle;
};

// The characters of a "STR " resource: its length byte, bounded by the resource's size.
class StringResource {
  public:
    explicit StringResource(int16_t id)
        : mHandle(PlatformGetResource(kPlatformStringResource, id)) {}
    ~StringResource() {
        if (mHandle != nullptr) PlatformReleaseResource(mHandle);
    }
    StringResource(const StringResource&) = delete;
    StringResource& operator=(const StringResource&) = delete;

    // Text may be called only after this has answered true: it dereferences the handle and reads
    // the length byte without checking. An empty resource has no length byte and so counts as not
    // found.
    bool Found() const { return mHandle != nullptr && PlatformGetHandleSize(mHandle) > 0; }
    std::string Text() const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(*mHandle);
        // The length byte itself is not part of the text. A resource of 4 bytes whose length byte
        // says 10 yields min(10, 3) = 3 characters, so a wrong length never reads past the end.
        const int64_t available = PlatformGetHandleSize(mHandle) - 1;
        const int64_t length = std::min<int64_t>(bytes[0], available);
        return std::string(reinterpret_cast<const char*>(bytes + 1), static_cast<size_t>(length));
    }

  private:
    PlatformHandle mHandle;
};

bool IsLocalizationKey(const std::string& text) {
    // Searching backwards from position 0 can match only at the very start: "@@@/a=b" is a key,
    // "x@@@" is not.
    return text.rfind(kLocalizationKeyStart, 0) == 0;
}

}  // namespace

// The version is read when the suite is acquired and again when it is released, so set it before
// InitializeGxExpressDialogs and leave it alone while the suites are held.
bool SetGxExpressDialogSuiteVersion(const char* name, int32_t version) {
    if (name == nullptr) return false;
    for (PrivateSuite* entry : {&gDialogSuite, &gStringSuite}) {
        if (std::strcmp(name, entry->name) == 0) {
            entry->version = version;
            return true;
        }
    }
    return false;
}

int32_t InitializeGxExpressDialogs(KivHostBasicSuite* basicSuite) {
    if (basicSuite == nullptr) return kKivGxNoBasicSuite;
    // Both calls are made before their results are combined. Joining them with && would skip the
    // second after a failed first and leave its entry uncleared for the loop below.
    const bool dialogs = Acquire(*basicSuite, gDialogSuite);
    const bool strings = Acquire(*basicSuite, gStringSuite);
    gSuitesAvailable = dialogs && strings;
    if (gSuitesAvailable) return kSuiteNoError;
    // Half a pair is of no use: give back what was acquired.
    for (PrivateSuite* entry : {&gDialogSuite, &gStringSuite}) {
        // The pointer is non-null exactly for an entry acquired just above, so a suite that was
        // refused is not released.
        if (entry->suite != nullptr && basicSuite->releaseSuite != nullptr)
            basicSuite->releaseSuite(entry->name, entry->version);
        entry->suite = nullptr;
    }
    return kKivGxSuiteUnavailable;
}

int32_t DeinitializeGxExpressDialogs(KivHostBasicSuite* basicSuite) {
    if (basicSuite == nullptr) return kKivGxNoBasicSuite;
    // Stays 0 when there is nothing to release, so a repeated call succeeds without a second
    // release.
    int32_t result = kSuiteNoError;
    if (gDialogSuite.suite != nullptr && basicSuite->releaseSuite != nullptr)
        result = basicSuite->releaseSuite(gDialogSuite.name, gDialogSuite.version);
    gDialogSuite.suite = nullptr;
    // This switches off the string wrappers as well as the dialog ones.
    gSuitesAvailable = false;
    return result;
}

bool GxExpressDialogsAvailable() {
    return gSuitesAvailable;
}

int32_t GxDMExpressResDialog(int16_t id, KivGxDialogItemHandler handler, void* userData) {
    const KivGxDialogSuite* dialogs = Dialogs();
    if (dialogs == nullptr || dialogs->expressDialog == nullptr) return 0;
    // The guard lives until the host's call has returned, so the bytes stay locked for as long as
    // the dialog runs.
    const DialogResource description(id);
    if (description.Bytes() == nullptr) return 0;
    return dialogs->expressDialog(description.Bytes(), handler, userData);
}

// The handle is neither locked nor released here; both remain the caller's business.
int32_t GxDMExpressHandleDialog(PlatformHandle description, KivGxDialogItemHandler handler,
                                void* userData) {
    const KivGxDialogSuite* dialogs = Dialogs();
    if (dialogs == nullptr || dialogs->expressDialog == nullptr || description == nullptr) return 0;
    return dialogs->expressDialog(*description, handler, userData);
}

// The bytes are lent only for the duration of newDialog; the guard releases them before the caller
// receives the dialog.
KivGxDialog* GxDMNewResDialog(int16_t id, KivGxDialogItemHandler handler, void* userData) {
    const KivGxDialogSuite* dialogs = Dialogs();
    if (dialogs == nullptr || dialogs->newDialog == nullptr) return nullptr;
    const DialogResource description(id);
    if (description.Bytes() == nullptr) return nullptr;
    return dialogs->newDialog(description.Bytes(), handler, userData);
}

KivGxDialog* GxDMNewHandleDialog(PlatformHandle description, KivGxDialogItemHandler handler,
                                 void* userData) {
    const KivGxDialogSuite* dialogs = Dialogs();
    if (dialogs == nullptr || dialogs->newDialog == nullptr || description == nullptr)
        return nullptr;
    return dialogs->newDialog(*description, handler, userData);
}

// The dialog pointer is passed on unchecked, here and in the wrappers below. An answer of 0 can be
// the fallback or the host's own result; GxExpressDialogsAvailable tells whether the suites are
// held.
int32_t GxDMModalDialog(KivGxDialog* dialog) {
    const KivGxDialogSuite* dialogs = Dialogs();
    return dialogs != nullptr && dialogs->modalDialog != nullptr ? dialogs->modalDialog(dialog) : 0;
}

void* GxDMGetMacDialog(KivGxDialog* dialog) {
    const KivGxDialogSuite* dialogs = Dialogs();
    return dialogs != nullptr && dialogs->getMacDialog != nullptr ? dialogs->getMacDialog(dialog)
                                                                  : nullptr;
}

KivGxControl* GxDMGetControl(KivGxDialog* dialog, int32_t item) {
    const KivGxDialogSuite* dialogs = Dialogs();
    return dialogs != nullptr && dialogs->getControl != nullptr ? dialogs->getControl(dialog, item)
                                                                : nullptr;
}

int32_t GxDMGetControlIndex(KivGxDialog* dialog, KivGxControl* control) {
    const KivGxDialogSuite* dialogs = Dialogs();
    return dialogs != nullptr && dialogs->getControlIndex != nullptr
               ? dialogs->getControlIndex(dialog, control)
               : 0;
}

void GxDMDisposeDialog(KivGxDialog* dialog) {
    const KivGxDialogSuite* dialogs = Dialogs();
    if (dialogs != nullptr && dialogs->disposeDialog != nullptr) dialogs->disposeDialog(dialog);
}

// When the suite or routine is missing, out is left untouched rather than emptied, so its content
// must not be used on the strength of the call alone. The same holds for the other converting
// wrappers.
int32_t GxQuickTextToPascalString(const char* key, unsigned char* out) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->toPascalString != nullptr
               ? strings->toPascalString(key, out)
               : 0;
}

int32_t GxQuickTextToPascalStringLen(const char* key, unsigned char* out, int32_t size) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->toPascalStringLen != nullptr
               ? strings->toPascalStringLen(key, out, size)
               : 0;
}

int32_t GxQuickTextToCString(const char* key, char* out) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->toCString != nullptr ? strings->toCString(key, out) : 0;
}

int32_t GxQuickTextToCStringLen(const char* key, char* out, int32_t size) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->toCStringLen != nullptr
               ? strings->toCStringLen(key, out, size)
               : 0;
}

int32_t GxTextNoteAlert(const char* key) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->noteAlert != nullptr ? strings->noteAlert(key) : 0;
}

int32_t GxTextStopAlert(const char* key) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->stopAlert != nullptr ? strings->stopAlert(key) : 0;
}

int32_t GxTextToUnicodeCString(const char* key, char16_t* out) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->toUnicodeCString != nullptr
               ? strings->toUnicodeCString(key, out)
               : 0;
}

int32_t GxTextToUnicodeStringLen(const char* key, char16_t* out, int32_t size) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->toUnicodeStringLen != nullptr
               ? strings->toUnicodeStringLen(key, out, size)
               : 0;
}

const void* GxTextToCopyCFStringRef(const char* key) {
    const KivTqLocalizedStringSuite* strings = Strings();
    return strings != nullptr && strings->toCopyCFStringRef != nullptr
               ? strings->toCopyCFStringRef(key)
               : nullptr;
}

int32_t GxTextLoadString(int16_t, char*, int32_t) {
    return 0;
}

int32_t GxQuickTextResToPascalString(int16_t id, unsigned char* out) {
    // Plain texts need the suites too, although only keys are converted by them.
    if (Strings() == nullptr || out == nullptr) return 0;
    const StringResource resource(id);
    if (!resource.Found()) return 0;
    const std::string text = resource.Text();
    // The string object supplies the terminator that the resource's characters lack.
    if (IsLocalizationKey(text)) return GxQuickTextToPascalString(text.c_str(), out);
    // Text never exceeds 255 characters, as its length comes from one byte, so the size fits here.
    // "OK" is written as 2, 'O', 'K' and answers 2; the longest text takes 256 bytes of out.
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
    return static_cast<int32_t>(text.size());
}

int32_t GxQuickTextResToCString(int16_t id, char* out, int32_t size) {
    // A size below 1 is refused because size - 1 is later converted to an unsigned type, where a
    // negative value would become huge.
    if (Strings() == nullptr || out == nullptr || size < 1) return 0;
    const StringResource resource(id);
    if (!resource.Found()) return 0;
    const std::string text = resource.Text();
    if (IsLocalizationKey(text)) return GxQuickTextToCStringLen(text.c_str(), out, size);
    // With size 4, "Hello" is cut to "Hel" plus the terminator and answers 3; with size 1 only the
    // terminator is written and the answer is 0.
    const size_t length = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return static_cast<int32_t>(length);
}
