/*
 * Sends alerts through one process-wide function pointer that is never null, because the setter
 * replaces null with the writer on standard error.
 */
#include "platform/os/PlatformAlert.h"

#include <cstdio>

namespace {

int PresentOnStandardError(const PlatformAlert& alert) {
    std::fputs(alert.message, stderr);
    std::fputs("\n\n", stderr);
    std::fputs(alert.informativeText, stderr);
    std::fputs("\n[", stderr);
    std::fputs(alert.defaultButton, stderr);
    std::fputs("]\n", stderr);
    return kPlatformAlertDefaultButton;
}

PlatformAlertPresenter gPresenter = &PresentOnStandardError;

const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

void PlatformSetAlertPresenter(PlatformAlertPresenter presenter) {
    gPresenter = presenter != nullptr ? presenter : &PresentOnStandardError;
}

int PlatformRunModalAlert(const PlatformAlert& alert) {
    // Presenters get a copy with null texts turned into empty ones, since fputs in the standard
    // presenter must not receive a null pointer.
    const PlatformAlert shown{TextOrEmpty(alert.message), TextOrEmpty(alert.informativeText),
                              TextOrEmpty(alert.defaultButton)};
    return gPresenter(shown);
}
