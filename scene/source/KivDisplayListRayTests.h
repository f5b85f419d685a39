#pragma once
// Ray and shadow questions about the whole placed scene, on the CPU: where a ray first meets
// the placed meshes, and whether a point lies in the shadow of a ray origin or of a light.
// Each node matrix is its mesh's world matrix; ground planes never block a ray. The mesh
// tests meet the whole line through the origin; the shadow rule (KivShadowAcceptance.h)
// keeps only hits between the origin and the point.
//
// The scene arguments only have to be non-null; nothing is read from them.

#include <vector>

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

struct KivDisplayList;
struct KivDisplayListNode;
struct KivLight;
struct KivScene;

// The meeting point nearest to origin over the placed meshes below start, into hit; false,
// hit untouched, when there is none within a squared distance of 1e15 or start or scene is
// null.
bool KivIntersectRayWithScene(KivDisplayListNode* start, KivScene* scene,
                              const gml::Vector4f& origin, const gml::Vector4f& direction,
                              gml::Vector4f& hit);
// The nearest hit of the ray from start puts point in shadow; hit receives it then.
bool KivIs3DPointInShadowFromTheRay(const gml::Vector4f& point, const gml::Vector4f& origin,
                                    const gml::Vector4f& direction, KivDisplayListNode* start,
                                    KivScene* scene, gml::Vector4f& hit,
                                    const KivBoundingBox& sceneBox);
// The same for the ray from the light's ray origin towards point; false for a null light.
bool KivIs3DPointInShadowFromTheLight(const gml::Vector4f& point, const KivLight* light,
                                      KivDisplayListNode* start, KivScene* scene,
                                      gml::Vector4f& hit, const KivBoundingBox& sceneBox);
// The lights of the list, image-based ones excepted, whose rays towards point are blocked by
// the list's meshes. Every such light is first placed at its node: its orientation matrix,
// position and target are written into the host's light record, also when the point is
// lit. lights is emptied first; nothing more for a null list.
void KivGetLightsShadowingCurrent3DPoint(const gml::Vector4f& point, KivDisplayList* list,
                                         KivScene* scene, const KivBoundingBox& sceneBox,
                                         std::vector<KivLight*>& lights);
