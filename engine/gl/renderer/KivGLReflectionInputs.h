#pragma once
// What the planar reflection renderer lends the scene renderer for the length of its
// geometry walk: the reflection matrix and the second clipping plane, and the extra camera
// matrix of the surface shader's camera upload (nothing sets that one, so the upload gets
// none).
//
// Ownership: a plain record owned by value by the renderer; every pointer is borrowed and
// null outside the reflection walk. Threads: host thread only. Errors: none.

#include "base/math/GmlMatrix.h"

struct KivGLReflectionInputs {
    const gml::Matrix4f* fExtraCameraMatrix = nullptr;
    const gml::Vector4f* fReflectionClipPlane = nullptr;
    const gml::Matrix4f* fReflectionMatrix = nullptr;
};
