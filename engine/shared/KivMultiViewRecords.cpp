#include "engine/shared/KivMultiViewRecords.h"

KivSideBySideCameraMatrixTable& KivSideBySideCameraMatrices() {
    static KivSideBySideCameraMatrixTable table = {};
    return table;
}
