#pragma once
// Whether the host's lighting-effects tool is running. Only then does the GL surface shader
// read a material's four lighting-effects values (KivMaterial::lightingEffectsA to D); the
// GL material switch sets the flag from the render state before it binds a material.
// Process-wide and unguarded: written and read on the host's rendering thread only.

extern bool gLightingEffectsToolRunning;
