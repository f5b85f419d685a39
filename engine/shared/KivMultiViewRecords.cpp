#include "engine/shared/KivMultiViewRecords.h"

namespace {

KivSideBySideCameraMatrixTable gSideBySideCameraMatrices = {};

}  // namespace

KivSideBySideCameraMatrixTable& KivSideBySideCameraMatrices() {
    return gSideBySideCameraMatrices;
}
