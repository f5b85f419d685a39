#pragma once
// What the renderer keeps of the environment background between frames: the camera's
// all-tile rectangle seen at the last background draw (its size chooses the level of detail
// that background views are interpolated at) and the last interpolated in-between view.
//
// Ownership: a plain record owned by value by the renderer; the interpolated view is owned
// (its GL texture with it) and dropped by each GPU release. Threads: host thread only, with
// the renderer's GL context current while the view lives. Errors: none.

#include <memory>

#include "base/math/KivValueTypes.h"

class KivIISourceImage;

struct KivGLBackgroundViews {
    KivGLBackgroundViews();
    ~KivGLBackgroundViews();
    KivGLBackgroundViews(const KivGLBackgroundViews&) = delete;
    KivGLBackgroundViews& operator=(const KivGLBackgroundViews&) = delete;

    KivVRect fAllTileRect{};
    std::unique_ptr<KivIISourceImage> fInterpolatedBackground;
};
