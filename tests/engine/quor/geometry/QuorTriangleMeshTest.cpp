/*
 * Checks how a triangle mesh takes its streams and counts, and what it reports when it refuses
 * them. The setter tests share a pattern: prepare the mesh, call arm() to plant the sentinel stamp
 * and empty both logs, make the call, then read the stamp, masks, streams and logs for its effect.
 * The streams point at buffers the tests own, so expectations compare addresses and not the data
 * behind them. The factory test goes through a context instead and counts the allocator's live
 * blocks.
 */
#include "engine/quor/src/geometry/QuorTriangleMesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/transformers/QuorITransformer.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorGlobalLogCapture.h"

namespace {

using namespace Quor;
using quor_test::GlobalLogCapture;
using quor_test::LogCapture;

// The stamp of a mesh set to a value no clock() reading has, so that a restamp shows.
constexpr int64_t kSentinel = -7;

struct MeshFixture : ::testing::Test {
    Ref<TriangleMesh> mesh{new TriangleMesh};
    float floats[64] = {};
    uint8_t bytes[64] = {};
    uint32_t indices[64] = {};
    // The two captures hear different things: log receives the plain message, quorlog the
    // assertion report with the failed condition in brackets.
    LogCapture quorlog;
    GlobalLogCapture log;

    bool stampMoved() const { return mesh->getTimeStamp() != kSentinel; }
    // Call this after the preparing setters and just before the call under test. Those setters may
    // stamp the mesh themselves, and the sentinel has to overwrite that stamp for stampMoved() to
    // speak of the later call alone.
    void arm() {
        mesh->setTimeStamp(kSentinel);
        log.clear();
        quorlog.clear();
    }
};

TEST(QuorTriangleMeshFactory, TheContextCreatesATriangleMeshByName) {
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    {
        // The inner block releases the geometry and the context before the live blocks are
        // counted; counted inside it, the objects still held would show up as leaks.
        Ref<IContext> context = CreateContext(&allocator);
        Ref<IGeometry> geometry = context->createGeometry("TriangleMesh");
        ASSERT_TRUE(geometry);
        EXPECT_NE(dynamic_cast<ITriangleMesh*>(geometry.get()), nullptr);
        // A count of one means the returned reference is the sole owner, so dropping it frees the
        // mesh.
        EXPECT_EQ(geometry->getReferenceCount(), 1u);
        // The name must belong to the kind asked for: a mesh name given to the transformer factory
        // yields null, as does the bare "Geometry".
        EXPECT_FALSE(context->createGeometry("Geometry"));
        EXPECT_FALSE(context->createTransformer("TriangleMesh"));
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST_F(MeshFixture, PackedVertexStreamsGetTheStrideOfTheirElements) {
    struct Case {
        eVertexAttribMask mask;
        int components;
        eDataType type;
        int stride;
        int expectedStride;
    };
    // A stride of 0 asks for packed data and becomes components times element size: two floats
    // give 8, four bytes give 4. A stride given outright, such as 32 for three floats, is kept.
    const Case cases[] = {
        {eVertexUV0, 2, FLOAT, 0, 8},         {eVertexColor0, 4, UNSIGNED_BYTE, 0, 4},
        {eVertexPosition, 3, FLOAT, 32, 32},  {eVertexNormal, 4, FLOAT, 0, 16},
        {eVertexUV3, 1, UNSIGNED_BYTE, 0, 1},
    };
    // The same mesh serves every case, so the mask gathers one bit per stream and is compared once
    // at the end.
    uint32_t expectedMask = 0;
    for (const Case& c : cases) {
        arm();
        void* data = c.type == FLOAT ? static_cast<void*>(floats) : bytes;
        mesh->setVertexStream(c.mask, c.components, c.type, data, c.stride);
        expectedMask |= c.mask;
        const DataStream* stream = mesh->getVertexDataStream(c.mask);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->mnStride, c.expectedStride) << c.mask;
        EXPECT_EQ(stream->mnComponents, c.components);
        EXPECT_EQ(stream->mDataType, c.type);
        EXPECT_EQ(stream->mpData, data);
        EXPECT_TRUE(stampMoved());
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(mesh->getVertexAttribMask(), expectedMask);
    // Streams can also be reached by position: 6 is the entry of eVertexUV0, while 10 names no
    // stream and gives null.
    EXPECT_EQ(mesh->getVertexDataStreamByIndex(6), mesh->getVertexDataStream(eVertexUV0));
    EXPECT_EQ(mesh->getVertexDataStreamByIndex(10), nullptr);
}

// Each refusal names its reason, marks the mesh loaded all the same, and changes neither the
// stream, the mask nor the stamp. Positions and directions are read as three floats, so a
// narrower element is refused rather than overrun.
TEST_F(MeshFixture, RefusedVertexStreamsLeaveTheMeshAsItWasButLoaded) {
    struct Case {
        // Held as a plain integer because some cases are no single enumerator: 0 has no bit set, 3
        // has two, and 1024 is one bit that belongs to no stream. The call casts it back.
        uint32_t mask;
        int components;
        eDataType type;
        bool nullData;
        int stride;
        const char* message;
    };
    const Case cases[] = {
        {eVertexUV0, 0, FLOAT, false, 0, "components must be between 1..4"},
        {eVertexUV0, 5, FLOAT, false, 0, "components must be between 1..4"},
        {eVertexUV0, 2, UNSIGNED_INT, false, 0, "unsupported data type"},
        {eVertexUV0, 2, FLOAT, true, 0, "null pointer to data"},
        {eVertexPosition, 2, FLOAT, false, 0, "stream too narrow for three floats"},
        {eVertexPosition, 4, UNSIGNED_BYTE, false, 0, "stream too narrow for three floats"},
        {eVertexBinormal, 1, FLOAT, false, 0, "stream too narrow for three floats"},
        {eVertexUV0, 2, FLOAT, false, 40000, "stride out of range"},
        {eVertexUV0, 2, FLOAT, false, -4, "stride out of range"},
        {0, 3, FLOAT, false, 0, "attribute mask must name one stream"},
        {3, 3, FLOAT, false, 0, "attribute mask must name one stream"},
        {1024, 3, FLOAT, false, 0, "attribute mask must name one stream"},
    };
    for (const Case& c : cases) {
        // Each case needs a new mesh, because a refusal marks the mesh loaded and the next case
        // would then find isLoaded() true whatever its own call did.
        Ref<TriangleMesh> fresh(new TriangleMesh);
        mesh = fresh;
        arm();
        mesh->setVertexStream(static_cast<eVertexAttribMask>(c.mask), c.components, c.type,
                              c.nullData ? nullptr : floats, c.stride);
        // The whole text is compared, so a second message from the same call would fail the case
        // too.
        EXPECT_EQ(log.text(), std::string(c.message) + "\n") << c.message;
        EXPECT_NE(quorlog.text().find("FAILED QUOR_KIV_ASSERT"), std::string::npos);
        EXPECT_NE(quorlog.text().find("[ 0 ]"), std::string::npos);
        EXPECT_TRUE(mesh->isLoaded());
        EXPECT_FALSE(stampMoved()) << c.message;
        EXPECT_EQ(mesh->getVertexAttribMask(), 0u);
        for (int i = 0; i < kVertexStreamCount; ++i)
            EXPECT_FALSE(mesh->getVertexDataStreamByIndex(i)->isValid());
    }
}

TEST_F(MeshFixture, FaceStreamsAcceptOneOrThreeWideEnoughValues) {
    // An eFaceShader element is pointer-sized, hence the stride of 8 expected below and the
    // refusal of a four-byte UNSIGNED_INT for the same stream.
    void* shaders[4] = {};
    arm();
    mesh->setFaceStream(eFaceShader, 1, TEXTURE, shaders, 0);
    EXPECT_EQ(mesh->getFaceDataStream(eFaceShader)->mnStride, 8);
    mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices, 0);
    EXPECT_EQ(mesh->getFaceDataStream(eFaceIndices)->mnStride, 12);
    mesh->setFaceStream(eFaceFlags, 1, UNSIGNED_INT, indices, 0);
    mesh->setFaceStream(eFaceID, 1, UNSIGNED_INT, indices, 0);
    // All four face streams are set by now, and their bits 1, 2, 4 and 8 add up to 15.
    EXPECT_EQ(mesh->getFaceAttribMask(), 15u);
    EXPECT_TRUE(stampMoved());
    EXPECT_EQ(log.text(), "");

    struct Case {
        uint32_t mask;
        int components;
        eDataType type;
        const char* message;
    };
    // One or three components pass, so two is refused with the same message as four. The width
    // check looks at the whole element: one UNSIGNED_INT is 4 bytes and three UNSIGNED_BYTE are 3,
    // both short of the 12 that three indices take.
    const Case refused[] = {
        {eFaceIndices, 2, UNSIGNED_INT, "components must be between 1 and 3"},
        {eFaceIndices, 4, UNSIGNED_INT, "components must be between 1 and 3"},
        {eFaceIndices, 3, FLOAT, "unsupported data type"},
        {eFaceIndices, 1, UNSIGNED_INT, "stream too narrow for its values"},
        {eFaceIndices, 3, UNSIGNED_BYTE, "stream too narrow for its values"},
        {eFaceShader, 1, UNSIGNED_INT, "stream too narrow for its values"},
        {eFaceID, 1, UNSIGNED_BYTE, "stream too narrow for its values"},
        {16, 1, UNSIGNED_INT, "attribute mask must name one stream"},
        {6, 1, UNSIGNED_INT, "attribute mask must name one stream"},
    };
    // The mesh keeps its four accepted streams through these cases, so a mask still at 15 shows
    // that a refusal does not drop what was set before.
    for (const Case& c : refused) {
        arm();
        mesh->setFaceStream(static_cast<eFaceAttribMask>(c.mask), c.components, c.type, bytes, 0);
        EXPECT_EQ(log.text(), std::string(c.message) + "\n");
        EXPECT_FALSE(stampMoved()) << c.message;
        EXPECT_EQ(mesh->getFaceAttribMask(), 15u);
    }
    // A flag byte per face is wide enough.
    mesh->setFaceStream(eFaceFlags, 1, UNSIGNED_BYTE, bytes, 0);
    EXPECT_EQ(mesh->getFaceDataStream(eFaceFlags)->mnStride, 1);
}

TEST_F(MeshFixture, ANullFacePointerRemovesTheAttribute) {
    mesh->setFaceStream(eFaceFlags, 1, UNSIGNED_INT, indices, 0);
    arm();
    // Null means removal here, unlike for vertex streams, where it is refused with a message. It
    // counts as a change, so the mesh is stamped.
    mesh->setFaceStream(eFaceFlags, 1, UNSIGNED_INT, nullptr, 0);
    EXPECT_EQ(mesh->getFaceAttribMask(), 0u);
    const DataStream* stream = mesh->getFaceDataStream(eFaceFlags);
    EXPECT_FALSE(stream->isValid());
    // The layout is still recorded on removal: one UNSIGNED_INT gives a stride of 4 although the
    // stream is no longer valid.
    EXPECT_EQ(stream->mnStride, 4);
    EXPECT_TRUE(stampMoved());
    EXPECT_EQ(log.text(), "");
    // Removal on a fresh mesh does not mark it loaded.
    Ref<TriangleMesh> fresh(new TriangleMesh);
    fresh->setFaceStream(eFaceID, 1, UNSIGNED_INT, nullptr, 0);
    EXPECT_FALSE(fresh->isLoaded());
}

TEST_F(MeshFixture, OnlyASizeChangeThatAltersACountStampsTheMesh) {
    mesh->setSize(10, 20);
    arm();
    // Repeating the same counts must leave the sentinel in place; one more face is enough to
    // replace it.
    mesh->setSize(10, 20);
    EXPECT_FALSE(stampMoved());
    mesh->setSize(10, 21);
    EXPECT_TRUE(stampMoved());
    EXPECT_EQ(mesh->getFaceCount(), 21);
}

TEST_F(MeshFixture, NegativeCountsAreReportedWithTheNumberAndTakenAsEmpty) {
    mesh->setSize(5, 5);
    arm();
    // The negative count becomes 0 while the other is still taken as given. The message puts the
    // number straight after the label, with no space between.
    mesh->setSize(-3, 5);
    EXPECT_EQ(log.text(), "vertex count-3 is negative\n");
    EXPECT_EQ(mesh->getVertexCount(), 0);
    EXPECT_EQ(mesh->getFaceCount(), 5);
    log.clear();
    mesh->setSize(3, -2);
    EXPECT_EQ(log.text(), "face count-2 is negative\n");
    EXPECT_EQ(mesh->getVertexCount(), 3);
    EXPECT_EQ(mesh->getFaceCount(), 0);
    EXPECT_NE(quorlog.text().find("[ 0 ]"), std::string::npos);
}

TEST_F(MeshFixture, FaceIndicesFollowTheStreamsStride) {
    // Three faces make 0 to 2 the valid range for the lookups that follow.
    mesh->setSize(8, 3);
    mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(mesh->getFaceIndices(k), indices + 3 * k);
    // Sixteen bytes are four indices per face, one of them padding, so face 2 starts at indices +
    // 8 instead of the packed indices + 6.
    mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices, 16);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(mesh->getFaceIndices(k), indices + 4 * k);
    // This has to come before the out-of-range calls, which fill the same log on purpose.
    EXPECT_EQ(quorlog.text(), "");

    // Face 3 is one past the end and -1 lies below the start, so both bounds are tried; each gives
    // null as well as a report.
    EXPECT_EQ(mesh->getFaceIndices(3), nullptr);
    EXPECT_NE(quorlog.text().find("[ nFace>=0 && nFace < mnFaceCount ]"), std::string::npos);
    quorlog.clear();
    EXPECT_EQ(mesh->getFaceIndices(-1), nullptr);
    EXPECT_NE(quorlog.text().find("[ nFace>=0 && nFace < mnFaceCount ]"), std::string::npos);
}

TEST_F(MeshFixture, FaceIndicesOfAMeshWithoutIndexStreamAreNullAfterTheReports) {
    // Setting the size does not mark the mesh loaded, and it puts face 0 in range. The single call
    // then reports both the unloaded mesh and the invalid index stream, so the first failed
    // assertion does not end it.
    mesh->setSize(3, 1);
    EXPECT_EQ(mesh->getFaceIndices(0), nullptr);
    EXPECT_NE(quorlog.text().find("[ isLoaded() ]"), std::string::npos);
    EXPECT_NE(quorlog.text().find("[ mFaceStreams[0].isValid() ]"), std::string::npos);
}

}  // namespace
