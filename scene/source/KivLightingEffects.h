#pragma once
// Whether the host's lighting-effects tool is running. Only then does the GL surface shader
// read a material's four lighting-effects values (KivMaterial::lightingEffectsA to D); the
// GL material switch sets the flag from the render state before it binds a material.
// gLightingEffectsToolRunning is process-wide, owned here behind the accessors, and
// unguarded: written and read on the host's rendering thread only.

bool KivLightingEffectsToolRunning();
void KivSetLightingEffectsToolRunning(bool running);
