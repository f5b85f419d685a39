/*
 * Builds the ground plane mesh, runs it through scene preparation in a temporary scene, and then
 * writes the caller's material index into it. The mesh stays owned by a unique_ptr throughout,
 * while the temporary scene merely borrows it. Failures arrive as null results, false or
 * exceptions, and end as an error code with a null mesh.
 */
#include "scene/source/KivGroundPlaneGeneration.h"

#include <memory>
#include <new>

#include "base/math/KivValueTypes.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivGroundPlane.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneMaterials.h"
#include "scene/source/KivScenePreparation.h"
#include "scene/source/KivSceneRecord.h"

namespace {

constexpr char kPreparationMaterialName[] = "gpmtl";
// Preparation switches no light off: the scene has none.
constexpr int kAllLightsOn = 99999;

// The scene that prepares the plane; it owns its material but never the mesh.
struct PreparationScene {
    KivScene* scene = KivCreateAndInitializeScene();
    PreparationScene() = default;
    // A copy would free the same scene twice.
    PreparationScene(const PreparationScene&) = delete;
    PreparationScene& operator=(const PreparationScene&) = delete;
    ~PreparationScene() {
        if (scene == nullptr) return;
        KivMaterialListFree(scene->materials);
        // Emptying the list before the scene is deleted keeps the borrowed mesh out of its reach.
        // This also happens when an exception unwinds through PrepareAlone.
        scene->meshes.clear();
        KivDeleteScene(scene);
    }
};

void GiveMaterial(KivMesh& mesh, int material) {
    for (int32_t f = 0; f < mesh.faceCount; ++f)
        mesh.faces[f].materialIndex = material;
    for (int32_t r = 0; r < mesh.materialRunCount; ++r)
        mesh.materialRuns[r] = material;
}

// Prepares the mesh in a scene of its own; false when memory ran out on the way (an error
// that preparation only reports stays in err).
bool PrepareAlone(int& err, KivMesh& mesh) {
    PreparationScene preparation;
    if (preparation.scene == nullptr) return false;
    preparation.scene->meshes.push_back(&mesh);
    if (KivUpdateMaterials(preparation.scene, kPreparationMaterialName, 0) == nullptr) return false;
    // The result is true even if this sets err, so the caller still gets the mesh along with the
    // reported error.
    KivPrepareSceneData(err, preparation.scene, kAllLightsOn, nullptr, false, true, false);
    return true;
}

}  // namespace

KivMesh* KivGenerateGroundPlane(int& err, const KivBoundingBox* bounds, int upDirection,
                                float scale, int material, int square) {
    err = kKivNoError;
    if (bounds == nullptr) {
        err = kKivErrBadInput;
        return nullptr;
    }
    const KivGroundPlaneQuad quad = KivComputeGroundPlaneQuad(*bounds, upDirection, scale, square);
    std::unique_ptr<KivMesh> mesh(KivBuildGroundPlaneMesh(err, quad, material));
    if (mesh == nullptr) {
        err = kKivErrOutOfMemory;
        return nullptr;
    }
    try {
        if (!PrepareAlone(err, *mesh)) {
            err = kKivErrOutOfMemory;
            return nullptr;
        }
    } catch (const kiv_exception&) {
        err = kKivErrOutOfMemory;
        return nullptr;
    } catch (const std::bad_alloc&) {
        err = kKivErrOutOfMemory;
        return nullptr;
    } catch (KivErrorCode) {
        // A thrown error code is reported as out of memory whatever its value.
        err = kKivErrOutOfMemory;
        return nullptr;
    }
    // Must follow preparation, which worked with the temporary scene's own material list; the
    // faces and runs now name the caller's index.
    GiveMaterial(*mesh, material);
    return mesh.release();
}
