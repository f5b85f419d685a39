// The walk over the display list that keeps the geometry cacher's vertex buffers in step
// with the scene, decides whether skinning runs on the GPU and for how many bones, updates
// the scene light cache and reports what changed.

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivFaceIDFilter.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

// Turns the bound display list into up-to-date vertex buffers, a skinning decision and a bit mask
// of what changed. The first overload refreshes the face filter and the print cutoff, then hands
// the root to the second, which passes the nodes that have a mesh to CacheGeometryNode. That
// method reports through its reference parameters, so one set of flags and one bone count serve
// the whole walk. Only after the walk is the skinning choice stored in fGeometry and given to the
// geometry and shader cachers.
unsigned KivGLCacher::WalkDisplayListAndCache(bool) {
    if (fRenderState != nullptr)
        ReconstructReducedFacesList(fRenderState->faceIDCount, fRenderState->faceIDs);
    const RenderRecord* record = fEngine != nullptr ? fEngine->BoundRenderRecord() : nullptr;
    const float cutoff = record != nullptr ? record->printSettings.buildVolumeWidth : 0.0f;
    unsigned extra = 0;
    if (cutoff > 0.0f) {
        const bool flagChanged = CheckAndUpdate3DPrintingPreviewHiddenMaterialsFlags();
        if (flagChanged || !fGeometryPreview.fPrintPreviewCutoffActive)
            extra = KivWalkResult::DataChanged;
    }
    // Stored after the test above, which needs the previous walk's value to notice that the cutoff
    // has just been switched on.
    fGeometryPreview.fPrintPreviewCutoffActive = cutoff > 0.0f;
    const KivDisplayListNode* root = fDisplayList != nullptr ? fDisplayList->root : nullptr;
    return WalkDisplayListAndCache(root, false) | extra;
}

unsigned KivGLCacher::WalkDisplayListAndCache(const KivDisplayListNode* start, bool) {
    writelog("CheckAndUpdateNodeTimestamp() Walking Display list...\n");
    fGeometry.fUseGPUSkinning = false;
    fGeometry.fMaxBoneCount = kKivNoBones;
    bool transformationChanged = false;
    bool dataChanged = false;
    bool hasBones = false;
    bool hasMorphTargets = false;
    int largestBoneCount = kKivNoBones;
    KivWalkDisplayList(start, [&](const KivDisplayListNode& node) {
        if (KivMeshOfNode(node) != nullptr)
            CacheGeometryNode(node, transformationChanged, dataChanged, hasBones, hasMorphTargets,
                              largestBoneCount);
        return true;
    });
    // With bones present and a largest count of 64 the GPU skins; with 65 the flag stays false and
    // fMaxBoneCount stays at kKivNoBones.
    if (hasBones && largestBoneCount <= kKivMaxGPUSkinningBones) {
        fGeometry.fUseGPUSkinning = true;
        fGeometry.fMaxBoneCount = largestBoneCount;
        writelog("Max Bone Count detected - %d\n", fGeometry.fMaxBoneCount);
    }
    // The engine's veto comes before both cachers are told, so that they receive the same final
    // answer: shaders and vertex buffers must agree on who skins the vertices.
    if (fEngine != nullptr && fEngine->GPUSkinningDisabled()) fGeometry.fUseGPUSkinning = false;
    fGeometry.fGeometryCacher->EnableGPUVertexSkinning(fGeometry.fUseGPUSkinning);
    fGeometry.fGeometryCacher->EnumerateCachedGeometryNodes();
    if (fCaches.fShaderCacher)
        fCaches.fShaderCacher->EnableGPUVertexSkinning(fGeometry.fUseGPUSkinning,
                                                       fGeometry.fMaxBoneCount);
    writelog("WALK Display list done. >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> \n");
    // The light cache's result is the starting mask and the walk's flags are added to it: 4 from
    // the lights with both flags set gives 7.
    unsigned result =
        fCaches.fLightCacher ? static_cast<unsigned>(fCaches.fLightCacher->UpdateLightCache()) : 0;
    if (dataChanged) result |= KivWalkResult::DataChanged;
    if (transformationChanged) result |= KivWalkResult::TransformationChanged;
    return result;
}

void KivGLCacher::CacheGeometryNode(const KivDisplayListNode& node, bool& transformationChanged,
                                    bool& dataChanged, bool& hasBones, bool& hasMorphTargets,
                                    int& largestBoneCount) {
    // The locked pointer lives to the end of the method and keeps the scene alive while the raw
    // adapter pointer into it is used.
    const auto scene = fScene.fSceneDataSource.lock();
    const auto* adapter = dynamic_cast<const KivSceneDataSourceAdapterImplementation*>(scene.get());
    const KivMesh* mesh = KivMeshOfNode(node);
    if (adapter == nullptr || mesh == nullptr) return;
    const boost::shared_ptr<const TulITransformedMeshDataSource> source =
        adapter->LEGACYGetAnimatedMeshDataSourceFromKiv(mesh, &node);
    if (!source) return;
    // The ground plane is handed over separately and returns early, so it adds no bones, morph
    // targets or change flags to the walk.
    if (mesh->kind == KivMeshKind::GroundPlane) {
        fGeometry.fGeometryCacher->SetGroundPlane(source);
        return;
    }
    fGeometry.fGeometryCacher->CacheGeometryNode(source, transformationChanged, dataChanged,
                                                 hasBones, hasMorphTargets, largestBoneCount);
}

bool KivGLCacher::CheckAndUpdate3DPrintingPreviewHiddenMaterialsFlags() {
    return fGeometryPreview.UpdateHiddenMaterials(fDisplayList);
}
