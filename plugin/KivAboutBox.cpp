/*
 * Runs one about request from start to finish: it borrows the host's utilities suite, fills three
 * local text buffers and shows a modal alert built from them. A missing basic suite, suite or
 * routine changes only where a text comes from, so the alert appears either way. The buffers and
 * the suite guard are locals of the same call and stay valid until the alert returns.
 */
#include "plugin/KivAboutBox.h"

#include <cstring>

#include "platform/os/PlatformAlert.h"
#include "plugin/KivHostSuites.h"
#include "plugin/PluginMain.h"

namespace {

constexpr int32_t kHostNoError = 0;

struct AboutText {
    char text[kKivUtilitiesTextBytes] = {};
};

// The host's text for key, or the key's default text.
void FetchText(const KivMarvaneUtilitiesSuite* suite, const char* key, AboutText& out) {
    if (suite != nullptr && suite->getLocalizedText != nullptr &&
        suite->getLocalizedText(key, out.text, kKivUtilitiesTextBytes) == kHostNoError) {
        // The host may fill the buffer to its last byte, so the end is forced here rather than
        // assumed.
        out.text[kKivUtilitiesTextBytes - 1] = '\0';
        return;
    }
    // strncpy overwrites whatever a refused call left behind and zero-fills the rest.
    std::strncpy(out.text, KivLocalizationKeyDefault(key), kKivUtilitiesTextBytes - 1);
    out.text[kKivUtilitiesTextBytes - 1] = '\0';
}

// The utilities suite while it lives; null when the host does not give it.
class AcquiredUtilitiesSuite {
  public:
    explicit AcquiredUtilitiesSuite(KivHostBasicSuite* basic) : mBasic(basic) {
        if (mBasic == nullptr || mBasic->acquireSuite == nullptr) return;
        const void* suite = nullptr;
        if (mBasic->acquireSuite(kKivUtilitiesSuiteName, kKivUtilitiesSuiteVersion, &suite) ==
            kHostNoError)
            mSuite = static_cast<const KivMarvaneUtilitiesSuite*>(suite);
    }
    ~AcquiredUtilitiesSuite() {
        // mSuite is set only after mBasic passed its null test, so mBasic needs no second one.
        if (mSuite != nullptr && mBasic->releaseSuite != nullptr)
            mBasic->releaseSuite(kKivUtilitiesSuiteName, kKivUtilitiesSuiteVersion);
    }
    AcquiredUtilitiesSuite(const AcquiredUtilitiesSuite&) = delete;
    AcquiredUtilitiesSuite& operator=(const AcquiredUtilitiesSuite&) = delete;

    const KivMarvaneUtilitiesSuite* Suite() const { return mSuite; }

  private:
    KivHostBasicSuite* mBasic;
    const KivMarvaneUtilitiesSuite* mSuite = nullptr;
};

}  // namespace

const char* KivLocalizationKeyDefault(const char* key) {
    if (key == nullptr) return "";
    // "@@@/3DEngine/OKButton=OK" gives "OK"; any later "=" stays in the text.
    const char* separator = std::strchr(key, '=');
    return separator != nullptr ? separator + 1 : key;
}

void DoAbout() {
    const AcquiredUtilitiesSuite utilities(gHostBasicSuite);
    AboutText title;
    AboutText notice;
    AboutText button;
    FetchText(utilities.Suite(), kKivAboutTitleKey, title);
    FetchText(utilities.Suite(), kKivAboutNoticeKey, notice);
    FetchText(utilities.Suite(), kKivAboutButtonKey, button);
    PlatformRunModalAlert(PlatformAlert{title.text, notice.text, button.text});
}
