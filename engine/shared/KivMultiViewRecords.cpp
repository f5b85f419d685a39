#include "engine/shared/KivMultiViewRecords.h"

float gSideBySideCameraMatrices[kSideBySideCameraMatrixCount][4][4] = {};
