#pragma once
// The host's older render-mode numbers (0 to 33) turned into render settings, for
// documents and scripts that still name a view by one of those numbers.

#include "state/source/KivRenderSettings.h"

// Initialises the settings with faces off, then switches on what the mode draws. Another
// number leaves the defaults with faces off. The vertex modes (4, 5, 16) and the volume
// modes (22 to 25) write their style into the face style; the vertex and volume styles
// keep their defaults. Stored documents rely on this.
void RenderSettingsFromRv3RenderMode(int mode, KivRenderSettings& settings);
