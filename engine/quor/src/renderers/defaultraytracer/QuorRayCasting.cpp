/*
 * Takes one ray from search to color. The query record carries all state between the steps: the
 * search leaves the hit, its distance in mfTMax and two barycentric weights there, and shading
 * turns them into a surface record and then a color. Whether to shade a hit or the background is
 * decided by mpHit, not by the search's return value.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"

#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"
#include "engine/quor/src/transformers/QuorClipper.h"

namespace Quor {

bool castRayQuery(RenderContext& context, RayQueryContext& query) {
    // Clipping comes first, so both searches below see only the narrowed range.
    if (Clipper* clipper = context.getClipper()) clipper->clip(query);
    PrimitiveCollection* primitives = context.getPrimitiveCollection();
    const bool searchPrimitives = primitives != nullptr && primitives->hasPrimitives();
    const bool cull = context.isBackfaceCulling();

    bool hit = false;
    if (const RayQueryStruct* structure = context.getRayQueryStruct()) {
        // Saved after clipping, so restoring it on a miss does not reopen the part the clipper cut
        // off.
        const float ownFar = query.mfTMax;
        hit = findNearestTriangleHit(*structure, query, cull);
        // The walk leaves the far end at the tree's bounds; primitives outside them must
        // still be found.
        if (!hit && searchPrimitives) query.mfTMax = ownFar;
    }
    if (searchPrimitives) {
        // After a triangle hit mfTMax is that hit's distance, so the primitives are searched only
        // up to it and a result here replaces the triangle.
        Primitive* nearer = context.getUseStackForRecursion()
                                ? primitives->intersects(query, context, cull)
                                : primitives->intersectsWithStack(query, context, cull);
        if (nearer != nullptr) {
            query.mpHit = nearer;
            hit = true;
        }
    }
    return hit;
}

bool preShadeHit(RayQueryContext& query, SurfaceContext& surface) {
    Primitive* hit = query.mpHit;
    if (hit == nullptr || hit->preShader == nullptr) return false;
    // The search supplies weights 1 and 2 only; 0.2 and 0.3 there give 0.5 for weight 0.
    query.mvBarycentric[0] = 1.0f - (query.mvBarycentric[1] + query.mvBarycentric[2]);
    // Relies on mfTMax still being the hit distance, so it must not change between the search and
    // this call.
    const float4 point = query.mvOrigin + query.mfTMax * query.mvDirection;
    hit->preShader->preShade(hit->index, query.mvBarycentric, point, &surface);
    return true;
}

void recordVolumeCrossing(RayQueryContext& query, const SurfaceContext& surface) {
    if (query.kind() == kRayKindTransparent) return;
    TransformedGeometry* geometry = surface.mpGeometry;
    if (geometry == nullptr || geometry->isVolume() == nullptr) return;
    const float4& n = surface.mFaceNormal;
    const float4& d = query.mvDirection;
    // The sign tells the side: normal (0, 0, 1) with direction (0, 0, −1) gives −1, an entry. A
    // grazing ray with exactly 0 counts as an exit.
    const float along = n[0] * d[0] + n[1] * d[1] + n[2] * d[2] + n[3] * d[3];
    if (along >= 0.0f)
        query.mpExitedVolume = geometry;
    else
        query.mpEnteredVolume = geometry;
}

bool shadeRayQuery(RenderContext& context, RayQueryContext& query, BackgroundShader* background) {
    if (query.mpHit == nullptr) {
        query.mResult = background != nullptr ? background->shade(query, context) : ColorPCA{};
        return false;
    }
    // Set for every hit, even one that ends up unshaded, and before the shader runs, so the shader
    // sees it.
    query.mpIgnore = query.mpHit;
    SurfaceContext surface{};
    const Shader* shader =
        query.mpHit->preShader != nullptr ? query.mpHit->preShader->getShader() : nullptr;
    // A missing shader short-circuits, so preShadeHit runs only when there is one; it is called
    // here for filling surface. The result still counts as a hit.
    if (shader == nullptr || !preShadeHit(query, surface)) {
        query.mResult = ColorPCA::Unshaded();
        return true;
    }
    // Needs the geometry and face normal that the pre-shader just wrote, and has to precede shade
    // so the shader finds the crossing in the query.
    recordVolumeCrossing(query, surface);
    query.mResult = shader->shade(query, surface, context);
    return true;
}

bool traceRayQuery(RenderContext& context, RayQueryContext& query, BackgroundShader* background) {
    // Replaces any near end the caller set, and does so before clipping, which works on the range.
    // Callers who need their own near end use the two halves directly.
    query.mfTMin = context.getRayEpsilon();
    castRayQuery(context, query);
    return shadeRayQuery(context, query, background);
}

}  // namespace Quor
