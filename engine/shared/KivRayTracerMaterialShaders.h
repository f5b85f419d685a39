#pragma once
// The ray-tracer shaders made from the host's materials: one per display-list material, in
// the display list's order (a face's material index is its shader's id), followed by the
// ground plane's when the scene has one, and the geometry-preview materials that the print
// preview paints faces with instead. The material translation (KivRayTracerMaterials.cpp)
// makes and refreshes them on every first pass; the meshes, textures and environment read
// them.
//
// Ownership: shares the shaders with the ray tracer's scene and primitive collections; owns
// the geometry-preview materials it copied from the host's list. The shader list is made
// afresh, with a new ground-plane shader, when the number of display-list materials changes,
// and emptied with the textures; the geometry-preview list is copied again on every
// synchronisation. Threads: host thread only; the ray tracer's workers read the shaders
// while a tile renders, never while they change. Errors: none of its own.

#include <cstddef>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorIShader.h"
#include "scene/source/KivMaterial.h"

struct KivRayTracerMaterialShaders {
    std::vector<Quor::Ref<Quor::IShader>> fShaders;
    Quor::Ref<Quor::IShader> fGroundPlaneShader;
    std::size_t fMaterialShaderCount = 0;  // display-list materials that fShaders was made for
    std::vector<boost::shared_ptr<const KivMaterial>> fGeometryPreviewMaterials;

    // True when shaders exist but were made for another number of display-list materials (or
    // the geometry preview, when it paints, holds a list of another size): faces would then
    // take the ground plane's or a neighbour's shader.
    bool OutOfStep(std::size_t displayListMaterials, bool geometryPreview) const {
        if (fShaders.empty()) return false;
        if (displayListMaterials != fMaterialShaderCount) return true;
        return geometryPreview && fGeometryPreviewMaterials.size() != displayListMaterials;
    }
    // The per-pass switches of every material shader.
    void UpdateShadersWithReflectionRefractionState(bool reflections, bool refractions);
    void UpdateShadersWithAdvancedIlluminationState(bool interreflection, bool fastInterreflection);
};
