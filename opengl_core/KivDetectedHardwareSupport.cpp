/*
 * Defines the process-wide capability record and its mark, initially false.
 */
#include "opengl_core/KivDetectedHardwareSupport.h"

KivHardwareSupportFlags gSupports;
bool gExtensionsInitialized = false;
