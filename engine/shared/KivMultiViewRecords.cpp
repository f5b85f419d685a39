/*
 * Defines the process's one table of side-by-side camera matrices, zero until filled.
 */
#include "engine/shared/KivMultiViewRecords.h"

KivSideBySideCameraMatrixTable gSideBySideCameraMatrices = {};
