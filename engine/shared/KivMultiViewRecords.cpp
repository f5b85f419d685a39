#include "engine/shared/KivMultiViewRecords.h"

float gSideBySideCameraMatrices[kSideBySideCameraMatrixCount][4][4] = {};
// gImageInterpolator is defined with the interpolator, in the layer below.
