#pragma once
// A modal alert: a message, an informative text under it and one default button, shown
// until the user presses the button. The texts are shown as they stand (never treated as
// format strings).
//
// This machine has no window system of the host's kind, so the standard presenter writes
// the alert to the standard error stream and answers as if the default button had been
// pressed. A host with a user interface, or a test, installs its own presenter. The
// presenter is process-wide; set it on the host's calling thread.

struct PlatformAlert {
    const char* message = "";
    const char* informativeText = "";
    const char* defaultButton = "";
};

inline constexpr int kPlatformAlertDefaultButton = 1;

// Returns the number of the button pressed.
using PlatformAlertPresenter = int (*)(const PlatformAlert& alert);

// Null puts the standard presenter back.
void PlatformSetAlertPresenter(PlatformAlertPresenter presenter);
// Shows the alert with the current presenter; null texts count as empty.
int PlatformRunModalAlert(const PlatformAlert& alert);
