/*
 * Finds the nearest mesh hit by testing every placed mesh in a display-list walk, then builds the
 * shadow queries on that search. Each shadow query reduces to an origin and a direction, and
 * InShadow passes the nearest hit to the acceptance rule. The query over all lights runs one such
 * search per light inside its own walk, so its cost grows with lights times meshes.
 */
#include "scene/source/KivDisplayListRayTests.h"

#include <cstring>

#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshRayIntersection.h"
#include "scene/source/KivShadowAcceptance.h"

namespace {

// Starting above the limit lets one comparison at the end refuse both no hit and a hit too far
// away. The limit of 1e15 is squared, so it stands for a distance of about 3.2e7.
constexpr float kNoHitYet = 1e16f;     // squared distance the search starts from
constexpr float kFarthestHit = 1e15f;  // squared distance a kept hit must stay below

float SquaredDistance(const gml::Vector4f& a, const gml::Vector4f& b) {
    const gml::Vector4f apart = a - b;
    return gml::Dot3(apart, apart);
}

// Writes hit only after the rule has accepted it, so the caller's value survives a false answer.
bool InShadow(const gml::Vector4f& point, const gml::Vector4f& origin,
              const gml::Vector4f& direction, KivDisplayListNode* start, KivScene* scene,
              gml::Vector4f& hit, const KivBoundingBox& sceneBox) {
    gml::Vector4f nearest;
    if (!KivIntersectRayWithScene(start, scene, origin, direction, nearest)) return false;
    if (!KivShadowHitAccepted(point, origin, nearest, sceneBox)) return false;
    hit = nearest;
    return true;
}

}  // namespace

bool KivIntersectRayWithScene(KivDisplayListNode* start, KivScene* scene,
                              const gml::Vector4f& origin, const gml::Vector4f& direction,
                              gml::Vector4f& hit) {
    if (start == nullptr || scene == nullptr) return false;
    float nearest = kNoHitYet;
    gml::Vector4f kept;
    KivWalkDisplayList(start, [&](const KivDisplayListNode& node) {
        KivMesh* mesh = KivMeshOfNode(node);
        // Returning true means go on with the walk; a skipped node's children are still visited.
        if (mesh == nullptr || mesh->kind == KivMeshKind::GroundPlane) return true;
        gml::Matrix4f world;
        KivConvertLegacyKivMatrixToSSEMatrix(world, node.matrix);
        gml::Vector4f p;
        if (!KivIntersectRayWithMesh(mesh, world, origin, direction, p)) return true;
        const float d = SquaredDistance(p, origin);
        // A strict comparison keeps the first of equally near hits in walk order, and a NaN
        // distance is never kept.
        if (d < nearest) {
            nearest = d;
            kept = p;
        }
        return true;
    });
    if (!(nearest < kFarthestHit)) return false;
    hit = kept;
    return true;
}

bool KivIs3DPointInShadowFromTheRay(const gml::Vector4f& point, const gml::Vector4f& origin,
                                    const gml::Vector4f& direction, KivDisplayListNode* start,
                                    KivScene* scene, gml::Vector4f& hit,
                                    const KivBoundingBox& sceneBox) {
    return InShadow(point, origin, direction, start, scene, hit, sceneBox);
}

// Uses the light record as it stands, without placing it at a node first, so its position must
// already be current.
bool KivIs3DPointInShadowFromTheLight(const gml::Vector4f& point, const KivLight* light,
                                      KivDisplayListNode* start, KivScene* scene,
                                      gml::Vector4f& hit, const KivBoundingBox& sceneBox) {
    if (light == nullptr) return false;
    const gml::Vector4f origin = KivGetLightRayOrigin(light, sceneBox, &point);
    return InShadow(point, origin, point - origin, start, scene, hit, sceneBox);
}

void KivGetLightsShadowingCurrent3DPoint(const gml::Vector4f& point, KivDisplayList* list,
                                         KivScene* scene, const KivBoundingBox& sceneBox,
                                         std::vector<KivLight*>& lights) {
    lights.clear();
    if (list == nullptr) return;
    KivWalkDisplayList(list->root, [&](const KivDisplayListNode& node) {
        KivLight* light = KivLightOfNode(node);
        if (light == nullptr || light->kind == KivLightKind::ImageBased) return true;
        // The order matters: the matrix is copied in first, position and target are computed from
        // it, and the ray origin is asked for after that. A light record shared by two nodes is
        // tested at each placement, can be listed twice and keeps the placement visited last.
        std::memcpy(light->orientation, node.matrix, sizeof(KivLegacyMatrix));
        KivComputeLightPositionAndTargetFromOrientationMatrix(light, light);
        const gml::Vector4f origin = KivGetLightRayOrigin(light, sceneBox, &point);
        gml::Vector4f hit;
        if (InShadow(point, origin, point - origin, list->root, scene, hit, sceneBox))
            lights.push_back(light);
        return true;
    });
}
