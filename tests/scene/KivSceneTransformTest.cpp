/*
 * Checks how KivTransformScene applies one matrix to a scene, comparing the outcome with points
 * moved by written-out arithmetic. The fixture builds named meshes and key frames, links them into
 * one KivScene and releases them after each test. In a still scene a mesh takes the move in its
 * vertices; in an animated one the move goes into mesh transforms, key frame base matrices or the
 * keys of a track. Tests fill the scene, transform it once, then look at points through the
 * resulting matrices.
 */
#include "scene/source/KivSceneTransform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivAnimationData.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"

namespace {

// M: a quarter turn about Z (x to y), then a move by (1, 2, 3).
gml::Matrix4f QuarterTurnThenMove() {
    // Elements are addressed as (row, column) for column vectors, so the move sits in column 3. A
    // KivLegacyMatrix keeps it in row 3, as transform[3][2] does further down.
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = 0.0f;
    m(0, 1) = -1.0f;
    m(1, 0) = 1.0f;
    m(1, 1) = 0.0f;
    m(0, 3) = 1.0f;
    m(1, 3) = 2.0f;
    m(2, 3) = 3.0f;
    return m;
}

// The same, written out: (x, y, z) → (1 − y, 2 + x, 3 + z).
void ApplyM(const float (&p)[3], float (&out)[3]) {
    // The input has to be a different array from the output: out[0] is written before p[0] is read
    // for the second axis.
    out[0] = 1.0f - p[1];
    out[1] = 2.0f + p[0];
    out[2] = 3.0f + p[2];
}

void ExpectPoint(const float (&actual)[3], const float (&expected)[3], const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ", axis " << i;
}

// A scene that owns its meshes and key frames (released by the fixture).
class KivSceneTransform : public ::testing::Test {
  protected:
    // The tracks are freed while the list still links their key frames; deleting the list first
    // would leave no way to reach them. Samples go before the track, which holds the pointer to
    // them.
    ~KivSceneTransform() override {
        for (KivMesh* mesh : scene.meshes)
            delete mesh;
        for (KivKeyFrame* k = scene.keyFrames; k != nullptr; k = KivListNext(k)) {
            for (KivAnimationData* track : {k->translationTrack, k->rotationTrack, k->scaleTrack}) {
                if (track == nullptr) continue;
                KivMemoryFree(track->samples);
                KivMemoryFree(track);
            }
        }
        KivListDelete(KivListHead(scene.keyFrames));
    }

    // The copy of nine floats relies on the 3 passed as vertex count. The returned reference
    // survives later additions, because the vector holds pointers and not the meshes themselves.
    KivMesh& AddMesh(const char* name) {
        KivMesh* mesh = KivMesh::CreateAndInitializeMesh(name, 3, 0, 0, 0, 0, 0);
        const float points[3][3] = {{1, 0, 0}, {0, 1, 0}, {0.5f, -2, 4}};
        std::memcpy(mesh->vertices, points, sizeof(points));
        scene.meshes.push_back(mesh);
        return *mesh;
    }

    // The key frame is built in place on memory from the library's allocator and linked through
    // its embedded list member. It starts as a root with a zero secondary matrix. The name has to
    // fit list.name, terminator included.
    KivKeyFrame& AddKeyFrame(const char* name) {
        auto* keyFrame =
            new (KivMemoryAllocLog(sizeof(KivKeyFrame), __FILE__, __LINE__, true)) KivKeyFrame{};
        std::strcpy(keyFrame->list.name, name);
        keyFrame->parentNodeID = kKivNoParentNode;
        KivListAdd(KivListHead(scene.keyFrames), &keyFrame->list);
        return *keyFrame;
    }

    // Both blocks come from KivMemoryAllocLog because the fixture releases them with
    // KivMemoryFree. It replaces the pointer without freeing, so it is meant for a key frame that
    // has no translation track yet.
    static void SetTranslationTrack(KivKeyFrame& keyFrame, std::vector<std::array<float, 3>> keys) {
        auto* track = new (KivMemoryAllocLog(sizeof(KivAnimationData), __FILE__, __LINE__, true))
            KivAnimationData{};
        track->type = static_cast<int32_t>(KivAnimType::Translation);
        track->sampleCount = static_cast<int32_t>(keys.size());
        track->samples = static_cast<KivAnimationSample*>(
            KivMemoryAllocLog(sizeof(KivAnimationSample) * keys.size(), __FILE__, __LINE__, true));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            new (&track->samples[i]) KivAnimationSample{};
            std::copy(keys[i].begin(), keys[i].end(), track->samples[i].value);
        }
        keyFrame.translationTrack = track;
    }

    // Makes the scene animated through a key frame that belongs to no mesh.
    void Animate() { AddKeyFrame("Elsewhere").baseMatrixSet = 1; }

    KivScene scene;
    const gml::Matrix4f M = QuarterTurnThenMove();
};

// A transform of scale 2 then a move by (0, 0, 5).
void SetScaleAndLift(KivMesh& mesh) {
    // The identity supplies the zeros and the final 1 that the lines below leave alone. A point p
    // becomes 2p + (0, 0, 5), so (1, 0, 0) goes to (2, 0, 5).
    KivIdentityMatrix(mesh.transform);
    mesh.transform[0][0] = mesh.transform[1][1] = mesh.transform[2][2] = 2.0f;
    mesh.transform[3][2] = 5.0f;
    mesh.hasTransform = 1;
}

void Place(const KivLegacyMatrix& m, const float (&p)[3], float (&out)[3]) {
    KivTransformPoint(p, m, out);
}

}  // namespace

TEST_F(KivSceneTransform, StillMeshesMoveTheirVertices) {
    KivMesh& plain = AddMesh("Plain");
    KivMesh& placed = AddMesh("Placed");
    SetScaleAndLift(placed);
    float before[3][3];
    std::memcpy(before, placed.vertices, sizeof(before));
    KivTransformScene(&scene, M);
    const float points[3][3] = {{1, 0, 0}, {0, 1, 0}, {0.5f, -2, 4}};
    for (int i = 0; i < 3; ++i) {
        float expected[3];
        ApplyM(points[i], expected);
        ExpectPoint(plain.vertices[i], expected, "plain vertex");
        // Seen through its own transform, the placed mesh moved by M.
        float world[3];
        float moved[3];
        float now[3];
        // The stored vertex has to allow for the transform that stays in place. For (1, 0, 0) the
        // transform gives (2, 0, 5) and M gives (1, 4, 8); the vertex that the transform takes
        // there is (0.5, 2, 1.5).
        Place(placed.transform, before[i], world);
        ApplyM(world, moved);
        Place(placed.transform, placed.vertices[i], now);
        ExpectPoint(now, moved, "placed vertex in the world");
    }
    EXPECT_EQ(placed.transform[3][2], 5.0f);  // the transform stays
}

TEST_F(KivSceneTransform, GroundPlanesAndSharedGeometryStayAndStillKeyFramesLoseTheirBase) {
    KivMesh& ground = AddMesh("Ground");
    ground.kind = KivMeshKind::GroundPlane;
    KivMesh& shared = AddMesh("Instance");
    shared.sharesGeometry = 1;
    AddMesh("Box");
    KivKeyFrame& own = AddKeyFrame("Ground");
    KivKeyFrame& box = AddKeyFrame("Box");
    std::strcpy(box.objectName, "Box");
    KivKeyFrame& foreign = AddKeyFrame("Instance");
    std::strcpy(foreign.objectName, "Other");
    // The 4 in the translation row makes each base differ from the identity beforehand, so a reset
    // can be told from an untouched base.
    for (KivKeyFrame* k : {&own, &box, &foreign})
        k->baseMatrix[3][0] = 4.0f;
    KivTransformScene(&scene, M);
    EXPECT_EQ(ground.vertices[0][0], 1.0f);
    EXPECT_EQ(shared.vertices[0][0], 1.0f);
    EXPECT_TRUE(KivIsIdentityMatrix(own.baseMatrix));
    EXPECT_TRUE(KivIsIdentityMatrix(box.baseMatrix));
    EXPECT_EQ(foreign.baseMatrix[3][0], 4.0f);  // not shared geometry's, and its object differs
}

TEST_F(KivSceneTransform, AnimatedMeshesTakeTheMoveIntoTheirTransforms) {
    Animate();
    ASSERT_TRUE(KivIsSceneAnimated(&scene));
    KivMesh& free = AddMesh("Free");  // no key frame
    KivMesh& child = AddMesh("Child");
    SetScaleAndLift(child);
    AddKeyFrame("Child").parentNodeID = 3;
    KivMesh& based = AddMesh("Based");
    SetScaleAndLift(based);
    KivKeyFrame& basedKey = AddKeyFrame("Based");
    basedKey.secondaryMatrix[0][0] = 1.0f;
    KivMesh& set = AddMesh("Set");
    SetScaleAndLift(set);
    KivKeyFrame& setKey = AddKeyFrame("Set");
    setKey.baseMatrixSet = 1;
    // With a track, the base set here is not moved a second time as a lone key frame's.
    SetTranslationTrack(setKey, {{0.0f, 0.0f, 0.0f}});
    // Child, Based and Set start from the same transform, so one copy taken before the call serves
    // as the old value for the three of them.
    KivLegacyMatrix scaleAndLift;
    KivCopyMatrix(set.transform, scaleAndLift);

    KivTransformScene(&scene, M);
    // This is also the third vertex of each mesh. M takes it to (3, 2.5, 7), so vertices[2][1]
    // would read 2.5 if the vertices had moved.
    const float p[3] = {0.5f, -2.0f, 4.0f};
    float expected[3];
    float actual[3];
    ApplyM(p, expected);
    Place(free.transform, p, actual);
    EXPECT_EQ(free.hasTransform, 1);
    ExpectPoint(actual, expected, "mesh without key frame");
    EXPECT_EQ(free.vertices[2][1], -2.0f);  // vertices stay in an animated scene

    // Child's key frame has a parent node, and its mesh keeps the old transform bit for bit.
    EXPECT_TRUE(std::memcmp(child.transform, scaleAndLift, sizeof(scaleAndLift)) == 0);

    float placed[3];
    // The old transform acts first: p becomes (1, −4, 13), and M then gives (5, 3, 16).
    Place(scaleAndLift, p, placed);
    ApplyM(placed, expected);
    for (const KivMesh* mesh : {&based, &set}) {
        Place(mesh->transform, p, actual);
        ExpectPoint(actual, expected, mesh->name);
    }
    EXPECT_TRUE(std::memcmp(basedKey.baseMatrix, based.transform, sizeof(based.transform)) == 0);
    EXPECT_EQ(basedKey.baseMatrixSet, 1);
    EXPECT_TRUE(KivIsZeroMatrix(basedKey.secondaryMatrix));  // set here, so not moved again
    EXPECT_TRUE(std::memcmp(setKey.baseMatrix, set.transform, sizeof(set.transform)) == 0);
    // Set's secondary matrix goes from zero to the identity, whereas Based's went from nonzero to
    // zero.
    EXPECT_TRUE(KivIsIdentityMatrix(setKey.secondaryMatrix));
}

TEST_F(KivSceneTransform, KeyFramesWithASecondaryMatrixMoveTheirBase) {
    Animate();
    KivKeyFrame& lone = AddKeyFrame("Lone");
    lone.baseMatrixSet = 1;
    KivIdentityMatrix(lone.baseMatrix);
    lone.baseMatrix[3][0] = 1.0f;  // a move by (1, 0, 0)
    KivIdentityMatrix(lone.secondaryMatrix);
    KivKeyFrame& group = AddKeyFrame("Group");
    group.kind = KivKeyFrameKind::SkeletonGroup;
    KivIdentityMatrix(group.secondaryMatrix);
    KivKeyFrame& hidden = AddKeyFrame("Hidden");  // secondary matrix zero: left alone
    hidden.baseMatrixSet = 1;
    KivIdentityMatrix(hidden.baseMatrix);

    KivTransformScene(&scene, M);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float x[3] = {1.0f, 0.0f, 0.0f};
    float expected[3];
    float actual[3];
    // The base takes the origin to (1, 0, 0) and M takes that to (1, 3, 3). The reverse order
    // would end at (2, 2, 3).
    ApplyM(x, expected);  // the base first, then M
    Place(lone.baseMatrix, origin, actual);
    ExpectPoint(actual, expected, "lone key frame");
    // The group started without a base. It gains one that takes the origin to (1, 2, 3), and its
    // flag is raised.
    ApplyM(origin, expected);
    Place(group.baseMatrix, origin, actual);
    ExpectPoint(actual, expected, "group key frame");
    EXPECT_EQ(group.baseMatrixSet, 1);
    EXPECT_TRUE(KivIsIdentityMatrix(hidden.baseMatrix));
}

TEST_F(KivSceneTransform, EveryKeyOfATrackMovesByTheMatrix) {
    KivKeyFrame& walk = AddKeyFrame("Walk");
    KivIdentityMatrix(walk.secondaryMatrix);
    SetTranslationTrack(walk, {{0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, -1.0f}});
    // Animate is not called in this test, so the track alone has to make the scene count as
    // animated.
    ASSERT_TRUE(KivIsSceneAnimated(&scene));
    KivTransformScene(&scene, M);
    const float keys[2][3] = {{0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, -1.0f}};
    for (int key = 0; key < 2; ++key) {
        float expected[3];
        // Keys move as points, translation included: (0, 0, 0) becomes (1, 2, 3) and (2, 1, −1)
        // becomes (0, 4, 2).
        ApplyM(keys[key], expected);
        ExpectPoint(walk.translationTrack->samples[key].value, expected, "translation key");
    }
}
