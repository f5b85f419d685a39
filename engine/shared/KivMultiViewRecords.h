#pragma once
// The records of a multi-view frame that the GL engine fills and the ray tracer bridge
// reads: the per-frame multi-view settings, the view being rendered and the side-by-side eye
// cameras.

#include <cstdint>

#include "base/math/KivValueTypes.h"

// The multi-view settings of one frame.
struct KivLenticularSettings {
    bool fMultiViewOn = false;    // the frame is a multi-view frame
    int32_t fViewCount = 0;       // number of views, at least 2; 2 for the side-by-side kinds
    bool fHasPadding = false;     // fPadding is in use
    KivVRect fPadding{};          // columns added left and right so the tile meets the pattern
    int16_t fQuality = 0;         // the render state's quality level
    bool fSideBySide = false;     // one of the three side-by-side kinds
    int32_t fSideBySideMode = 0;  // 8 parallel, 9 cross-eyed, 10 mirror split, else 0
    bool fAlioscopy = false;      // the eight-view autostereoscopic screen
};

// The view being rendered of a multi-view frame.
struct MultiViewState {
    bool fActive = false;
    int32_t fView = 1;  // 1-based
    int32_t fViewCount = 1;
};

// One camera matrix per view of a side-by-side render, filled by the engine before the first
// pass (model-view matrices, as OpenGL takes them) and read by the ray-tracer bridge when it
// renders the views. One table for the process; host's thread only.
inline constexpr int32_t kSideBySideCameraMatrixCount = 128;
using KivSideBySideCameraMatrixTable = float[kSideBySideCameraMatrixCount][4][4];
extern KivSideBySideCameraMatrixTable gSideBySideCameraMatrices;
