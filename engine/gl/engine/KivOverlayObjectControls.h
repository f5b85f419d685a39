#pragma once
// The on-canvas controls of the scene's objects and the caches they draw from: the mesh
// cage with its per-call working colour scheme, the extrusion control and where it stood
// last, the highlight frame's drawables with the viewport and thickness they were built for,
// the bones' vertex streams per node, and the display-list indices of the selected
// materials of the pass at hand.
//
// A record owned by the overlay renderer, by value; it owns what it holds. The widgets and
// caches make their GL objects on first draw; ReleaseGPUResources deletes them in the
// current context. Host thread only. Nothing here throws but std::bad_alloc.

#include <array>
#include <cstdint>
#include <memory>

#include "base/math/GmlVector.h"
#include "engine/gl/engine/KivGLOverlayBonesCache.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/widgets/KivGLUIEmbovaControlWidget.h"
#include "ui/source/widgets/KivGLUIMeshCageWidget.h"
#include "ui/source/widgets/MeshCageWidgetColorScheme.h"

// The most materials a material overlay shows as selected.
inline constexpr int kKivMostSelectedMaterials = 256;

struct alignas(16) KivOverlayObjectControls {
    // The highlight frame about to be drawn for a w x h viewport at thickness t: drawables
    // built for another size or thickness are dropped, to be built again.
    void FitHighlightFrame(int32_t w, int32_t h, int32_t t);
    void ReleaseGPUResources();

    KivMeshCageWidget meshCage;
    std::unique_ptr<MeshCageWidgetColorScheme> meshCageScheme;
    KivEmbovaControlWidget embovaControl;
    // The mean of the constraint points where the extrusion control stood last.
    gml::Vector4f lastEmbovaAnchor{0.0f, 0.0f, 0.0f, 1.0f};
    GLDrawableCollection highlightFrame;
    std::array<int32_t, 3> highlightFrameSize{-1, -1, -1};  // width, height, thickness
    VertexEmitterBonesCache bonesCache;
};
