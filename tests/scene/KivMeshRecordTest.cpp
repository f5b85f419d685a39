/*
 * Checks how a KivMesh record owns its memory through creation, initialisation, deep copy, moving
 * of content, partial release and full release. FullMesh builds a mesh with every kind of owned
 * array, including index arrays shared between attributes, and most cases start from it.
 * CountingAllocatorHooks counts the live engine blocks, so a leak shows as a number left over, and
 * the hooks must exist before the mesh whose blocks they count. Other cases compare the record
 * byte by byte at fixed offsets, so moving a field or changing an initial value breaks them. The
 * last group makes allocations fail one at a time and expects nothing to be left behind.
 */
#include "scene/source/KivMeshRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivSceneLists.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostRecordBytes.h"

namespace {

// Memory comes from the engine's allocator because the mesh releases these arrays itself and the
// hooks count them there. No constructor runs, only a zero fill, so types with their own initial
// values are set up afterwards with placement new.
template <class T>
T* EngineArray(int count) {
    auto* array = static_cast<T*>(KivMemoryAllocLog(sizeof(T) * count, __FILE__, __LINE__, true));
    std::memset(static_cast<void*>(array), 0, sizeof(T) * count);
    return array;
}

char* EngineText(const char* text) {
    char* copy = EngineArray<char>(static_cast<int>(std::strlen(text)) + 1);
    std::strcpy(copy, text);
    return copy;
}

int32_t* Indices(std::initializer_list<int32_t> values) {
    int32_t* array = EngineArray<int32_t>(static_cast<int>(values.size()));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// A mesh that uses every owned array: two quads over six vertices (the first face's
// attributes alias its vertex indices, the second's UV indices alias its normal indices),
// edges, a tessellation, two bones with names and weights, a morph and a preservation.
KivMesh* FullMesh() {
    // The counts stand for vertices, faces, UVs, normals, auxiliary values and colours, in that
    // order.
    KivMesh* mesh = KivMesh::CreateAndInitializeMesh("Box", 6, 2, 6, 6, 6, 6);
    for (int i = 0; i < 6; ++i) {
        mesh->vertices[i][0] = static_cast<float>(i);
        mesh->vertices[i][1] = static_cast<float>(i * i);
        mesh->vertices[i][2] = -1.0f;
        mesh->uvs[i][0] = 0.1f * static_cast<float>(i);
        mesh->normals[i][2] = 1.0f;
        mesh->colors[i][0] = 0.5f;
        mesh->auxiliaryA[i][1] = 2.0f;
        mesh->auxiliaryB[i][2] = 3.0f;
        mesh->auxiliaryScalars[i] = 4.0f;
    }
    mesh->weldMap = Indices({0, 1, 2, 3, 4, 4});
    KivFace& a = mesh->faces[0];
    a.cornerCount = 4;
    a.vertexIndices = Indices({0, 1, 2, 3});
    // Four pointers now share one allocation. Release has to free it once, and a copy has to give
    // each attribute its own array.
    a.normalIndices = a.vertexIndices;
    a.colorIndices = a.vertexIndices;
    a.uvIndices = a.vertexIndices;
    a.flags = 64 | 3;
    a.hostWord = 77;
    a.materialIndex = 2;
    a.halfEdges[0] = 5;
    // The top bit tells which half of the edge is meant and the lower 31 bits hold the edge
    // number, so this is the second half of edge 5.
    a.halfEdges[1] = 0x80000005u;
    a.halfEdges[2] = 9;
    a.normal[2] = 1.0f;
    a.tessellationTriangleCount = 2;
    a.tessellationTriangles = EngineArray<int32_t[3]>(2);
    a.tessellationTriangles[1][2] = 3;
    KivFace& b = mesh->faces[1];
    b.cornerCount = 4;
    b.vertexIndices = Indices({2, 3, 4, 5});
    b.normalIndices = Indices({0, 0, 1, 1});
    // Here the shared array is not the vertex one, so comparing attributes with vertexIndices
    // alone would miss the sharing. colorIndices stays null, which a copy must preserve.
    b.uvIndices = b.normalIndices;
    b.materialIndex = 1;
    mesh->edgeCount = 3;
    mesh->edges = EngineArray<KivEdge>(3);
    mesh->edges[2].textureSeam = 1;
    mesh->tangentCount = mesh->binormalCount = 6;
    mesh->tangents = EngineArray<float[3]>(6);
    mesh->binormals = EngineArray<float[3]>(6);
    mesh->triangleCount = 4;
    mesh->triangles = EngineArray<int32_t[3]>(4);
    // The mark sits in the last of the four triangles, so a copy that stops short differs in the
    // byte comparison. The edges, tessellation triangles and weights are marked the same way.
    mesh->triangles[3][1] = 5;
    mesh->materialRunCount = 2;
    mesh->materialRuns = Indices({2, 1});
    mesh->boneCount = 2;
    mesh->bones = EngineArray<KivBone>(2);
    for (const char* name : {"Hip", "Knee"}) {
        // The zeroed block becomes a KivList through placement new, so that any default member
        // values are in place before the element is named and linked.
        auto* element = new (EngineArray<KivList>(1)) KivList{};
        std::strcpy(element->name, name);
        KivListAdd(&mesh->boneNames, element);
    }
    std::strcpy(mesh->bones[1].name, "Knee");
    mesh->bones[1].weightCount = 2;
    mesh->bones[1].weights = EngineArray<KivBoneWeight>(2);
    mesh->bones[1].weights[1] = {5, 0.25f};
    mesh->bones[1].matrixB[3][0] = 8.0f;
    // A nonzero value that the copy must not take over, unlike matrixB just above it.
    mesh->bones[1].boundingBox.xMax = 99.0f;
    mesh->boneMatrix[2][2] = 6.0f;
    mesh->morphCount = 1;
    mesh->morphs = EngineArray<KivMorph>(1);
    std::strcpy(mesh->morphs[0].name, "Smile");
    mesh->morphs[0].hostWord = 12;
    mesh->morphs[0].positionDeltaCount = 1;
    mesh->morphs[0].positionDeltas = EngineArray<KivMorphDelta>(1);
    mesh->morphs[0].positionDeltas[0] = {4, {0.5f, 0.0f, 0.0f}};
    mesh->morphs[0].normalDeltaCount = 1;
    mesh->morphs[0].normalDeltas = EngineArray<KivMorphDelta>(1);
    mesh->preservation = new (EngineArray<KivPreservation>(1)) KivPreservation{};
    mesh->preservation->name = EngineText("box");
    mesh->preservation->text48 = EngineText("");
    mesh->preservation->value = 0x1234;
    std::strcpy(mesh->uniqueID, "0123456789abcdef0123456789abcdef0123");
    mesh->kind = KivMeshKind::GroundPlane;
    mesh->weldSuppression = 1;
    mesh->hostValue780 = 5;
    mesh->skipEdgeList = 1;
    mesh->savedEuler[3] = 1;
    mesh->partCount = 2;
    mesh->hasTransform = 1;
    mesh->transform[3][1] = 2.0f;
    mesh->shadowOpacity = 0.5f;
    mesh->volume = 1;
    mesh->boundingBox.zMax = 7.0f;
    return mesh;
}

// count is in elements of T, which may itself be an array: for vertices T is float[3], so 6
// elements cover 72 bytes.
template <class T>
bool SameBytes(const T* a, const T* b, int count) {
    return std::memcmp(a, b, sizeof(T) * count) == 0;
}

}  // namespace

TEST(KivMeshRecord, InitialisationWithoutArraysSetsTheInitialValues) {
    KivMesh mesh("Box");
    ASSERT_TRUE(mesh.InitMesh(0, 0, 0, 0, 0, 0));
    const ByteImage image = BytesOf(mesh);
    // The expected image starts as all zeros and only the nonzero initial values are put in. A
    // byte that differs elsewhere is reported by its offset, which points to the field.
    ByteImage expected(sizeof(KivMesh), 0);
    std::memcpy(expected.data(), "Box", 3);
    Put<int32_t>(expected, 344, 87);
    Put<int32_t>(expected, 352, 1);
    // The diagonal of a 4x4 float matrix is 5 floats apart, 20 bytes, so the ones are at 424, 444,
    // 464 and 484.
    for (int i = 0; i < 4; ++i)
        Put<float>(expected, 424 + 20 * i, 1.0f);  // identity at 424
    Put<uint8_t>(expected, 642, 1);
    Put<uint8_t>(expected, 643, 1);
    Put<float>(expected, 688, 1.0f);
    Put<int32_t>(expected, 800, -1);
    EXPECT_EQ(DifferingOffsets(image, expected), std::vector<std::size_t>{});
}

TEST(KivMeshRecord, CreationAllocatesAZeroedArrayForEachCount) {
    const std::string longName(300, 'm');
    // The six counts all differ, so mixing up two parameters shows in the checks below. The
    // 300-character name is cut to 255, which leaves room for the terminator.
    std::unique_ptr<KivMesh> mesh(
        KivMesh::CreateAndInitializeMesh(longName.c_str(), 8, 6, 4, 3, 2, 5));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(std::string(mesh->name), longName.substr(0, 255));
    EXPECT_EQ(mesh->vertexCount, 8);
    EXPECT_EQ(mesh->faceCount, 6);
    EXPECT_EQ(mesh->uvCount, 4);
    EXPECT_EQ(mesh->normalCount, 3);
    EXPECT_EQ(mesh->auxiliaryCount, 2);
    EXPECT_EQ(mesh->colorCount, 5);
    // The auxiliary count alone yields three arrays. Tangents and the triangle list have no count
    // among the parameters, so they must start out null.
    for (const void* array :
         {static_cast<const void*>(mesh->vertices), static_cast<const void*>(mesh->faces),
          static_cast<const void*>(mesh->uvs), static_cast<const void*>(mesh->normals),
          static_cast<const void*>(mesh->auxiliaryA), static_cast<const void*>(mesh->auxiliaryB),
          static_cast<const void*>(mesh->auxiliaryScalars), static_cast<const void*>(mesh->colors)})
        EXPECT_NE(array, nullptr);
    const ByteImage faces(reinterpret_cast<const uint8_t*>(mesh->faces),
                          reinterpret_cast<const uint8_t*>(mesh->faces + 6));
    EXPECT_EQ(faces, ByteImage(6 * sizeof(KivFace), 0));
    EXPECT_EQ(mesh->tangents, nullptr);
    EXPECT_EQ(mesh->triangles, nullptr);
}

TEST(KivMeshRecord, ReleaseFreesEveryArrayOnceAliasesIncluded) {
    CountingAllocatorHooks hooks;
    KivMesh* mesh = FullMesh();
    // FullMesh makes 20 blocks by hand on top of those from creation. The check makes sure the
    // hooks really see them, or the zero below would prove nothing.
    ASSERT_GT(hooks.LiveBlocks(), 20u);
    mesh->KillMesh();
    // The count reaches zero while the record still exists, so the KivMesh itself is not among the
    // counted blocks.
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(mesh->vertices, nullptr);
    EXPECT_EQ(mesh->faces, nullptr);
    EXPECT_EQ(mesh->boneNames, nullptr);
    EXPECT_EQ(mesh->preservation, nullptr);
    EXPECT_EQ(mesh->edgeCount, 0);
    EXPECT_EQ(mesh->boneCount, 0);
    EXPECT_EQ(mesh->morphCount, 0);
    EXPECT_EQ(mesh->weldSuppression, 0u);
    EXPECT_EQ(mesh->vertexCount, 6);  // other counts stay
    // The destructor runs on a mesh that is already released, so it must go by the cleared
    // pointers. vertexCount is still 6 and would mislead it.
    delete mesh;
}

TEST(KivMeshRecord, InitialisationReleasesTheEarlierContent) {
    CountingAllocatorHooks hooks;
    KivMesh* mesh = FullMesh();
    // Only one count is nonzero, so whatever else is still live afterwards must be a leftover of
    // the earlier content.
    ASSERT_TRUE(mesh->InitMesh(1, 0, 0, 0, 0, 0));
    EXPECT_EQ(hooks.LiveBlocks(), 1u);  // the new vertex array
    delete mesh;
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivMeshRecord, CopyIsDeepAndSeparatesAliasedIndexArrays) {
    std::unique_ptr<KivMesh> source(FullMesh());
    std::unique_ptr<KivMesh> copy(source->CopyMesh(false));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "Box");
    EXPECT_NE(copy->vertices, source->vertices);
    EXPECT_TRUE(SameBytes(copy->vertices, source->vertices, 6));
    EXPECT_TRUE(SameBytes(copy->weldMap, source->weldMap, 6));
    EXPECT_TRUE(SameBytes(copy->uvs, source->uvs, 6));
    EXPECT_TRUE(SameBytes(copy->normals, source->normals, 6));
    EXPECT_TRUE(SameBytes(copy->colors, source->colors, 6));
    EXPECT_TRUE(SameBytes(copy->auxiliaryA, source->auxiliaryA, 6));
    EXPECT_TRUE(SameBytes(copy->auxiliaryB, source->auxiliaryB, 6));
    EXPECT_TRUE(SameBytes(copy->auxiliaryScalars, source->auxiliaryScalars, 6));
    EXPECT_TRUE(SameBytes(copy->triangles, source->triangles, 4));
    EXPECT_TRUE(SameBytes(copy->edges, source->edges, 3));
    EXPECT_TRUE(SameBytes(copy->materialRuns, source->materialRuns, 2));

    for (int f = 0; f < 2; ++f) {
        const KivFace& from = source->faces[f];
        const KivFace& to = copy->faces[f];
        EXPECT_EQ(to.cornerCount, from.cornerCount);
        EXPECT_EQ(to.flags, from.flags);
        EXPECT_EQ(to.hostWord, from.hostWord);
        EXPECT_EQ(to.materialIndex, from.materialIndex);
        EXPECT_TRUE(SameBytes(to.halfEdges, from.halfEdges, 3));
        EXPECT_TRUE(SameBytes(to.vertexIndices, from.vertexIndices, 4));
        // The set collects the array addresses of one face. insert reports false for an address
        // already present, so two attributes of the copy sharing an array fail, even when neither
        // is the vertex array.
        std::set<const int32_t*> arrays{to.vertexIndices};
        for (const auto& [fromArray, toArray] : {std::pair{from.normalIndices, to.normalIndices},
                                                 std::pair{from.colorIndices, to.colorIndices},
                                                 std::pair{from.uvIndices, to.uvIndices}}) {
            // Face 1 has no colour indices. The copy must keep them null and not allocate an array
            // for them.
            if (fromArray == nullptr) {
                EXPECT_EQ(toArray, nullptr);
                continue;
            }
            EXPECT_TRUE(SameBytes(toArray, fromArray, 4)) << "face " << f;
            EXPECT_TRUE(arrays.insert(toArray).second) << "face " << f << " aliases an array";
        }
    }
    EXPECT_TRUE(
        SameBytes(copy->faces[0].tessellationTriangles, source->faces[0].tessellationTriangles, 2));

    ASSERT_NE(copy->boneNames, nullptr);
    EXPECT_STREQ(copy->boneNames->name, "Hip");
    ASSERT_NE(copy->boneNames->next, nullptr);
    EXPECT_STREQ(copy->boneNames->next->name, "Knee");
    EXPECT_STREQ(copy->bones[1].name, "Knee");
    EXPECT_TRUE(SameBytes(copy->bones[1].weights, source->bones[1].weights, 2));
    EXPECT_EQ(copy->bones[1].matrixB[3][0], 8.0f);
    EXPECT_EQ(copy->bones[1].boundingBox.xMax, 0.0f);  // boxes are not carried
    EXPECT_EQ(copy->boneMatrix[2][2], 6.0f);
    EXPECT_STREQ(copy->morphs[0].name, "Smile");
    EXPECT_EQ(copy->morphs[0].hostWord, 12u);
    EXPECT_TRUE(SameBytes(copy->morphs[0].positionDeltas, source->morphs[0].positionDeltas, 1));
    EXPECT_NE(copy->morphs[0].normalDeltas, source->morphs[0].normalDeltas);

    ASSERT_NE(copy->preservation, nullptr);
    EXPECT_NE(copy->preservation, source->preservation);
    EXPECT_STREQ(copy->preservation->name, "box");
    EXPECT_EQ(copy->preservation->text48, nullptr);  // empty strings are not duplicated
    EXPECT_EQ(copy->preservation->value, 0x1234u);

    EXPECT_STREQ(copy->uniqueID, source->uniqueID);
    EXPECT_EQ(copy->transform[3][1], 2.0f);
    EXPECT_EQ(copy->hasTransform, 1);
    EXPECT_EQ(copy->shadowOpacity, 0.5f);
    EXPECT_EQ(copy->volume, 1);
    EXPECT_EQ(copy->boundingBox.zMax, 7.0f);
}

TEST(KivMeshRecord, CopyDropsTheKindAndTheHostRuntimeFields) {
    std::unique_ptr<KivMesh> source(FullMesh());
    std::unique_ptr<KivMesh> copy(source->CopyMesh(true));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, KivMeshKind::Ordinary);
    EXPECT_EQ(copy->weldSuppression, 0u);
    EXPECT_EQ(copy->partCount, 0);
    const ByteImage image = BytesOf(*copy);
    // The 88 bytes from 744 to 831 must be zero in the copy. They include offset 800, where
    // initialisation stores -1, so a copy differs there from a freshly initialised mesh.
    EXPECT_EQ(ByteImage(image.begin() + 744, image.begin() + 832), ByteImage(832 - 744, 0));
}

TEST(KivMeshRecord, CopyTerminatesTheUniqueIDAfterThirtySixCharacters) {
    KivMesh source;
    // The copy takes 36 characters and adds a terminator of its own. Without it, building the
    // string below would read on past the field.
    std::memset(source.uniqueID, 'x', sizeof(source.uniqueID));  // no terminator at all
    std::unique_ptr<KivMesh> copy(source.CopyMesh(false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy->uniqueID), std::string(36, 'x'));
}

// Each of the three ways to fill a mesh reports failure in its result: creation and copying return
// null, initialisation returns false. What was allocated before the failure must be released by
// then.
TEST(KivMeshRecord, CreationInitialisationAndCopyCleanUpAfterAnyFailedAllocation) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivMesh* mesh = KivMesh::CreateAndInitializeMesh("Box", 8, 6, 4, 3, 2, 5);
        EXPECT_EQ(mesh == nullptr, hooks.FailureHappened());
        // Deleting null does nothing, so the same line serves the failed and the successful run.
        delete mesh;
    });
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivMesh mesh;
        const bool initialised = mesh.InitMesh(8, 6, 4, 3, 2, 5);
        EXPECT_EQ(initialised, !hooks.FailureHappened());
        if (!initialised) {
            EXPECT_EQ(mesh.vertices, nullptr);
        }
    });
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivMesh* source = nullptr;
        // The source is built with failures held off, so they can only strike the copy. It still
        // has to be deleted here, or its blocks would count as leaked.
        hooks.Reliably([&] { source = FullMesh(); });
        KivMesh* copy = source->CopyMesh(false);
        EXPECT_EQ(copy == nullptr, hooks.FailureHappened());
        delete copy;
        delete source;
    });
}

TEST(KivMeshRecord, MovingContentEmptiesTheSourceAndReleasesTheOldContent) {
    CountingAllocatorHooks hooks;
    KivMesh* target = FullMesh();
    std::unique_ptr<KivMesh> source(KivMesh::CreateAndInitializeMesh("Moved", 3, 1, 0, 0, 0, 0));
    float(*vertices)[3] = source->vertices;
    EXPECT_TRUE(target->MoveContentFromMesh(source.get()));
    // The source ends up as plain zeros, not as an initialised mesh, which would hold values such
    // as the identity matrix. It owns nothing, so destroying it later cannot free the moved
    // arrays.
    EXPECT_EQ(BytesOf(*source), ByteImage(sizeof(KivMesh), 0));
    EXPECT_EQ(target->vertices, vertices);
    EXPECT_STREQ(target->name, "Moved");
    EXPECT_EQ(hooks.LiveBlocks(), 2u);  // the moved vertex and face arrays
    // Moving a mesh onto itself must change nothing. Releasing the target's content first would
    // free the very arrays to be kept.
    EXPECT_TRUE(target->MoveContentFromMesh(target));
    EXPECT_EQ(target->vertices, vertices);
    delete target;
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

// An unset reference has all lower 31 bits set, and the top bit survives: 5 becomes 0x7fffffff and
// 0x80000005 becomes 0xffffffff. References still holding edge numbers would point into the freed
// array. A null mesh is accepted.
TEST(KivMeshRecord, KillingEdgesUnsetsTheFaceReferencesKeepingTheHalfBit) {
    std::unique_ptr<KivMesh> mesh(FullMesh());
    KivKillMeshEdges(mesh.get());
    EXPECT_EQ(mesh->edges, nullptr);
    EXPECT_EQ(mesh->edgeCount, 0);
    EXPECT_EQ(mesh->faces[0].halfEdges[0], 2147483647u);  // first half of edge 5
    EXPECT_EQ(mesh->faces[0].halfEdges[1], 0xffffffffu);  // second half of edge 5
    EXPECT_EQ(mesh->faces[1].halfEdges[0], 2147483647u);
    KivKillMeshEdges(nullptr);
}

TEST(KivMeshRecord, KillingBonesAndMorphsReleasesThemAndClearsTheCounts) {
    CountingAllocatorHooks hooks;
    std::unique_ptr<KivMesh> mesh(FullMesh());
    const std::size_t before = hooks.LiveBlocks();
    KivKillMeshBones(mesh.get());
    // The bone records, one weight array and two name elements.
    EXPECT_EQ(hooks.LiveBlocks(), before - 4);
    EXPECT_EQ(mesh->boneCount, 0);
    EXPECT_EQ(mesh->bones, nullptr);
    EXPECT_EQ(mesh->boneNames, nullptr);
    KivKillMeshMorphs(mesh.get());
    // Three more blocks than after the bones: the morph record and its position and normal delta
    // arrays.
    EXPECT_EQ(hooks.LiveBlocks(), before - 7);
    EXPECT_EQ(mesh->morphCount, 0);
    EXPECT_EQ(mesh->morphs, nullptr);
    KivKillMeshBones(nullptr);
    KivKillMeshMorphs(nullptr);
    mesh.reset();
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}
