// The scene records as the host lays them out: every byte of a new record is defined, and
// each starts in the state its creation documents. Expected images are written at the
// host's raw offsets, independently of the field names.

#include <gtest/gtest.h>

#include <string>

#include "scene/source/KivAnimationData.h"
#include "scene/source/KivAnimationSample.h"
#include "scene/source/KivAnimationTrackHolder.h"
#include "scene/source/KivBone.h"
#include "scene/source/KivBoneInfo.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDynamicTextureProp.h"
#include "scene/source/KivEdge.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivList.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMorph.h"
#include "scene/source/KivMorphInfo.h"
#include "scene/source/KivNodeProperties.h"
#include "scene/source/KivPreservation.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneAuxiliaryLists.h"
#include "scene/source/KivTextureMatProp.h"
#include "scene/source/KivTransformTracker.h"
#include "tests/scene/HostRecordBytes.h"

namespace {

// The arguments are taken by value and passed on twice as lvalues, so the first construction
// cannot move from them and leave the second with something else. A literal such as "Box" arrives
// as a const char pointer.
template <class T, class... Args>
void ExpectEveryByteWritten(const char* name, Args... args) {
    // 0xa5 and 0x5a are bitwise complements (10100101 and 01011010), so even a single bit that a
    // constructor leaves alone differs between the images.
    const ByteImage a = ConstructOver<T>(0xa5, args...);
    const ByteImage b = ConstructOver<T>(0x5a, args...);
    // The message indexes the list of differences, so an empty list needs its own branch.
    EXPECT_EQ(a, b) << name << " leaves bytes unwritten, first at "
                    << (DifferingOffsets(a, b).empty() ? 0 : DifferingOffsets(a, b)[0]);
}

// One fill is enough here: 0xa5 is not zero, so a byte that construction skips fails the
// comparison just as a nonzero default does.
template <class T>
void ExpectAllZero(const char* name) {
    const ByteImage image = ConstructOver<T>(0xa5);
    EXPECT_EQ(image, ByteImage(sizeof(T), 0)) << name;
}

// The sizes must be compared first, because DifferingOffsets stops at the end of the shorter image
// and would miss a surplus tail. The ASSERT leaves only this helper; the calling test goes on.
void ExpectImage(const ByteImage& actual, const ByteImage& expected, const char* name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    const auto differing = DifferingOffsets(actual, expected);
    EXPECT_TRUE(differing.empty()) << name << " differs from the host image at byte "
                                   << (differing.empty() ? 0 : differing[0]);
}

}  // namespace

TEST(SceneRecordLayout, ConstructorsWriteEveryByteIncludingPadding) {
    ExpectEveryByteWritten<KivList>("KivList");
    ExpectEveryByteWritten<KivPreservation>("KivPreservation");
    ExpectEveryByteWritten<KivTransformTracker>("KivTransformTracker");
    ExpectEveryByteWritten<KivMarvaneTextureKey>("KivMarvaneTextureKey");
    ExpectEveryByteWritten<KivFace>("KivFace");
    ExpectEveryByteWritten<KivEdge>("KivEdge");
    ExpectEveryByteWritten<KivBone>("KivBone");
    ExpectEveryByteWritten<KivMorph>("KivMorph");
    ExpectEveryByteWritten<KivMesh>("KivMesh");
    // The named constructor is a separate path. With a name of three characters, the rest of the
    // name buffer must be written too, or the fill shows through behind the text.
    ExpectEveryByteWritten<KivMesh>("KivMesh(name)", "Box");
    ExpectEveryByteWritten<KivCamera>("KivCamera");
    ExpectEveryByteWritten<KivLight>("KivLight");
    ExpectEveryByteWritten<KivTextureMatProp>("KivTextureMatProp");
    ExpectEveryByteWritten<KivDynamicTextureProp>("KivDynamicTextureProp");
    ExpectEveryByteWritten<KivMaterial>("KivMaterial");
    ExpectEveryByteWritten<KivAnimationSample>("KivAnimationSample");
    ExpectEveryByteWritten<KivAnimationData>("KivAnimationData");
    ExpectEveryByteWritten<KivAnimationTrackHolder>("KivAnimationTrackHolder");
    ExpectEveryByteWritten<KivKeyFrame>("KivKeyFrame");
    ExpectEveryByteWritten<KivSceneAuxiliaryLists>("KivSceneAuxiliaryLists");
    ExpectEveryByteWritten<KivScene>("KivScene");
    // The tag argument selects the scene constructor that leaves out the creation globals, so it
    // needs its own check for unwritten bytes.
    ExpectEveryByteWritten<KivScene>("KivScene(blank)", kKivBlankRecord);
    ExpectEveryByteWritten<KivBoneInfo>("KivBoneInfo");
    ExpectEveryByteWritten<KivMorphInfo>("KivMorphInfo");
    ExpectEveryByteWritten<KivNodeVisibility>("KivNodeVisibility");
    ExpectEveryByteWritten<KivNodeShadowSettings>("KivNodeShadowSettings");
    ExpectEveryByteWritten<KivNodeProperties>("KivNodeProperties");
    ExpectEveryByteWritten<KivDisplayListNode>("KivDisplayListNode");
    ExpectEveryByteWritten<KivDisplayList>("KivDisplayList");
}

// Only records whose defaults are entirely zero belong here. Giving one of them a nonzero default
// means moving it to a test with an explicit expected image, as the camera and the light have.
// KivDisplayList holds a std::vector, so its entry also requires an empty vector to be stored as
// zero bytes.
TEST(SceneRecordLayout, ZeroFilledRecordsStartAllZero) {
    ExpectAllZero<KivList>("KivList");
    ExpectAllZero<KivPreservation>("KivPreservation");
    ExpectAllZero<KivFace>("KivFace");
    ExpectAllZero<KivEdge>("KivEdge");
    ExpectAllZero<KivBone>("KivBone");
    ExpectAllZero<KivMorph>("KivMorph");
    ExpectAllZero<KivMesh>("KivMesh");
    ExpectAllZero<KivAnimationSample>("KivAnimationSample");
    ExpectAllZero<KivAnimationData>("KivAnimationData");
    ExpectAllZero<KivBoneInfo>("KivBoneInfo");
    ExpectAllZero<KivMorphInfo>("KivMorphInfo");
    ExpectAllZero<KivNodeProperties>("KivNodeProperties");
    ExpectAllZero<KivNodeShadowSettings>("KivNodeShadowSettings");
    ExpectAllZero<KivNodeVisibility>("KivNodeVisibility");
    ExpectAllZero<KivSceneAuxiliaryLists>("KivSceneAuxiliaryLists");
    ExpectAllZero<KivDisplayListNode>("KivDisplayListNode");
    ExpectAllZero<KivDisplayList>("KivDisplayList");
    // ExpectAllZero passes no constructor arguments, so the tagged scene is built and compared by
    // hand.
    const ByteImage blankScene = ConstructOver<KivScene>(0xa5, kKivBlankRecord);
    EXPECT_EQ(blankScene, ByteImage(sizeof(KivScene), 0));
}

TEST(SceneRecordDefaults, NamedMeshCopiesAtMost255Characters) {
    const std::string longName(300, 'm');
    const KivMesh mesh(longName.c_str());
    // Reading mesh.name as a C string stops at the first zero byte, so equality shows both the cut
    // after 255 characters and the terminator at index 255.
    EXPECT_EQ(std::string(mesh.name), std::string(255, 'm'));
    // A null name is accepted and gives the same all-zero record as the default constructor.
    const KivMesh unnamed(nullptr);
    EXPECT_EQ(BytesOf(unnamed), ByteImage(sizeof(KivMesh), 0));
}

TEST(SceneRecordDefaults, NewSceneHasItsCreationGlobals) {
    ByteImage expected(sizeof(KivScene), 0);
    // Put writes sizeof(V) bytes with V deduced from the argument, so the literal's type matters:
    // 1.0f fills bytes 84 to 87, while a double would run on to byte 91.
    Put(expected, 84, 1.0f);
    Put(expected, 352, 30.0f);
    // Six bytes are the five letters and the terminator.
    std::memcpy(expected.data() + 368, "Scene", 6);
    ExpectImage(ConstructOver<KivScene>(0xa5), expected, "KivScene");
}

TEST(SceneRecordDefaults, NewCameraHasItsCreationDefaults) {
    ByteImage expected(sizeof(KivCamera), 0);
    Put(expected, 292, 42.0f);
    Put(expected, 300, 1.0f);
    Put(expected, 304, 1.0f);
    ExpectImage(ConstructOver<KivCamera>(0xa5), expected, "KivCamera");
}

TEST(SceneRecordDefaults, NewLightIsUnsetWithIdentityOrientation) {
    ByteImage expected(sizeof(KivLight), 0);
    Put(expected, 264, int32_t{4});
    // Three consecutive floats at 292, 296 and 300, ending where the float at 304 begins.
    for (int c = 0; c < 3; ++c)
        Put(expected, 292 + 4 * c, 0.6f);
    Put(expected, 304, 31.5f);
    Put(expected, 308, 45.0f);
    Put(expected, 312, int32_t{1});
    Put(expected, 344, 1.0f);
    // A one-byte value, set directly because an int32_t would also cover bytes 350 to 352.
    expected[349] = 1;
    // A step of 20 bytes is one row of four floats plus one column, so 408, 428, 448 and 468 are
    // the diagonal of a 4x4 float matrix that starts at 408.
    for (int d = 0; d < 4; ++d)
        Put(expected, 408 + 20 * d, 1.0f);
    ExpectImage(ConstructOver<KivLight>(0xa5), expected, "KivLight");
}

TEST(SceneRecordDefaults, NewMaterialHasTheDefaultMaterialImage) {
    ByteImage expected(sizeof(KivMaterial), 0);
    // Images are compared bit for bit, so the quotient is spelled out: a shortened decimal such as
    // 0.804f would be a different float.
    for (int c = 0; c < 3; ++c) {
        Put(expected, 268 + 4 * c, 205.0f / 255.0f);
        Put(expected, 280 + 4 * c, 0.2f);
    }
    Put(expected, 304, 0.2f);
    Put(expected, 324, int32_t{4});
    // The 32 map blocks of 2916 bytes start at 328. The last one starts at 90724 and ends at
    // 93640, exactly where the byte set after this loop lies.
    for (int k = 0; k < 32; ++k) {
        const std::size_t map = 328 + 2916 * static_cast<std::size_t>(k);
        Put(expected, map + 2304, 1.0f);
        Put(expected, map + 2308, 1.0f);
        Put(expected, map + 2312, 1.0f);
        Put(expected, map + 2332, 1.0f);
        Put(expected, map + 2336, int32_t{16});
        Put(expected, map + 2344, int32_t{-1});
        for (int i = 0; i < 4; ++i)
            Put(expected, map + 2864 + 4 * i, int32_t{1});
    }
    expected[93640] = 1;
    Put(expected, 93652, 1.0f);
    // There are 33 range records of 24 bytes, but only 32 are contiguous. They end at 93704 + 24 *
    // 32 = 94472, which holds a separate int32_t, so the last record starts four bytes later at
    // 94476 and ends at 94500.
    for (int k = 0; k <= 32; ++k) {
        const std::size_t uv = k < 32 ? 93704 + 24 * static_cast<std::size_t>(k) : 94476;
        // The range starts inverted, with its lower bounds far above its upper ones, so it
        // contains no point yet.
        Put(expected, uv + 8, 1.0e12f);
        Put(expected, uv + 12, 1.0e12f);
        Put(expected, uv + 16, -1.0e12f);
        Put(expected, uv + 20, -1.0e12f);
    }
    Put(expected, 94472, int32_t{-1});
    Put(expected, 94500, 100.0f);
    Put(expected, 94504, 100.0f);
    Put(expected, 94512, 1400.0f);
    ExpectImage(ConstructOver<KivMaterial>(0xa5), expected, "KivMaterial");
}

TEST(SceneRecordDefaults, NewKeyFrameIsPlainAndOtherwiseZero) {
    ByteImage expected(sizeof(KivKeyFrame), 0);
    Put(expected, 620, int32_t{1});
    ExpectImage(ConstructOver<KivKeyFrame>(0xa5), expected, "KivKeyFrame");
}

TEST(SceneRecordDefaults, TrackerTextureKeyAndUVRangeStartAsDocumented) {
    ByteImage tracker(sizeof(KivTransformTracker), 0);
    for (int c = 0; c < 3; ++c)
        Put(tracker, 4 * c, 1.0f);
    ExpectImage(ConstructOver<KivTransformTracker>(0xa5), tracker, "KivTransformTracker");

    // The host reads the key behind its dispatch pointer: layer id -1, name and
    // sub-rectangle zero.
    ByteImage key(sizeof(KivMarvaneTextureKey) - 8, 0);
    // Offsets in this image count from behind the dispatch pointer, so 0 here is byte 8 of the
    // record.
    Put(key, 0, int32_t{-1});
    const ByteImage built = ConstructOver<KivMarvaneTextureKey>(0xa5);
    // The first 8 bytes hold an address that no expected image can state, so they are cut off
    // before the comparison.
    ExpectImage(ByteImage(built.begin() + 8, built.end()), key, "KivMarvaneTextureKey");

    ByteImage uv(sizeof(KivDynamicTextureProp), 0);
    Put(uv, 8, 1.0e12f);
    Put(uv, 12, 1.0e12f);
    Put(uv, 16, -1.0e12f);
    Put(uv, 20, -1.0e12f);
    ExpectImage(ConstructOver<KivDynamicTextureProp>(0xa5), uv, "KivDynamicTextureProp");
}

// The host reads the scene's and the display list's vectors as (first, one past the last)
// pointer pairs; the engine keeps them as std::vector.
TEST(SceneRecordLayout, VectorsExposeFirstAndEndPointersAtTheHostOffsets) {
    KivMesh meshA;
    KivMesh meshB;
    KivMaterial material;
    KivScene scene;
    scene.meshes = {&meshA, &meshB};
    scene.materials = {&material};
    const ByteImage sceneBytes = BytesOf(scene);
    // The first vector starts at 16 and the next at 40, so a vector must occupy 24 bytes. The
    // second pointer read marks the end of the elements in use, not of the capacity.
    EXPECT_EQ(Get<KivMesh**>(sceneBytes, 16), scene.meshes.data());
    EXPECT_EQ(Get<KivMesh**>(sceneBytes, 24), scene.meshes.data() + 2);
    EXPECT_EQ(Get<KivMaterial**>(sceneBytes, 40), scene.materials.data());
    EXPECT_EQ(Get<KivMaterial**>(sceneBytes, 48), scene.materials.data() + 1);

    KivDisplayList list;
    // Repeating one pointer keeps the setup small; the vector still counts three entries.
    list.materials = {&material, &material, &material};
    const ByteImage listBytes = BytesOf(list);
    const auto first = Get<KivMaterial**>(listBytes, 16);
    const auto end = Get<KivMaterial**>(listBytes, 24);
    // Subtracting KivMaterial** pointers counts elements, not bytes: 24 bytes apart gives 3.
    EXPECT_EQ(end - first, 3);
    // The image holds only the vector's pointers, so this reads the live element storage of list,
    // which must still exist and be unchanged.
    EXPECT_EQ(first[2], &material);
}

TEST(SceneRecordLayout, NodeObjectPointerIsSharedByEveryKind) {
    KivMesh mesh;
    KivDisplayListNode node;
    node.kind = KivNodeKind::Mesh;
    node.mesh = &mesh;
    const ByteImage bytes = BytesOf(node);
    // The host sees the kind as a 32-bit number at offset 0, so renumbering the enumerator Mesh
    // away from 3 breaks the layout.
    EXPECT_EQ(Get<uint32_t>(bytes, 0), 3u);
    EXPECT_EQ(Get<void*>(bytes, 16), static_cast<void*>(&mesh));

    static const char jointName[] = "zentovarig_Head";
    // The same node is reused: jointName must land in the slot at offset 16 that held the mesh
    // pointer.
    node.kind = KivNodeKind::Group;
    node.jointName = jointName;
    node.isJoint = 1;
    const ByteImage joint = BytesOf(node);
    // Both sides are const char pointers, so this compares addresses, not text.
    EXPECT_EQ(Get<const char*>(joint, 16), jointName);
    EXPECT_EQ(joint[150], 1);
}
