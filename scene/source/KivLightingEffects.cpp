#include "scene/source/KivLightingEffects.h"

bool gLightingEffectsToolRunning = false;
