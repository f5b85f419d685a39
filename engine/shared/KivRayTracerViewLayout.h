#pragma once
// How the bridge's passes split the view: the multi-view settings of the last first pass,
// whether a side-by-side render runs and over how many views with which eye offset and focal
// distance, and how many horizontal views the ray tracer's camera renders. Every first pass
// recomputes it but the eye offset and focal distance, which keep their last values while no
// side-by-side render runs; the camera, tile and background operations read it.
//
// A plain value; host thread only.

#include <cstdint>

#include "engine/shared/KivMultiViewRecords.h"

struct KivRayTracerViewLayout {
    KivLenticularSettings fLenticularSettings{};
    bool fSideBySideActive = false;
    int32_t fSideBySideViews = 1;
    float fSideBySideEyeOffset = 0.0f;
    float fSideBySideFocalDistance = 0.0f;
    int32_t fHorizontalViews = 1;
};
