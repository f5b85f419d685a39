/*
 * Checks how a scoped installer puts a skin transformer into the one slot read by
 * InstalledSkinTransformer() and takes it out again. Each mesh has one vertex that follows a
 * single bone translated along x, so the x of the transformed origin tells which transformer is in
 * the slot. The tests expect the slot to be empty at the start, and their installers are locals
 * that leave it empty at the end.
 */
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"

#include <gtest/gtest.h>

#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"

namespace {

boost::shared_ptr<TulITransformedMeshDataSource> SkinnedMesh(float shift) {
    auto geometry = boost::make_shared<fake::Geometry>();
    geometry->positions = {0, 0, 0};
    auto bones = boost::make_shared<fake::Bones>();
    bones->AddBone(fake::Translation(shift, 0, 0));
    bones->AddInfluence(0, 0, 1.0f);
    return fake::MakeMesh(geometry, bones);
}

// Dereferences the slot unchecked, so a transformer must be installed when this is called.
float InstalledShift() {
    return InstalledSkinTransformer()->TransformPosition(gml::Point(0, 0, 0), 0).x();
}

TEST(SkinTransformerInstaller, InstallsForItsScopeOnly) {
    const auto mesh = SkinnedMesh(1);
    {
        const TulSkinTransformerInstaller installer(mesh, 0, true);
        ASSERT_NE(InstalledSkinTransformer(), nullptr);
        EXPECT_EQ(InstalledShift(), 1.0f);
    }
    EXPECT_EQ(InstalledSkinTransformer(), nullptr);
}

TEST(SkinTransformerInstaller, InstallFalseNeitherFillsNorClears) {
    const auto mesh = SkinnedMesh(1);
    { const TulSkinTransformerInstaller idle(mesh, 0, false); }
    EXPECT_EQ(InstalledSkinTransformer(), nullptr);

    const TulSkinTransformerInstaller outer(mesh, 0, true);
    {
        // Both idle installers are destroyed while the transformer of outer is installed. The
        // shift staying 1 shows that they neither wrote their own transformer nor emptied the
        // slot.
        const TulSkinTransformerInstaller idle(mesh, 0, false);
        const TulSkinTransformerInstaller idleToo(
            boost::make_shared<TulSkinTransformer>(SkinnedMesh(2), 0), false);
    }
    ASSERT_NE(InstalledSkinTransformer(), nullptr);
    EXPECT_EQ(InstalledShift(), 1.0f);
}

TEST(SkinTransformerInstaller, InactiveTransformersAreNeverInstalled) {
    auto geometry = boost::make_shared<fake::Geometry>();
    geometry->positions = {0, 0, 0};
    // With no bones the transformer built from this mesh is inactive, whichever constructor
    // receives it.
    const auto boneless = fake::MakeMesh(geometry);
    {
        const TulSkinTransformerInstaller installer(boneless, 0, true);
        EXPECT_EQ(InstalledSkinTransformer(), nullptr);
    }
    const auto inactive = boost::make_shared<TulSkinTransformer>(boneless, 0);
    const TulSkinTransformerInstaller installer(inactive, true);
    EXPECT_EQ(InstalledSkinTransformer(), nullptr);
    const boost::shared_ptr<TulSkinTransformer> none;
    const TulSkinTransformerInstaller nothing(none, true);
    EXPECT_EQ(InstalledSkinTransformer(), nullptr);
}

TEST(SkinTransformerInstaller, InnerScopesReplaceAndThenEmptyTheSlot) {
    const auto outerMesh = SkinnedMesh(1), innerMesh = SkinnedMesh(2);
    const TulSkinTransformerInstaller outer(outerMesh, 0, true);
    EXPECT_EQ(InstalledShift(), 1.0f);
    {
        const TulSkinTransformerInstaller inner(
            boost::make_shared<TulSkinTransformer>(innerMesh, 0), true);
        EXPECT_EQ(InstalledShift(), 2.0f);
    }
    EXPECT_EQ(InstalledSkinTransformer(), nullptr);  // the outer one is not restored
}

TEST(SkinTransformerInstaller, OccupiedSlotKeepsItsTransformerUntilTheInnerScopeEnds) {
    const auto kept = boost::make_shared<TulSkinTransformer>(SkinnedMesh(1), 0);
    const TulSkinTransformerInstaller outer(kept, true);
    {
        // Given a mesh, the installer leaves an occupied slot as it is, whereas the ready-made
        // transformer in the test above replaces the occupant. The end of the inner scope empties
        // the slot in both cases.
        const TulSkinTransformerInstaller inner(SkinnedMesh(2), 0, true);
        EXPECT_EQ(InstalledSkinTransformer(), kept.get());
    }
    EXPECT_EQ(InstalledSkinTransformer(), nullptr);
}

TEST(SkinTransformerInstaller, ConstructorFailuresLeaveTheSlotAlone) {
    const boost::shared_ptr<TulITransformedMeshDataSource> noMesh;
    EXPECT_THROW(TulSkinTransformerInstaller(noMesh, 0, true), int);
    EXPECT_EQ(InstalledSkinTransformer(), nullptr);
}

}  // namespace
