#pragma once
// Initialising render settings, the process-wide default settings of the view and of the
// second side of a cross section, validation, and the texture-space shading test.
//
// The defaults are those of the record's default constructor (KivRenderSettings.h). The
// two process-wide records belong to the host's thread: the host reads and sets them from
// the thread on which it calls in, never from two threads at once.

#include "state/source/KivRenderSettings.h"

// Clears all bytes of the settings and writes the defaults.
void InitializeRenderSettings(KivRenderSettings& settings);
// The defaults with faces switched off; the flag is not used.
void InitializeSecondaryRenderSettings(KivRenderSettings& settings, bool flag);

// The process-wide default records, initialised on first use (the secondary one with faces
// off) unless the host has set them before.
KivRenderSettings& GetDefaultRenderSettings();
KivRenderSettings& GetDefaultSecondaryRenderSettings();
// Copies the settings into the default record and marks it filled.
void SetDefaultRenderSettings(const KivRenderSettings& settings);
void SetDefaultSecondaryRenderSettings(const KivRenderSettings& settings);

// An illumination value of kKivMaxIlluminationValue + 1 or more, compared unsigned (so a
// negative value too), becomes kKivMaxIlluminationValue.
void ValidateRenderSettings(KivRenderSettings& settings);

// Shaded faces in texture space: texture-space mode, faces on, edges and vertices off.
bool ShadedUVRenderSettings(const KivRenderSettings& settings);
