/*
 * Builds the scene's single placement on the first synchronisation and refreshes it in place on
 * later ones. The mesh and matrix objects survive from call to call, so only their hashes change.
 */
#include "engine/rendercore/example/scene/TulExampleScene.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "engine/rendercore/example/scene/TulExampleMesh.h"
#include "engine/rendercore/example/scene/TulExampleMeshMatrix.h"

TulExampleScene::TulExampleScene() {
    mGeometries = boost::make_shared<TulITransformedMeshDataSourceList>();
}

void TulExampleScene::CreateOrUpdateMeshData() {
    // A reference to the list's own slot, so that the placement created below is stored in the
    // list.
    boost::shared_ptr<TulITransformedMeshDataSource>& mesh =
        mGeometries->mMeshes[kTulExampleMeshKey];
    if (mesh == nullptr) mesh = boost::make_shared<TulITransformedMeshDataSource>();

    // The parts are the scene's own, created non-const below; only the placement's view of
    // them is const.
    if (mesh->mGeometry != nullptr)
        boost::const_pointer_cast<TulIGeometryDataSource>(mesh->mGeometry)->UpdateHash();
    else
        mesh->mGeometry = boost::make_shared<TulExampleMesh>();
    // Cleared on every call, so bones or morph targets attached elsewhere do not last past the
    // next synchronisation.
    mesh->mBones.reset();
    mesh->mMorphTargets.reset();
    if (mesh->mTransformation != nullptr)
        boost::const_pointer_cast<TulIMeshTransformationDataSource>(mesh->mTransformation)
            ->UpdateHash();
    else
        mesh->mTransformation = boost::make_shared<TulExampleMeshMatrix>();

    mGeometries->mSceneBoundingBox = TulExampleUnitBox();
    mGeometries->mUpAxis = kKivYUp;
}
