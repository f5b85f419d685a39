/*
 * Checks the loops that gather vertex attribute streams into packed records of 16-byte slots. The
 * fixture fills an interleaved array and a set of separate arrays with random values, and one of
 * the pointAt methods must aim the streams at them before a check runs. checkAgainstReference then
 * runs a loop into a fresh buffer and compares it with expectedSlot, which reads the same streams
 * and repeats the arithmetic in double precision. The remaining tests cover the choice of masks,
 * an empty range and single conversion steps.
 */
#include "engine/quor/src/transformedgeometry/QuorAttributeTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/quor/src/Math/QuorFloat4.h"

namespace {

using Quor::DataStream;
using Quor::float4;

// One interleaved vertex with every attribute, in formats that cover each conversion: float
// triples for the directions, four bytes and three floats for the colours, two floats, two
// bytes, four floats and one float for the texture sets.
struct InterleavedVertex {
    float position[3];
    float normal[3];
    float tangent[3];
    float binormal[3];
    uint8_t colour0[4];
    float colour1[3];
    float uv0[2];
    uint8_t uv1[2];
    // Brings the two bytes of uv1 up to a multiple of four. uv2 then starts at byte 76, which is
    // not a multiple of 16, and the whole struct is 96 bytes long.
    uint8_t pad[2];
    float uv2[4];
    float uv3[1];
};

// The same attributes in separate packed arrays with the other formats: three bytes, four
// floats, four floats, three bytes, two floats, three floats.
struct SeparateArrays {
    std::vector<float> position, normal, tangent, binormal;
    std::vector<uint8_t> colour0;
    std::vector<float> colour1, uv0;
    std::vector<uint8_t> uv1;
    std::vector<float> uv2, uv3;
};

constexpr int kVertices = 37;

gml::Matrix4d NonUniformPlacement() {
    // Scale (2, 0.5, 3), then 30° about z, then a translation.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    gml::Matrix4d rotate = gml::Matrix4d::Identity();
    rotate(0, 0) = c, rotate(0, 1) = -s, rotate(1, 0) = s, rotate(1, 1) = c;
    gml::Matrix4d scale = gml::Matrix4d::Identity();
    scale(0, 0) = 2.0, scale(1, 1) = 0.5, scale(2, 2) = 3.0;
    gml::Matrix4d translate = gml::Matrix4d::Identity();
    translate(0, 3) = 1.5, translate(1, 3) = -2.0, translate(2, 3) = 0.25;
    // The rightmost factor acts first. The point (1, 0, 0) becomes (2, 0, 0), then about (1.732,
    // 1, 0), then about (3.232, -1, 0.25).
    return translate * rotate * scale;
}

// Normals need the inverse transpose: under a scale of x by 2 their x is halved, which keeps them
// at right angles to the surface.
template <class T>
gml::Matrix<4, T> NormalMatrixOf(const gml::Matrix<4, T>& m) {
    gml::Matrix<4, T> r = gml::Transpose(gml::Inverse(m));
    // Transposing moves the inverse's translation into the bottom row, where it would leak into
    // the fourth lane of a transformed direction; clearing it keeps that lane at 0.
    for (int i = 0; i < 3; ++i)
        r.col[i][3] = T(0);
    return r;
}

// What the slot of one attribute must hold, worked out in double precision.
struct Expected {
    double v[4];
};

Expected Transformed(const gml::Matrix4d& m, const float* p, double w) {
    Expected e{};
    for (int row = 0; row < 4; ++row)
        e.v[row] = m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3) * w;
    return e;
}

Expected FromFloats(const float* p, int n) {
    // Components the stream lacks keep these defaults, so two floats (0.25, -4) give (0.25, -4, 0,
    // 1), while a fourth component replaces the 1.
    Expected e{{0, 0, 0, 1}};
    for (int i = 0; i < n; ++i)
        e.v[i] = p[i];
    return e;
}

Expected FromBytes(const uint8_t* p, int n) {
    Expected e{{0, 0, 0, 1}};
    for (int i = 0; i < n; ++i)
        e.v[i] = p[i] / 255.0;
    return e;
}

class QuorAttributeTransform : public ::testing::Test {
  protected:
    QuorAttributeTransform() {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> value(-3.0f, 3.0f);
        // Drawn as int because the standard does not allow uint8_t as the result type here; the
        // range makes the later narrowing exact.
        std::uniform_int_distribution<int> byte(0, 255);
        interleaved.resize(kVertices);
        for (InterleavedVertex& v : interleaved) {
            for (float* f : {v.position, v.normal, v.tangent, v.binormal, v.colour1})
                for (int i = 0; i < 3; ++i)
                    f[i] = value(rng);
            for (auto& b : v.colour0)
                b = static_cast<uint8_t>(byte(rng));
            for (auto& b : v.uv1)
                b = static_cast<uint8_t>(byte(rng));
            for (float& f : v.uv0)
                f = value(rng);
            for (float& f : v.uv2)
                f = value(rng);
            v.uv3[0] = value(rng);
        }
        const auto fill = [&](auto& array, int n, auto draw) {
            array.resize(static_cast<std::size_t>(n) * kVertices);
            for (auto& x : array)
                x = static_cast<std::decay_t<decltype(x)>>(draw());
        };
        const auto f = [&] { return value(rng); };
        const auto b = [&] { return byte(rng); };
        fill(separate.position, 3, f);
        fill(separate.normal, 3, f);
        fill(separate.tangent, 3, f);
        fill(separate.binormal, 3, f);
        fill(separate.colour0, 3, b);
        fill(separate.colour1, 4, f);
        fill(separate.uv0, 4, f);
        fill(separate.uv1, 3, b);
        fill(separate.uv2, 2, f);
        fill(separate.uv3, 3, f);
    }

    void pointAtInterleaved() {
        // Each stream gets the address of its field in vertex 0 and the struct size as stride. The
        // streams keep raw pointers, so the array must not be resized afterwards.
        const auto at = [&](const void* field, int n, Quor::eDataType type, int bit) {
            streams[bit].set(static_cast<int16_t>(n), type, const_cast<void*>(field),
                             sizeof(InterleavedVertex));
        };
        InterleavedVertex& v = interleaved[0];
        at(v.position, 3, Quor::FLOAT, 0);
        at(v.normal, 3, Quor::FLOAT, 1);
        at(v.tangent, 3, Quor::FLOAT, 2);
        at(v.binormal, 3, Quor::FLOAT, 3);
        at(v.colour0, 4, Quor::UNSIGNED_BYTE, 4);
        at(v.colour1, 3, Quor::FLOAT, 5);
        at(v.uv0, 2, Quor::FLOAT, 6);
        at(v.uv1, 2, Quor::UNSIGNED_BYTE, 7);
        at(v.uv2, 4, Quor::FLOAT, 8);
        at(v.uv3, 1, Quor::FLOAT, 9);
    }

    void pointAtSeparate() {
        const auto at = [&](auto& array, int n, Quor::eDataType type, int bit) {
            streams[bit].set(static_cast<int16_t>(n), type, array.data(), 0);
        };
        at(separate.position, 3, Quor::FLOAT, 0);
        at(separate.normal, 3, Quor::FLOAT, 1);
        at(separate.tangent, 3, Quor::FLOAT, 2);
        at(separate.binormal, 3, Quor::FLOAT, 3);
        at(separate.colour0, 3, Quor::UNSIGNED_BYTE, 4);
        at(separate.colour1, 4, Quor::FLOAT, 5);
        at(separate.uv0, 4, Quor::FLOAT, 6);
        at(separate.uv1, 3, Quor::UNSIGNED_BYTE, 7);
        at(separate.uv2, 2, Quor::FLOAT, 8);
        at(separate.uv3, 3, Quor::FLOAT, 9);
    }

    // Slot offsets for the mask: 16 × the set bits below each bit.
    static void Layout(uint32_t mask, int& stride, int (&offsets)[Quor::kVertexRecordSlots]) {
        stride = 0;
        for (int bit = 0; bit < Quor::kVertexRecordSlots; ++bit) {
            // Absent bits get an offset too, that of the next slot present, so a caller has to
            // test the mask first. Mask 67 has bits 0, 1 and 6 at offsets 0, 16 and 32; bits 2 to
            // 5 also read 32, and the stride is 48.
            offsets[bit] = stride;
            if (mask & (1u << bit)) stride += 16;
        }
    }

    Expected expectedSlot(int bit, int vertex) const {
        const DataStream& s = streams[bit];
        const auto* p = static_cast<const uint8_t*>(s.mpData) + vertex * s.mnStride;
        const auto* f = reinterpret_cast<const float*>(p);
        // Bit 0 is a point and takes the translation; bits 1 to 3 are directions and go through
        // the normal matrix with w 0. The rest are only converted and widened to four lanes.
        if (bit == 0) return Transformed(placement, f, 1.0);
        if (bit <= 3) return Transformed(NormalMatrixOf(placement), f, 0.0);
        return s.mDataType == Quor::FLOAT ? FromFloats(f, s.mnComponents)
                                          : FromBytes(p, s.mnComponents);
    }

    // Runs the loop for mask and compares every slot of every record with the reference.
    template <class Run>
    void checkAgainstReference(uint32_t mask, Run run) {
        int stride = 0;
        int offsets[Quor::kVertexRecordSlots];
        Layout(mask, stride, offsets);
        // NaN fails every tolerance comparison, so a slot the loop forgets to write is reported
        // instead of passing by luck.
        std::vector<float4> records(static_cast<std::size_t>(stride / 16) * kVertices,
                                    float4::Splat(std::nanf("")));
        auto* first = reinterpret_cast<uint8_t*>(records.data());
        const gml::Matrix4f M = gml::Convert<float>(placement);
        const Quor::VertexStreams in = {&streams[0], &streams[1], &streams[2], &streams[3],
                                        &streams[4], &streams[5], &streams[6], &streams[7],
                                        &streams[8], &streams[9]};
        // The normal matrix is derived in single precision from the already rounded M, while the
        // reference inverts in double, so the tolerance has to cover both roundings.
        run(M, NormalMatrixOf(M), in, first, first + stride * kVertices, stride, offsets);
        for (int vertex = 0; vertex < kVertices; ++vertex) {
            for (int bit = 0; bit < Quor::kVertexRecordSlots; ++bit) {
                if (!(mask & (1u << bit))) continue;
                // Offsets are in bytes and records is indexed by slot: vertex 2 with stride 48 and
                // offset 32 is byte 128, slot 8.
                const float4& slot = records[(vertex * stride + offsets[bit]) / 16];
                // Bits past the streams have no source; all four lanes must be 0, including the
                // last, which is 1 for short attributes.
                const Expected e =
                    bit < Quor::kVertexStreamCount ? expectedSlot(bit, vertex) : Expected{};
                for (int lane = 0; lane < 4; ++lane) {
                    // The bound grows with the value: 2e-6 at 0 and 2e-5 at 9. A failed ASSERT
                    // leaves only this helper, so checkEveryMask still goes on to its next run.
                    ASSERT_NEAR(slot[lane], e.v[lane], 2e-6 * (1.0 + std::fabs(e.v[lane])))
                        << "mask " << mask << " vertex " << vertex << " bit " << bit << " lane "
                        << lane;
                }
            }
        }
    }

    void checkEveryMask() {
        for (uint32_t mask = 1; mask < 1024; mask += 2) {
            const Quor::TransformKernel kernel = Quor::TransformKernelFor(mask);
            EXPECT_EQ(kernel != nullptr, Quor::IsTransformKernelMask(mask)) << mask;
            if (kernel != nullptr) checkAgainstReference(mask, kernel);
            checkAgainstReference(
                mask, [mask](auto&&... args) { Quor::TransformRecordsGeneral(mask, args...); });
        }
    }

    gml::Matrix4d placement = NonUniformPlacement();
    std::vector<InterleavedVertex> interleaved;
    SeparateArrays separate;
    DataStream streams[Quor::kVertexStreamCount];
};

TEST_F(QuorAttributeTransform, InterleavedStreamsMatchTheDoublePrecisionReference) {
    pointAtInterleaved();
    checkEveryMask();
}

TEST_F(QuorAttributeTransform, SeparateByteAndFloatStreamsMatchTheDoublePrecisionReference) {
    pointAtSeparate();
    checkEveryMask();
}

TEST_F(QuorAttributeTransform, FamilyHasFortySixLoopsBesideThePositionAndNormalMasks) {
    int count = 0;
    for (uint32_t mask = 0; mask < 1u << Quor::kVertexRecordSlots; ++mask)
        count += Quor::TransformKernelFor(mask) != nullptr;
    EXPECT_EQ(count, 46 + 2);
    EXPECT_NE(Quor::TransformKernelFor(1023), nullptr);
    // 449 is 256 + 128 + 64 + 1: bits 6, 7 and 8 beside the position.
    EXPECT_EQ(Quor::TransformKernelFor(449), nullptr);  // three texture sets
    EXPECT_EQ(Quor::TransformKernelFor(33), nullptr);   // second colour without the first
    EXPECT_EQ(Quor::TransformKernelFor(5), nullptr);    // tangent without normal
    EXPECT_EQ(Quor::TransformKernelFor(6), nullptr);    // no position
}

TEST_F(QuorAttributeTransform, SlotsWithoutAStreamAreZeroed) {
    pointAtInterleaved();
    // checkEveryMask stops at mask 1023, so slots above bit 9 are compared here. This record has
    // three slots, at 0, 16 and 32.
    checkAgainstReference(1u | 1u << 10 | 1u << 13, [](auto&&... args) {
        Quor::TransformRecordsGeneral(1u | 1u << 10 | 1u << 13, args...);
    });
}

TEST_F(QuorAttributeTransform, EmptyRangeWritesNothing) {
    pointAtInterleaved();
    alignas(16) uint8_t record[16 * 16];
    std::memset(record, 0xAB, sizeof record);
    int stride = 0;
    int offsets[Quor::kVertexRecordSlots];
    Layout(1023, stride, offsets);
    const Quor::VertexStreams in = {&streams[0], &streams[1], &streams[2], &streams[3],
                                    &streams[4], &streams[5], &streams[6], &streams[7],
                                    &streams[8], &streams[9]};
    const gml::Matrix4f M = gml::Convert<float>(placement);
    // Start and end are the same record, so a loop that tested its condition after the first pass
    // would overwrite the 0xAB bytes.
    Quor::TransformKernelFor(1023)(M, M, in, record, record, stride, offsets);
    for (uint8_t byte : record)
        ASSERT_EQ(byte, 0xAB);
}

TEST_F(QuorAttributeTransform, SingleAttributeStepsConvertAndAdvance) {
    alignas(16) uint8_t slot[16];
    const auto lanes = [&] {
        float4 v;
        std::memcpy(v.data(), slot, sizeof slot);
        return v;
    };
    uint8_t bytes[7] = {255, 128, 0};
    uint8_t* src = bytes;
    // The stride of 7 differs from the three bytes read, which shows that the pointer moves by the
    // stride and not by the attribute's size.
    EXPECT_EQ(Quor::copyAttrib3ub(&src, 7, slot, 0), 7);
    EXPECT_EQ(src, bytes + 7);
    // EXPECT_EQ is exact, so the middle lane is written as a product with 1/255; 128 / 255 could
    // round to a neighbouring float.
    EXPECT_EQ(lanes(), float4(1.0f, 128.0f * (1.0f / 255.0f), 0.0f, 1.0f));

    float uv[2] = {0.25f, -4.0f};
    src = reinterpret_cast<uint8_t*>(uv);
    Quor::copyAttrib2f(&src, 8, slot, 0);
    EXPECT_EQ(lanes(), float4(0.25f, -4.0f, 0.0f, 1.0f));

    // A direction under a scale of x by 2 keeps its length: nothing is renormalised.
    gml::Matrix4f M = gml::Matrix4f::Identity();
    M(0, 0) = 2.0f;
    M(0, 3) = 5.0f;
    float n[3] = {0.6f, 0.8f, 0.0f};
    src = reinterpret_cast<uint8_t*>(n);
    // With w 0 the translation drops out: 0.6 * 2 = 1.2. With w 1 below it is added: 1.2 + 5 =
    // 6.2.
    Quor::transformAttrib4f(M, &src, 12, slot, 0, 0.0f);
    EXPECT_EQ(lanes(), float4(1.2f, 0.8f, 0.0f, 0.0f));
    src = reinterpret_cast<uint8_t*>(n);
    Quor::transformAttrib4f(M, &src, 12, slot, 0, 1.0f);
    EXPECT_EQ(lanes(), float4(6.2f, 0.8f, 0.0f, 1.0f));
}

}  // namespace
