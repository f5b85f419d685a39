#pragma once
// The cross section a renderer clips with: the host's cross-section record, the two boxes
// the clip plane is computed over (the render state's box and the scene's), and the clip
// plane itself.
//
// Ownership: a plain record owned by value by the renderer; the record and the boxes are
// borrowed from the host's render state and scene record, the clip plane is owned. Threads:
// host thread only. Errors: none; a missing record or box leaves the plane as it is.

#include "engine/shared/KivClipPlane.h"

struct KivBoundingBox;
struct KivCrossSection;

struct KivGLCrossSectionInputs {
    KivCrossSection* fCrossSection = nullptr;
    const KivBoundingBox* fRenderStateBoundingBox = nullptr;
    // Null without a scene; handed to the surface shader as the scene box.
    const KivBoundingBox* fSceneBoundingBox = nullptr;
    KivClipPlane fClipPlane;
};
