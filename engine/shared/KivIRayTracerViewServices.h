#pragma once
// What the ray tracer bridge asks of the on-canvas widgets' layer, so that the bridge never
// includes it: the projection of the current view in which screen-sized edges and vertices
// are measured, the screen-facing square through which a pixel size becomes a world radius,
// and the colours of the mesh-repair display.
//
// The GL engine implements the services (KivGLRayTracerViewServices) and hands them to every
// bridge it makes; a bridge borrows them for its whole life. The services keep no state of
// their own. Host thread only. Nothing here throws; failures are the return values.

#include <array>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "state/source/KivHostCallbacks.h"

struct KivScene;
struct RenderDrawBuffer;
struct RenderState;

// The projection of one view: matrices as gml (column vectors), the viewport in host
// canvas pixels (x, y, width, height). Before the first fill the world-to-clip matrix and its
// inverse are the identity, the eye-to-world matrix and the viewport zero.
struct KivRayTracerViewProjection {
    gml::Matrix4f projectionView = gml::Matrix4f::Identity();  // world to clip
    gml::Matrix4f inverseProjectionView = gml::Matrix4f::Identity();
    gml::Matrix4f inverseView{};  // eye to world
    int32_t viewport[4] = {};
};

// Indices into KivRayTracerViewProjection::viewport.
inline constexpr int kKivRayTracerViewportWidth = 2;

// One RGBA colour per mesh-repair type (original, implicit, geometry repair, hole fill, thin
// shell, minimum wall thickness).
inline constexpr int kKivRayTracerRepairTypeCount = 6;
using KivRayTracerRepairColours = std::array<gml::Vector4f, kKivRayTracerRepairTypeCount>;

class KivIRayTracerViewServices {
  public:
    virtual ~KivIRayTracerViewServices() = default;

    // The projection of the view that state's camera sees through buffer's tile rectangle,
    // with state's canvas rectangle as the viewport, exactly as the on-canvas widgets
    // project. A canvas rectangle narrower or lower than one pixel stores the viewport and
    // leaves the matrices as they were; nothing without a state or a buffer.
    virtual void FillProjection(KivRayTracerViewProjection& projection, const RenderState* state,
                                KivScene* scene, const RenderDrawBuffer* buffer) const = 0;
    // The world matrix of a screen-facing square from -1 to 1 sized to pixels at point, in
    // projection's view; false, out untouched, when no such square can be placed there (a
    // size out of range, a point at or behind the eye).
    virtual bool UnitSquareBillboardAtPoint(gml::Matrix4f& out, const gml::Vector4f& point,
                                            const KivRayTracerViewProjection& projection,
                                            float pixels) const = 0;
    // The mesh-repair colours: the built-in defaults, overridden by the on-canvas controls
    // document that provider serves (provider may be null). False when the scheme cannot be
    // made at all; colours are then unspecified.
    virtual bool LoadMeshRepairColours(KivRayTracerRepairColours& colours,
                                       KivResourceProviderCallback provider) const = 0;
};
