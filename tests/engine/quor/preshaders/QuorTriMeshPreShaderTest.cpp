/*
 * Checks the triangle-mesh pre-shaders, which turn a face number and barycentric weights into a
 * filled surface record, and the choice of the family member that does it. MeshData and Realised
 * build a mesh with chosen streams under a skewed placement, and Reference works out the same hit
 * in double from the source arrays. The record starts out full of sentinel values, so fields left
 * untouched can be told from fields written. Flat serves the small cases whose answers can be
 * worked out by hand. The class in use is recognised by its run-time type, which KeyOf maps back
 * to an attribute mask.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/preshaders/QuorTriMeshPreShader.h"
#include "engine/quor/src/preshaders/QuorTriMeshPreShaderMaker.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorGlobalLogCapture.h"

namespace {

using namespace Quor;

// The key of the fallback class, expected where no specialised member fits the shader and the mesh
// together.
constexpr uint32_t kGeneral = kGeneralTriMeshPreShaderKey;

// Carries nothing but the attribute mask it reports, which is all that the choice of a pre-shader
// needs from it; its shade() returns an empty result.
class MaskShader final : public Shader {
  public:
    explicit MaskShader(uint32_t mask) : mnMask(mask) {}
    ColorPCA shade(const RayQueryContext&, const SurfaceContext&, RenderContext&) const override {
        return {};
    }
    uint32_t getRequiredVertexAttributes() const override { return mnMask; }

  private:
    uint32_t mnMask;
};

// Four corners, two faces, every attribute with its own irregular values. Directions are not
// unit length, so the pre-shader's normalisation shows; the colour's alpha is 0.5.
struct MeshData {
    std::vector<float> position{0.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0.0f,
                                0.1f, 1.0f, 0.3f, 1.2f, 1.1f, -0.4f};
    std::vector<float> normal{0.1f,  0.2f, 1.0f, 0.0f, 0.3f,  0.9f,
                              -0.2f, 0.1f, 1.3f, 0.3f, -0.1f, 0.8f};
    std::vector<float> tangent{1.0f, 0.0f,  0.1f,  0.9f, 0.1f, 0.0f,
                               1.4f, -0.2f, 0.05f, 0.8f, 0.3f, -0.1f};
    std::vector<float> binormal{0.0f,   1.0f, 0.1f, 0.1f, 0.9f, 0.0f,
                                -0.05f, 1.6f, 0.2f, 0.0f, 0.8f, 0.3f};
    std::vector<float> color{0.9f, 0.1f, 0.2f, 0.5f, 0.3f, 0.6f, 0.9f, 0.5f,
                             0.5f, 0.5f, 0.1f, 0.5f, 0.2f, 0.8f, 0.4f, 0.5f};
    std::vector<float> aux{1.0f,  2.0f,  3.0f,  4.0f, -1.0f, 0.5f, 0.0f, 2.0f,
                           0.25f, 0.75f, -3.0f, 1.0f, 5.0f,  6.0f, 7.0f, 8.0f};
    std::vector<float> uv[4];
    // The faces share the edge between vertices 1 and 2 but begin at different vertices, so a
    // mix-up of corners or faces changes the result.
    std::vector<uint32_t> indices{0, 1, 2, 1, 3, 2};

    MeshData() {
        // Each set scales and shifts the positions differently, so reading the wrong set shows.
        // Vertex 1 in set 1 gets u = 1.0 · 2 + 0.1 = 2.1 and v = 0.2 · 1.5 - 0.2 = 0.1.
        for (int k = 0; k < 4; ++k)
            for (int v = 0; v < 4; ++v) {
                uv[k].push_back(position[3 * v] * (k + 1) + 0.1f * k);
                uv[k].push_back(position[3 * v + 1] * (0.5f + k) - 0.2f * k);
            }
    }

    // A mesh with the streams of mask (bits 0 to 9).
    Ref<TriangleMesh> make(uint32_t mask, bool colorFlag) {
        // The streams are given as pointers into this object's vectors. The fixture owns the
        // MeshData, so it outlives the meshes that a test body makes from it.
        Ref<TriangleMesh> mesh(new TriangleMesh);
        mesh->setSize(4, 2);
        mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices.data(), 0);
        // Sets a stream just when its bit is in the mask; the bit itself doubles as the
        // attribute's enumerator.
        const auto stream = [&](uint32_t bit, int components, std::vector<float>& data) {
            if (mask & bit)
                mesh->setVertexStream(static_cast<eVertexAttribMask>(bit), components, FLOAT,
                                      data.data(), 0);
        };
        stream(eVertexPosition, 3, position);
        stream(eVertexNormal, 3, normal);
        stream(eVertexTangent, 3, tangent);
        stream(eVertexBinormal, 3, binormal);
        stream(eVertexColor0, 4, color);
        stream(eVertexColor1, 4, aux);
        // Texture sets 0 to 3 are bits 64, 128, 256 and 512.
        for (int k = 0; k < 4; ++k)
            stream(64u << k, 2, uv[k]);
        // The flag is passed separately from the mask, so a mesh can hold colours it does not
        // announce, or announce colours it does not hold.
        mesh->setVertexColorPresenceFlag(colorFlag);
        return mesh;
    }
};

// A rotation by 0.9 about Z with scales 2, 0.5 and 1.5, a shear and a translation. The unequal
// scales make the inverse transpose differ from the matrix itself, so a direction transformed with
// the wrong one is noticed. The determinant is 2 · 0.5 · 1.5 = 1.5, positive, so the placement
// does not mirror the winding.
gml::Matrix4d Placement() {
    const double c = std::cos(0.9), s = std::sin(0.9);
    gml::Matrix4d m = gml::Matrix4d::Identity();
    m(0, 0) = 2.0 * c, m(0, 1) = -0.5 * s, m(0, 3) = 3.0;
    m(1, 0) = 2.0 * s, m(1, 1) = 0.5 * c, m(1, 3) = -1.0;
    m(2, 2) = 1.5, m(2, 3) = 0.25;
    m(0, 2) = 0.3;  // a shear, so normals differ from transformed tangents
    return m;
}

// Reads three floats for vertex v; w is 1 for points, which the translation moves, and 0 for
// directions.
gml::Vector4d Lane3(const std::vector<float>& data, uint32_t v, double w) {
    return gml::Vector4d(data[3 * v], data[3 * v + 1], data[3 * v + 2], w);
}
gml::Vector4d Lane4(const std::vector<float>& data, uint32_t v) {
    return gml::Vector4d(data[4 * v], data[4 * v + 1], data[4 * v + 2], data[4 * v + 3]);
}
// Needs a vector of non-zero length, which the data used with Reference provides.
gml::Vector4d Unit(const gml::Vector4d& v) {
    return v / std::sqrt(gml::Dot4(v, v));
}

// What a pre-shader must write for a hit, worked out in double from the application's arrays.
struct Expected {
    gml::Vector4d position, faceNormal, normal, tangent, binormal, color, aux;
    gml::Vector4d texCoord[4];
    double texScale[4] = {};
};

// Positions are taken to world space per corner and then blended; directions are transformed per
// corner, blended and normalised once at the end. mask says which streams exist and so where a
// default applies, while colorUsed is separate because a colour stream counts only together with
// its flag.
Expected Reference(const MeshData& d, uint32_t mask, bool colorUsed, int face,
                   const double (&b)[3]) {
    const gml::Matrix4d M = Placement();
    // The inverse transpose is applied to tangents and binormals as well as to normals.
    const gml::Matrix4d R = gml::Transpose(gml::Inverse(M));
    const uint32_t* f = &d.indices[3 * face];
    // Takes a function from vertex index to value and weights its results at the three corners, so
    // one helper serves points, directions, colours and coordinates.
    const auto blend = [&](auto corner) {
        return corner(f[0]) * b[0] + corner(f[1]) * b[1] + corner(f[2]) * b[2];
    };
    const auto world = [&](uint32_t v) { return M * Lane3(d.position, v, 1.0); };
    const auto direction = [&](const std::vector<float>& data) {
        // The returned lambda outlives this call, so it holds the array's address by value. R may
        // be held by reference, since it lives until Reference returns.
        return [&, data_ = &data](uint32_t v) {
            gml::Vector4d r = R * Lane3(*data_, v, 0.0);
            // The last row of the inverse transpose carries the translation, which would leave a
            // meaningless fourth lane in a direction.
            r[3] = 0.0;
            return r;
        };
    };
    Expected e;
    e.position = blend(world);
    e.position[3] = 1.0;
    // The first edge in world space, used for the face normal here and as the length that the
    // texture scales are divided by.
    const gml::Vector4d e1 = world(f[1]) - world(f[0]);
    e.faceNormal = Unit(gml::Cross(e1, world(f[2]) - world(f[0])));
    e.normal = e.faceNormal;
    if (mask & eVertexNormal) {
        // The corner normals are not normalised before blending, so a longer one pulls the result
        // further towards itself.
        e.normal = Unit(blend(direction(d.normal)));
        // The face normal is turned to the side of the interpolated normal. Without a normal
        // stream it keeps the side given by the vertex order.
        if (gml::Dot4(e.normal, e.faceNormal) < 0.0) e.faceNormal = -e.faceNormal;
    }
    if (mask & eVertexTangent) {
        e.tangent = Unit(blend(direction(d.tangent)));
    } else {
        const gml::Vector4d n = e.normal;
        e.tangent = Unit(gml::Vector4d(0.0, -n[2], n[1], 0.0));  // X × n
    }
    // The default is a constant, not a vector derived from the normal and tangent.
    e.binormal = (mask & eVertexBinormal) ? Unit(blend(direction(d.binormal)))
                                          : gml::Vector4d(0.0, 0.0, 1.0, 0.0);
    e.color = gml::Vector4d(1.0, 1.0, 0.0, 1.0);
    if (colorUsed) {
        e.color = blend([&](uint32_t v) { return Lane4(d.color, v); });
        // The stored alpha of 0.5 is not passed on: the expected fourth lane is 1.
        e.color[3] = 1.0;
    }
    e.aux = blend([&](uint32_t v) { return Lane4(d.aux, v); });
    for (int k = 0; k < 4; ++k) {
        const auto uv = [&](uint32_t v) {
            return gml::Vector4d(d.uv[k][2 * v], d.uv[k][2 * v + 1], 0.0, 1.0);
        };
        e.texCoord[k] = blend(uv);
        const gml::Vector4d du = uv(f[1]) - uv(f[0]);
        // Texture distance over world distance along the first edge, so the placement's scale
        // enters through e1.
        e.texScale[k] = std::sqrt(du[0] * du[0] + du[1] * du[1]) / std::sqrt(gml::Dot4(e1, e1));
    }
    return e;
}

void ExpectNear(const float4& got, const gml::Vector4d& want, const std::string& what) {
    // The tolerance is absolute near zero and grows with the value: about 2e-5 for 0 and 8e-5 for
    // 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 2e-5 * (1.0 + std::abs(want[i]))) << what << " lane " << i;
}

// A fresh surface record whose every float is a value no pre-shader writes.
SurfaceContext Sentinel() {
    // Pointers and the primitive index get values of their own, null and -1, so that a hit on face
    // 0 can be told from an index that was not written.
    SurfaceContext s;
    const float4 mark = float4::Splat(-77.0f);
    s.mBarycentric = s.mPosition = s.mNormal = s.mFaceNormal = s.mTangent = s.mBinormal = mark;
    s.mColor = s.mAuxAttrib = mark;
    for (int k = 0; k < kSurfaceTexCoordSets; ++k) {
        s.mTexCoord[k] = mark;
        s.mTexCoordScale[k] = -77.0f;
    }
    s.mPrimitiveIndex = -1;
    s.mpGeometry = nullptr;
    s.mpLightCollection = s.mpVirtualLightCollection = nullptr;
    return s;
}

// Compares the run-time type with the class of each key in the table. The fold over || stops at
// the first match, where the comma expression stores the key and yields true; with no match the
// key stays 0.
template <std::size_t... I>
uint32_t KeyOfType(const std::type_info& type, std::index_sequence<I...>) {
    uint32_t key = 0;
    ((type == typeid(TriMeshPreShader<kTriMeshPreShaderKeys[I]>)
          ? (key = kTriMeshPreShaderKeys[I], true)
          : false) ||
     ...);
    return key;
}

// The class key of the family member, 0 for a pre-shader of another class.
uint32_t KeyOf(const PreShader* preShader) {
    // Dereferencing gives the dynamic type of the object, not PreShader, so the pointer must not
    // be null; callers assert that first.
    return KeyOfType(typeid(*preShader),
                     std::make_index_sequence<std::size(kTriMeshPreShaderKeys)>{});
}

// One instance of a mesh under the placement, shaded by a shader of the given mask, with a
// light collection of its own, realised through the registered pre-shader family.
struct Realised {
    // These references keep the mesh, shader, lights and instance alive alongside the geometry, so
    // the tests can compare their addresses with those the pre-shader reports.
    Ref<TriangleMesh> mesh;
    Ref<MaskShader> shader;
    Ref<LightCollection> lights{new LightCollection};
    Ref<GeometryInst> instance{new GeometryInst};
    Ref<TransformedGeometry> geometry;

    Realised(MeshData& data, uint32_t meshMask, bool colorFlag, uint32_t shaderMask)
        : mesh(data.make(meshMask, colorFlag)), shader(new MaskShader(shaderMask)) {
        // The instance must be complete before the geometry is created from it in the last step,
        // since that is where the pre-shader is chosen.
        instance->setGeometry(mesh);
        instance->setShader(shader);
        instance->setLightCollection(lights);
        // The renderer gets the matrix in float while Reference uses it in double, one source of
        // the small differences that ExpectNear allows.
        geometry = instance->createTransformedGeomety(gml::Convert<float>(Placement()));
    }
    // Yields null if the instance produced another kind of geometry; preShader() then gives null
    // too, and the tests stop at their ASSERT_NE.
    TransformedTriMesh* triMesh() const {
        return dynamic_cast<TransformedTriMesh*>(geometry.get());
    }
    PreShader* preShader() const { return triMesh() ? triMesh()->getPreShader() : nullptr; }
};

// Each test gets a new fixture, so its logs start empty and its mesh arrays are unchanged by other
// tests.
struct QuorTriMeshPreShader : ::testing::Test {
    quor_test::LogCapture quorlog;
    quor_test::GlobalLogCapture log;
    MeshData data;
};

TEST_F(QuorTriMeshPreShader, InterpolatesEveryAttributeOfItsMaskUnderAPlacement) {
    constexpr uint32_t kAll = 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 256 | 512;
    struct Case {
        uint32_t meshMask;
        bool colorFlag;
        uint32_t key;
    };
    // Masks are sums of the attribute bits: 67 is position, normal and set 0, and 95 adds tangent,
    // binormal and colour. The last two rows have no member of their own: one includes the
    // auxiliary attribute, the other has colour without tangent and binormal.
    const Case cases[] = {
        {1, false, 1},
        {3, false, 3},
        {7, false, 7},
        {15, false, 15},
        {31, true, 31},
        {67, false, 67},
        {71, false, 71},
        {79, false, 79},
        {95, true, 95},
        {195, false, 195},
        {223, true, 223},
        {451, false, 451},
        {479, true, 479},
        {963, false, 963},
        {991, true, 991},
        {kAll, true, kGeneral},
        {1 | 2 | 16 | 64, true, kGeneral},
    };
    const double b[3] = {0.2, 0.5, 0.3};
    // The fourth lane is 9 to show that it takes no part in the blending, yet is passed on
    // unchanged in mBarycentric.
    const float4 barycentric(0.2f, 0.5f, 0.3f, 9.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE("mesh mask " + std::to_string(c.meshMask));
        // With a shader mask of 0 the shader asks for nothing, so the mesh's own streams decide
        // the key.
        Realised r(data, c.meshMask, c.colorFlag, 0);
        ASSERT_NE(r.preShader(), nullptr);
        EXPECT_EQ(KeyOf(r.preShader()), c.key);
        for (int face = 0; face < 2; ++face) {
            const Expected e = Reference(data, c.meshMask, c.colorFlag, face, b);
            SurfaceContext s = Sentinel();
            r.preShader()->preShade(face, barycentric, float4{}, &s);
            EXPECT_EQ(s.mBarycentric, barycentric);
            ExpectNear(s.mPosition, e.position, "position");
            ExpectNear(s.mFaceNormal, e.faceNormal, "face normal");
            ExpectNear(s.mNormal, e.normal, "normal");
            ExpectNear(s.mTangent, e.tangent, "tangent");
            ExpectNear(s.mBinormal, e.binormal, "binormal");
            ExpectNear(s.mColor, e.color, "colour");
            for (int k = 0; k < 4; ++k) {
                // Sets that the mesh lacks have no reference value to compare with.
                if ((c.meshMask & (64u << k)) == 0) continue;
                ExpectNear(s.mTexCoord[k], e.texCoord[k], "set " + std::to_string(k));
                EXPECT_NEAR(s.mTexCoordScale[k], e.texScale[k], 2e-5 * (1 + e.texScale[k]));
            }
            // The general class clears the sets from the fourth on to zero, whereas the
            // specialised members leave the fields outside their mask as they were.
            if (c.key == kGeneral) {
                if (c.meshMask & eVertexColor1) ExpectNear(s.mAuxAttrib, e.aux, "aux");
                for (int k = 4; k < kSurfaceTexCoordSets; ++k)
                    EXPECT_EQ(s.mTexCoord[k], float4{});
            } else {
                EXPECT_EQ(s.mAuxAttrib, float4::Splat(-77.0f));
                // Bits 6 to 9 of the key hold its texture sets, and counting them gives the first
                // set it must not write. For 195, 195 >> 6 is 3, which has two bits, so the scales
                // from index 2 on keep the sentinel.
                for (int k = std::popcount((c.key >> 6) & 0xFu); k < kSurfaceTexCoordSets; ++k)
                    EXPECT_EQ(s.mTexCoordScale[k], -77.0f) << "set " << k;
            }
            EXPECT_EQ(s.mPrimitiveIndex, face);
            EXPECT_EQ(s.mpGeometry, r.geometry.get());
            EXPECT_EQ(s.mpLightCollection, r.lights.get());
            EXPECT_EQ(s.mpVirtualLightCollection, nullptr);
        }
    }
}

// The shader's needs, or the mesh's streams, or both, pick the member; a member never reads an
// attribute the records lack (colour aside, whose flag decides).
TEST_F(QuorTriMeshPreShader, ChoosesTheMemberForTheShaderAndTheMesh) {
    struct Case {
        uint32_t shaderMask, meshMask;
        uint32_t key;
    };
    // Rows give the shader's mask, the mesh's mask and the expected key. 94 is normal, tangent,
    // binormal, colour and set 0; it leaves out position, which is bit 1.
    const Case cases[] = {
        {94, 79, 95},               // the uber shader on a mesh without colours
        {94, 95, 95},               // ... and with them
        {0, 65, 1},                 // texture sets without a normal: no interpolation
        {0, 1 | 64 | 128, 1},       // the same with two sets
        {2, 195, 195},              // a normal-only shader on a mesh with two sets
        {0, 1 | 2 | 32, kGeneral},  // the auxiliary attribute
        {1024, 3, kGeneral},        // a texture set beyond the fourth
        {32, 3, kGeneral},
        {2, 1, 1},  // wants normals the mesh lacks
        {66, 65, 1},
        {70, 7, 7},          // wants a set the mesh lacks
        {94, 67, kGeneral},  // wants tangent and binormal the mesh lacks
    };
    for (const Case& c : cases) {
        // The colour flag is false throughout, so the rows that expect 95 show that the choice of
        // member does not depend on it.
        Realised r(data, c.meshMask, false, c.shaderMask);
        ASSERT_NE(r.preShader(), nullptr) << c.shaderMask << " on " << c.meshMask;
        EXPECT_EQ(KeyOf(r.preShader()), c.key) << c.shaderMask << " on " << c.meshMask;
        // The chosen pre-shader must refer to the very shader, mesh and geometry it was made for,
        // compared here by address.
        EXPECT_EQ(r.preShader()->getShader(), r.shader.get());
        EXPECT_EQ(r.preShader()->getMesh(), r.mesh.get());
        EXPECT_EQ(r.preShader()->getOwner(), r.geometry.get());
    }
}

// The uber shader's mask on a mesh without colours: default colour, and the texture set found
// in the slot after the binormal. The same mesh carrying a colour stream that its flag does not
// announce, and a flag without a stream, still find the set where the records hold it; so do
// meshes that lack attributes the shader asks for, which get their defaults.
TEST_F(QuorTriMeshPreShader, FindsTextureSetsWhereverTheColourSlotIs) {
    const double b[3] = {0.6, 0.1, 0.3};
    const float4 barycentric(0.6f, 0.1f, 0.3f, 0.0f);
    struct Case {
        uint32_t meshMask;
        bool flag;
    };
    // The last two lack the tangent and binormal the shader asks for.
    for (const Case c : {Case{79, false}, Case{95, false}, Case{79, true}, Case{95, true},
                         Case{67, false}, Case{83, true}}) {
        SCOPED_TRACE(std::to_string(c.meshMask) + (c.flag ? " flagged" : ""));
        // The shader mask stays at 94 while the mesh varies, so the same request meets records
        // with and without a colour slot.
        Realised r(data, c.meshMask, c.flag, 94);
        ASSERT_NE(r.preShader(), nullptr);
        // Both the stream and the flag are needed. Mask 95 without the flag and mask 79 with it
        // must give the default colour alike.
        const bool colorUsed = c.flag && (c.meshMask & eVertexColor0);
        const Expected e = Reference(data, c.meshMask, colorUsed, 1, b);
        SurfaceContext s = Sentinel();
        r.preShader()->preShade(1, barycentric, float4{}, &s);
        ExpectNear(s.mTexCoord[0], e.texCoord[0], "set 0");
        ExpectNear(s.mColor, e.color, "colour");
        ExpectNear(s.mBinormal, e.binormal, "binormal");
        ExpectNear(s.mTangent, e.tangent, "tangent");
        ExpectNear(s.mNormal, e.normal, "normal");
    }
}

// Hand-made cases in world space (identity placement).
struct Flat {
    // Fill the arrays first and then call realise(); an empty normal or uv array means that stream
    // is left out. Adding arrays later has no effect on the pre-shader already returned.
    std::vector<float> position;
    std::vector<float> normal;
    std::vector<float> uv;
    std::vector<uint32_t> indices{0, 1, 2};
    Ref<TriangleMesh> mesh{new TriangleMesh};
    Ref<MaskShader> shader{new MaskShader(0)};
    Ref<GeometryInst> instance{new GeometryInst};
    Ref<TransformedTriMesh> realised;

    PreShader* realise() {
        // The counts follow from the arrays: nine position floats make three vertices, and three
        // indices make one face.
        mesh->setSize(static_cast<int>(position.size() / 3), static_cast<int>(indices.size() / 3));
        mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices.data(), 0);
        mesh->setVertexStream(eVertexPosition, 3, FLOAT, position.data(), 0);
        if (!normal.empty()) mesh->setVertexStream(eVertexNormal, 3, FLOAT, normal.data(), 0);
        if (!uv.empty()) mesh->setVertexStream(eVertexUV0, 2, FLOAT, uv.data(), 0);
        // A null shader leaves the instance as it is, so a test can put a shader of another class
        // there beforehand.
        if (shader) instance->setShader(shader);
        // Held as a member because the returned pre-shader is obtained from it: the Flat must stay
        // in scope while the pointer is used.
        realised = Ref<TransformedTriMesh>(
            new TransformedTriMesh(mesh.get(), gml::Matrix4f::Identity(), instance.get()));
        return realised->getPreShader();
    }
};

TEST_F(QuorTriMeshPreShader, FaceNormalFollowsVertexOrderAndTurnsToTheVertexNormals) {
    // The vertex order alone gives (1,0,0) × (0,1,0) = (0,0,1), so the second round passes only if
    // the face normal is turned round.
    for (const float nz : {1.0f, -1.0f}) {
        Flat flat;
        flat.position = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        flat.normal = {0, 0, nz, 0, 0, nz, 0, 0, nz};
        PreShader* p = flat.realise();
        ASSERT_NE(p, nullptr);
        SurfaceContext s = Sentinel();
        p->preShade(0, float4(0.3f, 0.3f, 0.4f, 0.0f), float4{}, &s);
        ExpectNear(s.mFaceNormal, gml::Vector4d(0.0, 0.0, nz, 0.0), "face normal");
        ExpectNear(s.mNormal, gml::Vector4d(0.0, 0.0, nz, 0.0), "normal");
    }
}

TEST_F(QuorTriMeshPreShader, MakesTheTangentFromTheNormalWhenTheMeshHasNone) {
    struct Case {
        float4 normal, tangent;
    };
    // X × n is (0, -nz, ny): for n = (0,0,1) that is (0,-1,0). For n along X it is zero, and Y × n
    // gives (0, 0, -nx) instead.
    const Case cases[] = {
        {float4(0, 0, 1, 0), float4(0, -1, 0, 0)},
        {float4(0, 1, 0, 0), float4(0, 0, 1, 0)},
        {float4(1, 0, 0, 0), float4(0, 0, -1, 0)},  // X × n vanishes: Y × n
        {float4(-1, 0, 0, 0), float4(0, 0, 1, 0)},
    };
    for (const Case& c : cases) {
        for (const bool withUV : {false, true}) {  // members 3 and 67
            Flat flat;
            // The triangle lies in the XY plane whatever the vertex normals say, so the expected
            // tangents come from the interpolated normal and not from the geometry.
            flat.position = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            for (int v = 0; v < 3; ++v)
                flat.normal.insert(flat.normal.end(), {c.normal[0], c.normal[1], c.normal[2]});
            if (withUV) flat.uv = {0, 0, 1, 0, 0, 1};
            PreShader* p = flat.realise();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(KeyOf(p), withUV ? 67u : 3u);
            SurfaceContext s = Sentinel();
            p->preShade(0, float4(0.2f, 0.2f, 0.6f, 0.0f), float4{}, &s);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(s.mTangent[i], c.tangent[i], 1e-6) << i;
            EXPECT_EQ(s.mBinormal, float4(0.0f, 0.0f, 1.0f, 0.0f));
            EXPECT_EQ(s.mColor, float4(1.0f, 1.0f, 0.0f, 1.0f));
        }
    }
}

TEST_F(QuorTriMeshPreShader, TextureScaleIsUVDistancePerWorldDistanceAlongTheFirstEdge) {
    for (const float far : {0.0f, 5.0f}) {  // whatever vertex 2 holds
        Flat flat;
        // The first edge is 2 long in the world and 0.5 long in texture space, so the scale is 0.5
        // / 2 = 0.25 for both values of far.
        flat.position = {0, 0, 0, 2, 0, 0, 0, 1, 0};
        flat.normal = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        flat.uv = {0, 0, 0.5f, 0, far, far};
        PreShader* p = flat.realise();
        ASSERT_NE(p, nullptr);
        SurfaceContext s = Sentinel();
        p->preShade(0, float4(1.0f, 0.0f, 0.0f, 0.0f), float4{}, &s);
        EXPECT_NEAR(s.mTexCoordScale[0], 0.25f, 1e-6);
    }
}

// Weights are used as given: (0, 0, 1) reproduces vertex 2, and weights that do not sum to one
// still give a point (fourth lane 1).
TEST_F(QuorTriMeshPreShader, UsesTheWeightsAsGiven) {
    Flat flat;
    flat.position = {0, 0, 0, 1, 0, 0, 0.5f, 2, 1};
    // The third normal has length 5, so the result at vertex 2 is (0, 3, 4) / 5 = (0, 0.6, 0.8).
    flat.normal = {0, 0, 1, 0, 0, 1, 0, 3, 4};
    flat.uv = {0, 0, 1, 0, 0.25f, 0.75f};
    PreShader* p = flat.realise();
    ASSERT_NE(p, nullptr);
    SurfaceContext s = Sentinel();
    p->preShade(0, float4(0.0f, 0.0f, 1.0f, 0.0f), float4{}, &s);
    // Exact equality holds because weights of 0 and 1 multiply and add these values without
    // rounding.
    EXPECT_EQ(s.mPosition, float4(0.5f, 2.0f, 1.0f, 1.0f));
    ExpectNear(s.mNormal, gml::Vector4d(0.0, 0.6, 0.8, 0.0), "normal");
    EXPECT_EQ(s.mTexCoord[0], float4(0.25f, 0.75f, 0.0f, 1.0f));

    // The weights sum to 3: x is 0 + 1 + 0.5 = 1.5, not divided by the sum, while the fourth lane
    // is set to 1 instead of becoming 3.
    p->preShade(0, float4(1.0f, 1.0f, 1.0f, 0.0f), float4{}, &s);
    EXPECT_EQ(s.mPosition, float4(1.5f, 2.0f, 1.0f, 1.0f));
}

// A face whose corners coincide gives zero vectors and a zero scale, never a NaN. The mesh
// keeps one sound face, so that its records exist; the degenerate one is not kept as a
// triangle, but its face number still reaches the pre-shader.
TEST_F(QuorTriMeshPreShader, DegenerateFaceGivesFiniteValues) {
    Flat flat;
    flat.position = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Vertex 0 has a zero normal, so on the second face the interpolated normal has no length to
    // divide by, just like the edges.
    flat.normal = {0, 0, 0, 0, 0, 1, 0, 0, 1};
    flat.uv = {0, 0, 1, 0, 0, 1};
    flat.indices = {0, 1, 2, 0, 0, 0};
    PreShader* p = flat.realise();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(KeyOf(p), 67u);
    SurfaceContext s = Sentinel();
    p->preShade(1, float4(0.2f, 0.3f, 0.5f, 0.0f), float4{}, &s);
    for (const float4* v : {&s.mPosition, &s.mFaceNormal, &s.mNormal, &s.mTangent, &s.mTexCoord[0]})
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite((*v)[i])) << i;
    // Both the texture distance and the world distance of the first edge are zero here; the result
    // must be 0 and not the quotient 0 / 0.
    EXPECT_EQ(s.mTexCoordScale[0], 0.0f);
    EXPECT_EQ(s.mPrimitiveIndex, 1);
}

// Emits its texture coordinates, with the footprint it was asked for in the third lane.
class UVEmitter final : public Shader {
  public:
    ColorPCA shade(const RayQueryContext&, const SurfaceContext&, RenderContext&) const override {
        return {};
    }
    // 66 is normal and set 0. Together with the position that selects member 67 on the mesh used
    // below.
    uint32_t getRequiredVertexAttributes() const override { return 66; }
    // Passing the arguments through as a colour lets the test read back which coordinates and
    // footprint the pre-shader handed over.
    float4 getEmission(const float4& uv, float footprint, const SurfaceContext&,
                       RenderContext&) const override {
        return float4(uv[0], uv[1], footprint, 1.0f);
    }
};

TEST_F(QuorTriMeshPreShader, EmissionIsTheShadersAtTheFirstSetAndBlackWithoutAShader) {
    Flat flat;
    // With no shader of its own, realise() does not replace the emitter placed on the instance
    // below.
    flat.shader = Ref<MaskShader>();
    flat.position = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    flat.normal = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    flat.uv = {0.0f, 0.0f, 0.5f, 0.0f, 0.25f, 0.75f};
    Ref<UVEmitter> emitter(new UVEmitter);
    flat.instance->setShader(emitter);
    ASSERT_NE(flat.realise(), nullptr);
    RenderContext context;
    const float4 b(0.2f, 0.4f, 0.4f, 0.0f);
    const float4 emitted =
        flat.realised->getPreShader()->evaluateEmission(0, b, float4{}, context, 0.1f);
    // u = 0.4 · 0.5 + 0.4 · 0.25 = 0.3 and v = 0.4 · 0.75 = 0.3, followed by the footprint of 0.1
    // and an alpha of 1.
    ExpectNear(emitted, gml::Vector4d(0.3, 0.3, 0.1, 1.0), "emission");
    // This check has to come before the pre-shader without a shader is used, because that one logs
    // an assertion into the same capture.
    EXPECT_EQ(quorlog.text().find("FAILED"), std::string::npos) << quorlog.text();

    // Calls the maker directly to get a pre-shader with a null shader. The test owns the result
    // and deletes it at the end, unlike the one that the geometry holds.
    PreShader* orphan = MakeTriMeshPreShader(67, nullptr, flat.mesh.get(), flat.realised.get());
    ASSERT_NE(orphan, nullptr);
    // The black result has a fourth lane of 0 as well, and the missing shader is reported in the
    // log instead of being called.
    EXPECT_EQ(orphan->evaluateEmission(0, b, float4{}, context, 0.1f), float4{});
    EXPECT_NE(quorlog.text().find("[ false ]"), std::string::npos) << quorlog.text();
    EXPECT_NE(quorlog.text().find("Shader is missing (NULL)"), std::string::npos);
    delete orphan;
}

TEST_F(QuorTriMeshPreShader, FamilyIsRegisteredAndKeysFollowTheRecordLayout) {
    // The geometry reaches the family through this registered function, so the tests above depend
    // on it being the maker that they expect.
    EXPECT_EQ(GetTriMeshPreShaderMaker(), &MakeTriMeshPreShader);
    // The first argument is the key wanted, the second the mesh's mask. A missing colour is
    // tolerated and keeps 95, while a missing tangent and binormal force the general class in the
    // next check.
    EXPECT_EQ(TriMeshPreShaderKeyForMesh(95, 79), 95u);
    EXPECT_EQ(TriMeshPreShaderKeyForMesh(95, 67), kGeneral);
    EXPECT_EQ(TriMeshPreShaderKeyForMesh(kGeneral, 1), kGeneral);
    // A member may ignore streams it does not need: the mesh's texture set does not disturb a key
    // that covers position alone.
    EXPECT_EQ(TriMeshPreShaderKeyForMesh(1, 65), 1u);
    EXPECT_EQ(TriMeshPreShaderKeyForMesh(67, 67 | 128), 67u);  // set 1 lies beyond set 0
    EXPECT_EQ(TriMeshPreShaderKeyForMesh(67, 71), kGeneral);   // a tangent moves set 0
    EXPECT_EQ(TriMeshPreShaderKeyForMesh(79, 95 & ~16), 79u);
}

}  // namespace
