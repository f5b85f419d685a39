/*
 * Checks the skin transformer against a separate double-precision skinner and against small meshes
 * whose results can be worked out by hand. A test fills the fake geometry, bones and morphs of a
 * Skin, calls Assemble to join them into a mesh, and builds a transformer from that mesh. The
 * fakes stay shared with the mesh, so a test can edit them later to imitate a new pose or a
 * changed source. The mesh has to stay alive as long as real answers are wanted, because the
 * transformer does not keep it alive.
 */
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "base/source/KivAlloc.h"
#include "tests/engine/rendercore/source/animation/SkinReference.h"
#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"

namespace {

using Flags = TulSkinTransformer;

// A rotation by angle about a unit axis, scaled, then translated.
gml::Matrix4f BoneMatrix(gml::Vector4f axis, float angle, float scale, gml::Vector4f translation) {
    // The first three columns are Rodrigues' rotation formula. For a quarter turn about x, c is 0
    // and s is 1, so column 2 is (0, -1, 0) and z turns into -y. The scale multiplies these
    // columns only, which leaves the translation at its given length.
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float x = axis.x(), y = axis.y(), z = axis.z();
    gml::Matrix4f m;
    m.col[0] = gml::Direction(t * x * x + c, t * x * y + s * z, t * x * z - s * y) * scale;
    m.col[1] = gml::Direction(t * x * y - s * z, t * y * y + c, t * y * z + s * x) * scale;
    m.col[2] = gml::Direction(t * x * z + s * y, t * y * z - s * x, t * z * z + c) * scale;
    m.col[3] = gml::Point(translation.x(), translation.y(), translation.z());
    return m;
}

// Holds the sources next to the mesh made from them, so that tests can still reach the sources
// after assembly.
struct Skin {
    boost::shared_ptr<fake::Geometry> geometry = boost::make_shared<fake::Geometry>();
    boost::shared_ptr<fake::Bones> bones = boost::make_shared<fake::Bones>();
    boost::shared_ptr<fake::Morphs> morphs = boost::make_shared<fake::Morphs>();
    boost::shared_ptr<TulITransformedMeshDataSource> mesh;

    // Replaces the mesh with one made from the current sources; a source that is switched off is
    // passed as null.
    void Assemble(bool withBones = true, bool withMorphs = true) {
        mesh = fake::MakeMesh(geometry, withBones ? bones : nullptr, withMorphs ? morphs : nullptr);
    }
};

// A mesh of n random vertices with six bones, zero to five influences per vertex, and four
// morph targets of which two must have no effect (a wrong name, a negligible weight).
Skin RandomSkin(int n, unsigned seed) {
    // All values come from this one generator in sequence, so adding or moving a draw changes
    // everything drawn after it, even for the same seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), positive(0.05f, 1.0f);
    Skin skin;
    auto& g = *skin.geometry;
    for (int i = 0; i < 3 * n; ++i) {
        g.positions.push_back(u(rng) * 5);
        g.normals.push_back(u(rng));
        g.tangents.push_back(u(rng));
        g.binormals.push_back(u(rng));
    }
    // Triangle k owns vertices 3k to 3k + 2 and shares none, which the face normal test relies on.
    // One or two vertices left over at the end belong to no triangle.
    for (int t = 0; t + 2 < n; t += 3)
        g.indices.insert(g.indices.end(), {t, t + 1, t + 2});
    for (int b = 0; b < 6; ++b) {
        const gml::Vector4f axis = gml::Normalized(gml::Direction(u(rng), u(rng), u(rng)));
        // The scale lies between 0.55 and 1.5, well away from zero, so that every bone can be
        // inverted.
        skin.bones->AddBone(BoneMatrix(axis, u(rng) * 3, 0.5f + positive(rng),
                                       gml::Direction(u(rng), u(rng), u(rng))));
    }
    std::uniform_int_distribution<int> influenceCount(0, 5);
    for (int v = 0; v < n; ++v) {
        std::vector<int> chosen = {0, 1, 2, 3, 4, 5};
        // Cutting a shuffled list gives distinct bones, so no bone influences the same vertex
        // twice. The weights are not normalised, which makes the rule for the fourth weight
        // visible in the results.
        std::shuffle(chosen.begin(), chosen.end(), rng);
        chosen.resize(static_cast<std::size_t>(influenceCount(rng)));
        for (int b : chosen)
            skin.bones->AddInfluence(b, v, positive(rng));
    }
    const int smile = skin.morphs->AddTarget("smile", 0.7f);
    const int frown = skin.morphs->AddTarget("frown", 0.3f);
    const int renamed = skin.morphs->AddTarget("renamed", 1.0f, "another name");
    const int faint = skin.morphs->AddTarget("faint", 1e-14f);
    std::uniform_int_distribution<int> vertex(0, n - 1);
    for (int t : {smile, frown, renamed, faint}) {
        // Vertices are drawn with replacement, so one vertex can get several records of the same
        // target and the last one has to win.
        for (int k = 0; k < n / 3; ++k) {
            const auto v = static_cast<uint32_t>(vertex(rng));
            skin.morphs->AddPositionDelta(t, v, u(rng), u(rng), u(rng));
            skin.morphs->AddNormalDelta(t, v, u(rng), u(rng), u(rng));
        }
    }
    skin.Assemble();
    return skin;
}

// Compares three floats per vertex with the reference and ignores its fourth component.
void ExpectStreamNear(const float* stream, const std::vector<reference::Vec>& expected,
                      const char* what) {
    // ASSERT returns from this helper only; the calling test carries on after a null stream.
    ASSERT_NE(stream, nullptr) << what;
    int reported = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const double want = expected[i][static_cast<std::size_t>(k)];
            // The tolerance is absolute near zero and relative for large values: a wanted 9 allows
            // a difference of 2e-3. The counter rises only on a mismatch, because && skips it
            // otherwise, and so at most five are reported per stream.
            if (std::abs(stream[3 * i + k] - want) > 2e-4 * (1 + std::abs(want)) &&
                reported++ < 5) {
                ADD_FAILURE() << what << " vertex " << i << " lane " << k << ": "
                              << stream[3 * i + k] << " vs " << want;
            }
        }
    }
}

// The stream must hold three packed floats for each of the n vertices.
std::vector<float> Copy(const float* stream, int n) {
    return std::vector<float>(stream, stream + 3 * n);
}

// A tolerance of 0 asks for exact values, as the tests of fixed neutral answers do.
void ExpectVector(const gml::Vector4f& v, float x, float y, float z, float w,
                  float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x(), x, tolerance);
    EXPECT_NEAR(v.y(), y, tolerance);
    EXPECT_NEAR(v.z(), z, tolerance);
    EXPECT_NEAR(v.w(), w, tolerance);
}

// A one-vertex mesh at (1, 2, 3) with an identity bone (so that the transformer is
// active) and no other influence.
Skin OneVertex() {
    // Returned unassembled, so that the caller can add influences or morph targets before calling
    // Assemble.
    Skin skin;
    skin.geometry->positions = {1, 2, 3};
    skin.geometry->normals = {0, 0, 1};
    skin.bones->AddBone(gml::Matrix4f::Identity());
    return skin;
}

// Makes the engine allocator refuse requests of exactly one size.
class ScopedRefusedSize {
  public:
    // Both hooks are replaced together, so that what malloc hands out during the guard is given
    // back to free. Requests of any other size succeed as usual.
    explicit ScopedRefusedSize(uint64_t size) : mMalloc(g3DMallocFunction), mFree(g3DFreeFunction) {
        sSize = size;
        g3DMallocFunction = [](uint64_t bytes, const char*, int32_t, bool) -> void* {
            return bytes == sSize ? nullptr : std::malloc(bytes);
        };
        g3DFreeFunction = [](void* block) { std::free(block); };
    }
    // A transformer declared after the guard is destroyed before it, so its blocks are still
    // released through the matching free hook.
    ~ScopedRefusedSize() {
        g3DMallocFunction = mMalloc;
        g3DFreeFunction = mFree;
    }
    ScopedRefusedSize(const ScopedRefusedSize&) = delete;
    ScopedRefusedSize& operator=(const ScopedRefusedSize&) = delete;

  private:
    // The hook lambdas capture nothing, so the size has to be static. Two guards alive at once
    // would share it, and the later size would apply to both.
    static inline uint64_t sSize = 0;
    KivMallocHook mMalloc;
    KivFreeHook mFree;
};

TEST(SkinStreams, EqualADoubleReferenceOnOneThreadAndOnMany) {
    const int n = 30000;
    const Skin skin = RandomSkin(n, 7);
    const reference::Skinned expected =
        reference::Skin(*skin.geometry, skin.bones.get(), skin.morphs.get(), true, true);
    std::vector<float> runs[2];
    const int parallelism[2] = {1, tbb::info::default_concurrency()};
    for (int run = 0; run < 2; ++run) {
        // Declared ahead of the transformer, the limit covers its construction and its whole life
        // in this run: one thread first, then the default number.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                        static_cast<std::size_t>(parallelism[run]));
        const TulSkinTransformer transformer(
            skin.mesh, Flags::kBlendShapedStreams | Flags::kBoneSkinnedStreams);
        ASSERT_TRUE(transformer.TransformerActive());
        // The flags add up: 1 for the blend-shaped streams and 2 for the bone-skinned ones.
        EXPECT_EQ(transformer.StreamFlags(), 3);
        ExpectStreamNear(transformer.GetSkinnedVerticesStream(), expected.positions, "position");
        ExpectStreamNear(transformer.GetSkinnedNormalsStream(), expected.normals, "normal");
        ExpectStreamNear(transformer.GetSkinnedTangentsStream(), expected.tangents, "tangent");
        ExpectStreamNear(transformer.GetSkinnedBinormalsStream(), expected.binormals, "binormal");
        for (const float* s :
             {transformer.GetSkinnedVerticesStream(), transformer.GetSkinnedNormalsStream(),
              transformer.GetSkinnedTangentsStream(), transformer.GetSkinnedBinormalsStream()}) {
            // Copied because the transformer goes away at the end of this run, while the two runs
            // are compared after the loop, exactly and without a tolerance.
            const std::vector<float> part = Copy(s, n);
            runs[run].insert(runs[run].end(), part.begin(), part.end());
        }
    }
    // Every vertex is computed alone: the split over threads changes nothing.
    EXPECT_TRUE(runs[0] == runs[1]);
}

TEST(SkinStreams, FaceNormalsAreThoseOfTheDeformedTriangles) {
    const Skin skin = RandomSkin(3000, 11);
    const reference::Skinned expected =
        reference::Skin(*skin.geometry, skin.bones.get(), skin.morphs.get(), true, true);
    // No streams are requested here, yet the face normals must still come from blended and skinned
    // positions.
    TulSkinTransformer transformer(skin.mesh, 0);
    ASSERT_TRUE(transformer.PrecomputeFaceNormals());
    // The 3000 vertices make 1000 triangles, of which every 97th is checked: 0, 97 and so on up to
    // 970.
    for (int t = 0; t < skin.geometry->GetTriangleCount(); t += 97) {
        const auto& a = expected.positions[3 * t];
        const auto& b = expected.positions[3 * t + 1];
        const auto& c = expected.positions[3 * t + 2];
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges is not normalised, so its length is twice the area of the
        // triangle. The transformer has to keep that length, not just the direction.
        const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
        const gml::Vector4f normal = transformer.GetSkinnedFaceNormal(t);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(normal[k], cross[k], 1e-3 * (1 + std::abs(cross[k]))) << t;
        EXPECT_EQ(normal.w(), 0.0f);
    }
    // An index just below or just above the valid range gets the fixed normal (0, 0, 1, 0), with
    // no rounding allowed.
    ExpectVector(transformer.GetSkinnedFaceNormal(-1), 0, 0, 1, 0, 0);
    ExpectVector(transformer.GetSkinnedFaceNormal(skin.geometry->GetTriangleCount()), 0, 0, 1, 0,
                 0);
}

TEST(SkinTransformer, PerVertexQueriesAgreeWithTheStreams) {
    const int n = 500;
    const Skin skin = RandomSkin(n, 3);
    TulSkinTransformer transformer(skin.mesh,
                                   Flags::kBlendShapedStreams | Flags::kBoneSkinnedStreams);
    const auto& g = *skin.geometry;
    for (int i = 0; i < n; ++i) {
        // The query takes the undeformed position together with its vertex index, which selects
        // the morph deltas and bone influences to apply.
        const gml::Vector4f p = transformer.TransformPosition(
            gml::Point(g.positions[3 * i], g.positions[3 * i + 1], g.positions[3 * i + 2]), i);
        const gml::Vector4f normal = transformer.TransformVector(
            gml::Direction(g.normals[3 * i], g.normals[3 * i + 1], g.normals[3 * i + 2]), i);
        for (int k = 0; k < 3; ++k) {
            // A position must equal its stream value exactly, while a normal may differ by
            // rounding.
            EXPECT_EQ(p[k], transformer.GetSkinnedVerticesStream()[3 * i + k]);
            EXPECT_NEAR(normal[k], transformer.GetSkinnedNormalsStream()[3 * i + k], 1e-5f);
        }
        EXPECT_EQ(p.w(), 1.0f);
        EXPECT_EQ(normal.w(), 0.0f);
    }
    // TransformVector normally adds the normal deltas of the morph targets, but tangents are moved
    // by the bones alone. With this filter only the bone step remains, and the query can be
    // compared with the tangent stream.
    transformer.SetTransformationFilterFlags(Flags::kFilterBones);
    for (int i = 0; i < n; i += 7) {
        const gml::Vector4f t = transformer.TransformVector(
            gml::Direction(g.tangents[3 * i], g.tangents[3 * i + 1], g.tangents[3 * i + 2]), i);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(t[k], transformer.GetSkinnedTangentsStream()[3 * i + k], 1e-5f);
    }
}

TEST(SkinTransformer, BlendShapesAloneKeepTheTangentFrames) {
    const int n = 400;
    const Skin skin = RandomSkin(n, 5);
    const reference::Skinned expected =
        reference::Skin(*skin.geometry, skin.bones.get(), skin.morphs.get(), true, false);
    // Only blend shapes are requested, so the expected values are computed with the bones left
    // out.
    const TulSkinTransformer transformer(skin.mesh, Flags::kBlendShapedStreams);
    EXPECT_EQ(transformer.StreamFlags(), 1);
    ExpectStreamNear(transformer.GetSkinnedVerticesStream(), expected.positions, "position");
    ExpectStreamNear(transformer.GetSkinnedNormalsStream(), expected.normals, "normal");
    // No bone step and no tangent deltas means that the source arrays must come through unchanged,
    // which is why this comparison is exact.
    EXPECT_TRUE(Copy(transformer.GetSkinnedTangentsStream(), n) == skin.geometry->tangents);
    EXPECT_TRUE(Copy(transformer.GetSkinnedBinormalsStream(), n) == skin.geometry->binormals);
    EXPECT_EQ(transformer.GetBoneIndicesStream(), nullptr);
}

TEST(SkinTransformer, MorphWeightsCountFromTheThresholdAndByName) {
    // The huge delta of 1e12 makes tiny weights visible. At the threshold 1e-13 * 1e12 adds 0.1
    // and z becomes 3.1; a weight of 1e-14, if it were applied, would give 3.01 instead of 3.
    const struct {
        const char* what;
        float weight;
        const char* weightName;
        float expectedZ;
    } cases[] = {
        {"negligible", 1e-14f, nullptr, 3.0f},
        {"negative", -0.5f, nullptr, 3.0f},
        {"threshold", 1e-13f, nullptr, 3.0f + 1e-13f * 1e12f},
        {"half", 0.5f, nullptr, 3.0f + 0.5f * 1e12f},
        {"renamed", 1.0f, "other", 3.0f},
    };
    for (const auto& c : cases) {
        Skin skin = OneVertex();
        const int t = skin.morphs->AddTarget("target", c.weight, c.weightName);
        skin.morphs->AddPositionDelta(t, 0, 0, 0, 1e12f);
        skin.Assemble();
        const TulSkinTransformer transformer(skin.mesh, 0);
        const gml::Vector4f p = transformer.TransformPosition(gml::Point(1, 2, 3), 0);
        EXPECT_FLOAT_EQ(p.z(), c.expectedZ) << c.what;
        // Vertex 0 has no influence and so follows the identity bone, which makes the blend-only
        // query and the full transform agree.
        EXPECT_FLOAT_EQ(transformer.GetBlendShapedTransformedVertex(gml::Point(1, 2, 3), 0).z(),
                        c.expectedZ)
            << c.what;
    }
}

TEST(SkinTransformer, LaterRecordForAVertexWinsAndOthersStayPut) {
    Skin skin = OneVertex();
    // The second vertex has no morph records and shows that the deltas of vertex 0 do not spread.
    skin.geometry->positions.insert(skin.geometry->positions.end(), {0, 0, 0});
    const int t = skin.morphs->AddTarget("target", 1.0f);
    skin.morphs->AddPositionDelta(t, 0, 1, 0, 0);
    skin.morphs->AddPositionDelta(t, 0, 0, 1, 0);
    skin.morphs->AddPositionDelta(t, 7, 5, 5, 5);  // outside the mesh: ignored
    skin.morphs->AddNormalDelta(t, 0, 0, 2, 0);
    skin.Assemble();
    const TulSkinTransformer transformer(skin.mesh, 0);
    // Only the second record counts: (1, 2, 3) + (0, 1, 0) = (1, 3, 3). Adding both records would
    // give x = 2.
    ExpectVector(transformer.TransformPosition(gml::Point(1, 2, 3), 0), 1, 3, 3, 1);
    ExpectVector(transformer.TransformPosition(gml::Point(0, 0, 0), 1), 0, 0, 0, 1);
    // The sum (0, 0, 1) + (0, 2, 0) is returned as it is, without being scaled back to unit
    // length.
    ExpectVector(transformer.TransformVector(gml::Direction(0, 0, 1), 0), 0, 2, 1, 0);
    ExpectVector(transformer.GetBlendShapedTransformedNormal(gml::Direction(0, 0, 1), 0), 0, 2, 1,
                 0);
    // Vertex index -1 picks no deltas, and the incoming w of 7 is replaced by 1, since the result
    // is a point.
    ExpectVector(transformer.GetBlendShapedTransformedVertex(gml::Vector4f(1, 2, 3, 7), -1), 1, 2,
                 3, 1);

    TulSkinTransformer suppressed(skin.mesh, 0);
    // Suppression stops the position deltas only; the normal deltas still apply below.
    suppressed.SetSuppressPositionMorphing(true);
    ExpectVector(suppressed.TransformPosition(gml::Point(1, 2, 3), 0), 1, 2, 3, 1);
    ExpectVector(suppressed.TransformVector(gml::Direction(0, 0, 1), 0), 0, 2, 1, 0);
}

TEST(SkinTransformer, MorphTargetsPastTheFiftyWeightsHaveNone) {
    Skin skin = OneVertex();
    for (int t = 0; t < 51; ++t) {
        // Only target 50, the 51st, is given a weight of 1. If that weight were used, x would move
        // from 1 to 101.
        skin.morphs->AddTarget("t" + std::to_string(t), t < 50 ? 0.0f : 1.0f);
        skin.morphs->AddPositionDelta(t, 0, 100, 0, 0);
    }
    skin.Assemble();
    const TulSkinTransformer transformer(skin.mesh, Flags::kBlendShapedStreams);
    ExpectVector(transformer.TransformPosition(gml::Point(1, 2, 3), 0), 1, 2, 3, 1);
    EXPECT_EQ(transformer.GetSkinnedVerticesStream()[0], 1.0f);
}

TEST(SkinTransformer, InfluencesFollowTheFourWeightRules) {
    Skin skin;
    // Shifts by powers of ten let the resulting x show which bones took part and with what weight.
    const float t[5] = {1, 10, 100, 1000, 10000};
    for (float x : t)
        skin.bones->AddBone(fake::Translation(x, 0, 0));
    skin.geometry->positions.assign(3 * 4, 0.0f);
    // Vertex 0: four influences (0.5, 0.3, 0.1, 0.5), the last taken as 0.1.
    const float four[4] = {0.5f, 0.3f, 0.1f, 0.5f};
    for (int b = 0; b < 4; ++b)
        skin.bones->AddInfluence(b, 0, four[b]);
    // Vertex 1: five influences; vertex 2: none; vertex 3: (0.6, 0.3) on bones 1 and 3.
    for (int b = 0; b < 5; ++b)
        skin.bones->AddInfluence(b, 1, 0.2f);
    skin.bones->AddInfluence(1, 3, 0.6f);
    skin.bones->AddInfluence(3, 3, 0.3f);
    skin.Assemble();
    const TulSkinTransformer transformer(skin.mesh, Flags::kGPUSkinningStreams);
    // Vertex 0 gets 0.5 + 3 + 10 + 100 = 113.5; taking its stored last weight of 0.5 would give
    // 513.5. Vertices 1 and 2 fall back to bone 0 with weight 1, hence x = 1. Vertex 3 gets 6 +
    // 300 = 306.
    const float expectedX[4] = {0.5f * 1 + 0.3f * 10 + 0.1f * 100 + 0.1f * 1000, 1, 1,
                                0.6f * 10 + 0.3f * 1000};
    for (int v = 0; v < 4; ++v)
        EXPECT_NEAR(transformer.TransformPosition(gml::Point(0, 0, 0), v).x(), expectedX[v], 1e-3f)
            << v;
    // The vertex 3 weights are not renormalised: 0.9 of the origin stays behind... in y too.
    EXPECT_NEAR(transformer.TransformPosition(gml::Point(0, 1, 0), 3).y(), 0.9f, 1e-6f);

    // Each vertex has four float weights and four one-byte bone indices. They must already contain
    // the derived last weight and the fallback to bone 0, because a shader reading them sees
    // nothing else.
    const float* w = transformer.GetBoneWeightsStream();
    const uint8_t* idx = transformer.GetBoneIndicesStream();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(idx, nullptr);
    // Unused places hold weight 0 and index 0, so summing all four places without a count gives
    // the right result.
    const float expectedWeights[4][4] = {
        {0.5f, 0.3f, 0.1f, 0.1f}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0.6f, 0.3f, 0, 0}};
    const uint8_t expectedIndices[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 3, 0, 0}};
    for (int v = 0; v < 4; ++v) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(w[4 * v + k], expectedWeights[v][k], 1e-6f) << v << "," << k;
            EXPECT_EQ(idx[4 * v + k], expectedIndices[v][k]) << v << "," << k;
        }
    }
}

TEST(SkinTransformer, EqualQuarterWeightsStayQuarters) {
    Skin skin;
    skin.geometry->positions = {0, 0, 0};
    // The fourth weight is derived as 1 - (0.25 + 0.25 + 0.25) and has to come out as 0.25 again.
    for (int b = 0; b < 4; ++b) {
        skin.bones->AddBone(gml::Matrix4f::Identity());
        skin.bones->AddInfluence(b, 0, 0.25f);
    }
    skin.Assemble();
    const TulSkinTransformer transformer(skin.mesh, Flags::kGPUSkinningStreams);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(transformer.GetBoneWeightsStream()[k], 0.25f);
}

TEST(SkinTransformer, GPURowsAndWeightsReproduceTheCPUPositions) {
    const int n = 2000;
    const Skin skin = RandomSkin(n, 13);
    const TulSkinTransformer transformer(skin.mesh,
                                         Flags::kBoneSkinnedStreams | Flags::kGPUSkinningStreams);
    // 2 for the bone-skinned streams plus 4 for the GPU streams. Without the blend-shaped flag the
    // vertex stream starts from the undeformed positions, so the sum below can use the geometry's
    // own array.
    ASSERT_EQ(transformer.StreamFlags(), 6);
    KivBoneMatricesGPUStream gpu;
    transformer.GetBonesUniformGPUDataStream(gpu);
    ASSERT_EQ(gpu.boneCount, 6);
    // Three rows are enough: the bones are affine, so the fourth row is (0, 0, 0, 1) for each of
    // them.
    const float* rows[3] = {gpu.firstRows, gpu.secondRows, gpu.thirdRows};
    for (int v = 0; v < n; v += 3) {
        const float* p = &skin.geometry->positions[3 * static_cast<std::size_t>(v)];
        double sum[3] = {};
        for (int k = 0; k < 4; ++k) {
            const int b = transformer.GetBoneIndicesStream()[4 * v + k];
            const float w = transformer.GetBoneWeightsStream()[4 * v + k];
            for (int r = 0; r < 3; ++r) {
                const float* row = rows[r] + 4 * b;
                // The fourth element of a row is the translation, added in full because a position
                // has w = 1. Each bone takes four floats in each row array, hence the offset 4 *
                // b.
                sum[r] += w * (row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3]);
            }
        }
        for (int r = 0; r < 3; ++r) {
            const float cpu = transformer.GetSkinnedVerticesStream()[3 * v + r];
            EXPECT_NEAR(sum[r], cpu, 1e-4 * (1 + std::abs(cpu))) << v;
        }
    }
}

TEST(SkinTransformer, BoneQuaternionsAreUnitRotations) {
    const float half = std::sqrt(0.5f);
    // A turn by angle a about a unit axis has the quaternion (axis * sin(a/2), cos(a/2)), so a
    // quarter turn has sqrt(0.5) in both places. The half turn expects x = -1, which is the same
    // rotation as +1, so this case also fixes the sign. The scale of 2 in the last case must not
    // show in the quaternion.
    const struct {
        const char* what;
        gml::Matrix4f matrix;
        gml::Vector4f quaternion;
    } cases[] = {
        {"identity", gml::Matrix4f::Identity(), gml::Vector4f(0, 0, 0, 1)},
        {"half turn about x", BoneMatrix(gml::Direction(1, 0, 0), float(M_PI), 1, {}),
         gml::Vector4f(-1, 0, 0, 0)},
        {"quarter turn about z", BoneMatrix(gml::Direction(0, 0, 1), float(M_PI / 2), 1, {}),
         gml::Vector4f(0, 0, half, half)},
        {"scaled quarter turn about y",
         BoneMatrix(gml::Direction(0, 1, 0), float(-M_PI / 2), 2, gml::Direction(1, 2, 3)),
         gml::Vector4f(0, -half, 0, half)},
    };
    for (const auto& c : cases) {
        Skin skin;
        skin.geometry->positions = {0, 0, 0};
        skin.bones->AddBone(c.matrix);
        skin.Assemble();
        const TulSkinTransformer transformer(skin.mesh, 0);
        KivBoneMatricesGPUStream gpu;
        transformer.GetBonesUniformGPUDataStream(gpu);
        ASSERT_EQ(gpu.boneCount, 1) << c.what;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(gpu.quaternions[k], c.quaternion[k], 1e-5f) << c.what << " lane " << k;
            // The rows, unlike the quaternion, keep the scale and translation and must match the
            // matrix exactly.
            EXPECT_EQ(gpu.firstRows[k], c.matrix(0, k)) << c.what;
            EXPECT_EQ(gpu.secondRows[k], c.matrix(1, k)) << c.what;
            EXPECT_EQ(gpu.thirdRows[k], c.matrix(2, k)) << c.what;
        }
        EXPECT_EQ(gpu.firstRows[4], 0.0f);  // entries past the bone count are cleared
    }
}

TEST(SkinTransformer, DirectionsTurnWithTheBoneButDoNotMove) {
    Skin skin;
    skin.geometry->positions = {0, 0, 0};
    skin.bones->AddBone(
        BoneMatrix(gml::Direction(1, 0, 0), float(M_PI / 2), 1, gml::Direction(5, 6, 7)));
    skin.bones->AddInfluence(0, 0, 1.0f);
    skin.Assemble();
    const TulSkinTransformer transformer(skin.mesh, 0);
    // The bone turns z into -y, so the direction becomes (0, -1, 0) and the translation is left
    // out. The same coordinates taken as a point give (0, -1, 0) + (5, 6, 7) = (5, 5, 7).
    ExpectVector(transformer.TransformVector(gml::Direction(0, 0, 1), 0), 0, -1, 0, 0);
    ExpectVector(transformer.TransformPosition(gml::Point(0, 0, 1), 0), 5, 5, 7, 1);
}

TEST(SkinTransformer, MeshesWithoutUsableBonesStayInactive) {
    Skin morphsOnly = OneVertex();
    const int t = morphsOnly.morphs->AddTarget("target", 1.0f);
    morphsOnly.morphs->AddPositionDelta(t, 0, 1, 1, 1);
    morphsOnly.Assemble(false, true);
    const TulSkinTransformer noBones(morphsOnly.mesh, 3);
    EXPECT_FALSE(noBones.TransformerActive());
    // An inactive transformer does not blend either: the target has weight 1 and a delta of (1, 1,
    // 1), yet the point comes back as it was.
    ExpectVector(noBones.TransformPosition(gml::Point(1, 2, 3), 0), 1, 2, 3, 1);
    // 11 is 8 + 2 + 1. The 4, which reports changed morphs in WhatChangedNamesTheChangedSource, is
    // not set.
    EXPECT_EQ(noBones.WhatChanged(morphsOnly.mesh, 3), 11);
    EXPECT_EQ(noBones.GetSkinnedVerticesStream(), nullptr);

    // 65534 is the last bone count that gives an active transformer. With either count the GPU
    // stream may not claim more bones than its palette can hold.
    for (int count : {65534, 65535}) {
        Skin many = OneVertex();
        many.bones->reportedCount = count;
        many.Assemble();
        const TulSkinTransformer transformer(many.mesh, 0);
        EXPECT_EQ(transformer.TransformerActive(), count == 65534) << count;
        KivBoneMatricesGPUStream gpu;
        transformer.GetBonesUniformGPUDataStream(gpu);
        EXPECT_LE(gpu.boneCount, kTulGPUBonePaletteSize);
    }
}

TEST(SkinTransformer, SingularBonesAreRejected) {
    gml::Matrix4f tiny = gml::Matrix4f::Identity();
    for (int c = 0; c < 3; ++c)
        tiny.col[c] = tiny.col[c] * 1e-15f;  // 1/det is infinite, not NaN
    gml::Matrix4f huge = gml::Matrix4f::Identity();
    for (int c = 0; c < 3; ++c)
        huge.col[c] = huge.col[c] * 1e5f;  // 1/det = 1e-15, below the threshold
    for (const gml::Matrix4f& m : {gml::Matrix4f{}, tiny, huge}) {
        Skin skin = OneVertex();
        // The bad matrix becomes bone 1, behind the identity bone and with no influence on the
        // vertex. A singular bone that no vertex uses is thus enough to reject the mesh.
        skin.bones->AddBone(m);
        skin.Assemble();
        // Caught by hand because EXPECT_THROW would check only the type of the exception, not the
        // error code.
        try {
            TulSkinTransformer transformer(skin.mesh, 0);
            ADD_FAILURE() << "a singular bone was accepted";
        } catch (int code) {
            EXPECT_EQ(code, TulSkinTransformer::kErrorBadMesh);
        }
    }
}

TEST(SkinTransformer, AbsentMeshesAndGeometriesThrow) {
    auto expectThrow = [](const boost::shared_ptr<TulITransformedMeshDataSource>& mesh) {
        try {
            TulSkinTransformer transformer(mesh, 0);
            ADD_FAILURE() << "built without a mesh";
        } catch (int code) {
            EXPECT_EQ(code, -1);
        }
    };
    expectThrow(nullptr);
    // This mesh exists but was given no geometry, and must fail with the same code as a null
    // pointer.
    expectThrow(boost::make_shared<TulITransformedMeshDataSource>());
}

TEST(SkinTransformer, OneBadBoneWeightLeavesEveryVertexUnskinned) {
    // With two vertices the valid indices are 0 and 1, so -1 and 2 lie just outside at either end.
    for (int bad : {-1, 2}) {
        Skin skin;
        skin.geometry->positions = {0, 0, 0, 1, 1, 1};
        skin.bones->AddBone(fake::Translation(5, 0, 0));
        skin.bones->AddInfluence(0, 0, 1.0f);
        skin.bones->AddInfluence(0, bad, 1.0f);
        skin.Assemble();
        const TulSkinTransformer transformer(skin.mesh, Flags::kGPUSkinningStreams);
        ASSERT_TRUE(transformer.TransformerActive());
        // Vertex 0 also has a valid weight that would take it to x = 5. It stays at 0, because one
        // bad record discards the whole influence table and not just itself.
        ExpectVector(transformer.TransformPosition(gml::Point(0, 0, 0), 0), 0, 0, 0, 1);
        // Having no influence is not the same as having no table: otherwise this vertex would
        // follow bone 0 to (6, 1, 1).
        ExpectVector(transformer.TransformPosition(gml::Point(1, 1, 1), 1), 1, 1, 1, 1);
        EXPECT_EQ(transformer.GetBoneIndicesStream()[0], 0);  // the GPU side reads no table
    }
}

TEST(SkinTransformer, WhatChangedNamesTheChangedSource) {
    Skin skin = OneVertex();
    skin.morphs->AddTarget("target", 1.0f);
    skin.geometry->SetHashText("g1");
    skin.bones->SetHashText("b1");
    skin.morphs->SetHashText("m1");
    skin.Assemble();
    const TulSkinTransformer transformer(skin.mesh, Flags::kBoneSkinnedStreams);
    EXPECT_EQ(transformer.GeometryHash(), "g1");
    // The result is a set of bits: 2 for changed bones or geometry, 4 for changed morphs, and 8
    // when streams are requested that the transformer lacks. Here it was built with flag 2, so
    // asking for 6 gives 8.
    EXPECT_EQ(transformer.WhatChanged(skin.mesh, 2), 0);
    EXPECT_EQ(transformer.WhatChanged(skin.mesh, 6), 8);

    skin.morphs->SetHashText("m2");
    EXPECT_EQ(transformer.WhatChanged(skin.mesh, 2), 4);
    // Each hash is put back before the next one changes, so that every result stems from one
    // source alone.
    skin.morphs->SetHashText("m1");
    skin.bones->SetHashText("b2");
    EXPECT_EQ(transformer.WhatChanged(skin.mesh, 2), 2);
    skin.bones->SetHashText("b1");
    skin.geometry->SetHashText("g2");
    EXPECT_EQ(transformer.WhatChanged(skin.mesh, 2), 2);
    skin.geometry->SetHashText("g1");

    // A source that has gone missing counts as changed, with the same bit as a new hash.
    const auto withoutMorphs = fake::MakeMesh(skin.geometry, skin.bones);
    EXPECT_EQ(transformer.WhatChanged(withoutMorphs, 2), 4);
    const auto withoutBones = fake::MakeMesh(skin.geometry, nullptr, skin.morphs);
    EXPECT_EQ(transformer.WhatChanged(withoutBones, 2), 2);
    // A mesh without geometry yields 0 even though the flags 6 would otherwise add 8.
    EXPECT_EQ(transformer.WhatChanged(boost::make_shared<TulITransformedMeshDataSource>(), 6), 0);
}

TEST(SkinTransformer, ExpiredMeshAnswersNeutrally) {
    Skin skin = OneVertex();
    skin.bones->AddInfluence(0, 0, 1.0f);
    skin.Assemble();
    const TulSkinTransformer transformer(skin.mesh, 0);
    // Shares the geometry and bones but is a separate mesh, so it does not keep the first one
    // alive.
    const auto other = fake::MakeMesh(skin.geometry, skin.bones);
    // Drops the last reference to the mesh the transformer was built from. From here on it answers
    // with fixed values, (0, 0, 0, 1) for points and directions alike.
    skin.mesh.reset();
    ExpectVector(transformer.TransformPosition(gml::Point(1, 2, 3), 0), 0, 0, 0, 1, 0);
    ExpectVector(transformer.TransformVector(gml::Direction(1, 2, 3), 0), 0, 0, 0, 1, 0);
    EXPECT_EQ(transformer.WhatChanged(other, 0), 0);
    ExpectVector(transformer.GetSkinnedFaceNormal(0), 0, 0, 1, 0, 0);
}

TEST(SkinTransformer, UpdateBoneMatricesFollowsANewPose) {
    Skin skin = OneVertex();
    skin.bones->AddInfluence(0, 0, 1.0f);
    skin.Assemble();
    TulSkinTransformer transformer(skin.mesh, Flags::kGPUSkinningStreams);
    skin.bones->matrices[0] = fake::Translation(0, 0, 10);
    // The transformer works from the matrices it read when it was built, so a new pose has no
    // effect until UpdateBoneMatrices is called.
    ExpectVector(transformer.TransformPosition(gml::Point(1, 2, 3), 0), 1, 2, 3, 1);
    transformer.UpdateBoneMatrices();
    ExpectVector(transformer.TransformPosition(gml::Point(1, 2, 3), 0), 1, 2, 13, 1);
    KivBoneMatricesGPUStream gpu;
    transformer.GetBonesUniformGPUDataStream(gpu);
    // Element 3 of the third row is the z translation of bone 0.
    EXPECT_EQ(gpu.thirdRows[3], 10.0f);

    // A skeleton that grew since construction refreshes only the bones it was built with.
    skin.bones->reportedCount = 300;
    transformer.UpdateBoneMatrices();
    transformer.GetBonesUniformGPUDataStream(gpu);
    EXPECT_EQ(gpu.boneCount, 1);

    skin.bones->matrices[0] = gml::Matrix4f{};
    skin.bones->reportedCount = -1;
    EXPECT_THROW(transformer.UpdateBoneMatrices(), int);
}

TEST(SkinTransformer, FailedGPUStreamsLeaveTheCPUStreams) {
    const int n = 1001;
    const Skin skin = RandomSkin(n, 17);
    // Four float weights for 1001 vertices take 16016 bytes. The CPU streams need 12 * 1001 =
    // 12012 bytes each and are therefore still allocated.
    const ScopedRefusedSize refuse(16 * n);  // the bone-weight stream
    const TulSkinTransformer transformer(skin.mesh, 7);
    // All three kinds of stream are requested with 7, and losing the GPU part leaves 1 + 2 = 3.
    // The constructor does not throw; callers find out from the flags.
    EXPECT_EQ(transformer.StreamFlags(), 3);
    EXPECT_TRUE(transformer.GeometryStreamsPrecomputed());
    EXPECT_FALSE(transformer.GPUStreamsPrecomputed());
    EXPECT_NE(transformer.GetSkinnedVerticesStream(), nullptr);
    // The indices are gone as well, although only the weights were refused: the two GPU streams
    // are present together or not at all.
    EXPECT_EQ(transformer.GetBoneIndicesStream(), nullptr);
    EXPECT_EQ(transformer.GetBoneWeightsStream(), nullptr);
    // The missing GPU streams show up as 8 when the same flags are asked for again.
    EXPECT_EQ(transformer.WhatChanged(skin.mesh, 7), 8);
}

TEST(SkinTransformer, FailedCPUStreamsLeaveTheQueriesWhole) {
    const int n = 1001;
    const Skin skin = RandomSkin(n, 19);
    // Three floats for each of 1001 vertices, 12012 bytes.
    const ScopedRefusedSize refuse(12 * n);  // every CPU stream
    const TulSkinTransformer transformer(skin.mesh, 3);
    EXPECT_EQ(transformer.StreamFlags(), 0);
    EXPECT_EQ(transformer.GetSkinnedVerticesStream(), nullptr);
    const reference::Skinned expected =
        reference::Skin(*skin.geometry, skin.bones.get(), skin.morphs.get(), true, true);
    const auto& g = *skin.geometry;
    // Per-vertex queries work without the streams and must still apply both blend shapes and
    // bones, as the reference does here.
    const gml::Vector4f p = transformer.TransformPosition(
        gml::Point(g.positions[0], g.positions[1], g.positions[2]), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], expected.positions[0][k],
                    1e-4 * (1 + std::abs(expected.positions[0][k])));
}

TEST(SkinTransformer, MissingAttributeArraysSkinAsZeros) {
    Skin skin;
    skin.geometry->positions = {1, 0, 0};
    skin.bones->AddBone(fake::Translation(0, 3, 0));
    skin.bones->AddInfluence(0, 0, 1.0f);
    skin.Assemble();
    // Only positions are present. The other three streams must still exist, filled with zeros, so
    // that readers need no special case.
    const TulSkinTransformer transformer(skin.mesh, 3);
    ASSERT_EQ(transformer.StreamFlags(), 3);
    for (const float* stream :
         {transformer.GetSkinnedNormalsStream(), transformer.GetSkinnedTangentsStream(),
          transformer.GetSkinnedBinormalsStream()}) {
        // Y staying 0 also shows that the bone's translation of 3 does not reach normals and
        // tangent frames, whereas the position below takes it.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(stream[k], 0.0f);
    }
    EXPECT_EQ(transformer.GetSkinnedVerticesStream()[1], 3.0f);
}

}  // namespace
