/*
 * Builds TransformedTriMesh objects from small meshes and checks their vertex records, triangles,
 * pre-shaders, tree and surface queries. Vertex and face arrays go into a TriangleMesh as streams,
 * and the constructor of TransformedTriMesh does the whole realisation, so most tests only build
 * and then inspect. A recording pre-shader is installed through a global maker, which must be in
 * place before a mesh is realised; its live count shows whether each pre-shader was released. Two
 * log captures let the tests look for the messages of rejected input. The last test repeats one
 * build while failing its allocations one after another.
 */
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/preshaders/QuorTriMeshPreShaderMaker.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformedgeometry/QuorTriangleSurfaceQueries.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorGlobalLogCapture.h"

namespace {

using namespace Quor;

class TestShader final : public Shader {
  public:
    explicit TestShader(uint32_t attributes = 0) : mnAttributes(attributes) {}
    uint32_t getRequiredVertexAttributes() const override { return mnAttributes; }
    ColorPCA shade(const RayQueryContext&, const SurfaceContext&, RenderContext&) const override {
        return {};
    }
    bool isLightSource() override { return mIsLightSource; }
    void setEmitting(bool emitting) {
        // The flag is sticky: switching on and off again before anyone asks still counts as a
        // change, while setting the same value again leaves the flag as it was.
        mIsLightSourceChanged = mIsLightSourceChanged || emitting != mIsLightSource;
        mIsLightSource = emitting;
    }

  private:
    uint32_t mnAttributes;
};

// A pre-shader that only remembers the class key it was made for.
class RecordingPreShader final : public PreShader {
  public:
    RecordingPreShader(uint32_t key, Shader* shader, TriangleMesh* mesh, TransformedGeometry* owner)
        : PreShader(shader, mesh, owner), mnKey(key) {
        ++sAlive;
    }
    ~RecordingPreShader() override { --sAlive; }
    void preShade(int, const float4&, const float4&, SurfaceContext*) const override {}

    uint32_t mnKey;
    // Goes up in the constructor and down in the destructor, over all tests in the process. A test
    // that expects 0 therefore also relies on earlier meshes having been destroyed.
    static inline int sAlive = 0;
};

PreShader* MakeRecordingPreShader(uint32_t key, Shader* shader, TriangleMesh* mesh,
                                  TransformedTriMesh* owner) {
    // The nothrow form returns null when memory runs out, so the mesh under construction meets a
    // null pre-shader and not an exception.
    return new (std::nothrow) RecordingPreShader(key, shader, mesh, owner);
}

// Swaps the process-wide maker for the lifetime of the object. The previous maker is read in the
// member initialiser, which runs before the body replaces it.
struct ScopedPreShaderMaker {
    ScopedPreShaderMaker() : mpPrevious(GetTriMeshPreShaderMaker()) {
        SetTriMeshPreShaderMaker(&MakeRecordingPreShader);
    }
    ~ScopedPreShaderMaker() { SetTriMeshPreShaderMaker(mpPrevious); }
    TriMeshPreShaderMaker mpPrevious;
};

class RecordingMeshLight final : public MeshLight {
  public:
    struct Call {
        int index;
        float4 a, b, c;
        PreShader* preShader;
    };
    int addTriangle(int index, const float4* a, const float4* b, const float4* c,
                    PreShader* preShader) override {
        // The corners are copied by value, so a recorded call stays readable whatever happens to
        // the records the pointers came from.
        mCalls.push_back({index, *a, *b, *c, preShader});
        // The first call returns 100 and the second 101. The offset keeps these numbers apart from
        // the face numbers and triangle positions, so a test can tell which one was stored.
        return static_cast<int>(mCalls.size()) - 1 + 100;
    }
    std::vector<Call> mCalls;
};

// The application's arrays of one mesh: packed positions and optional normals, index triples, one
// shader pointer and one flag word per face.
struct MeshArrays {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint32_t> indices;
    std::vector<IShader*> shaders;
    std::vector<uint32_t> flags;

    int vertexCount() const { return static_cast<int>(positions.size() / 3); }
    int faceCount() const { return static_cast<int>(indices.size() / 3); }
    void addVertex(float x, float y, float z) { positions.insert(positions.end(), {x, y, z}); }
    // Indices are taken as given, in range or not, which lets the filter test hand over broken
    // faces. The flags array is left alone.
    void addFace(uint32_t a, uint32_t b, uint32_t c, IShader* shader) {
        indices.insert(indices.end(), {a, b, c});
        shaders.push_back(shader);
    }

    // An empty array sets no stream at all, so clearing normals or shaders gives a mesh that lacks
    // that attribute. The sizes come from the arrays as they are now; after changing an array a
    // test calls this again for a new mesh.
    Ref<TriangleMesh> makeMesh() {
        Ref<TriangleMesh> mesh(new TriangleMesh);
        mesh->setSize(vertexCount(), faceCount());
        if (!positions.empty())
            mesh->setVertexStream(eVertexPosition, 3, FLOAT, positions.data(), 0);
        if (!normals.empty()) mesh->setVertexStream(eVertexNormal, 3, FLOAT, normals.data(), 0);
        if (!indices.empty()) mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices.data(), 0);
        // Shader pointers travel as one TEXTURE component per face. The array holds IShader
        // pointers, so each one is converted to the base type when it is stored.
        if (!shaders.empty()) mesh->setFaceStream(eFaceShader, 1, TEXTURE, shaders.data(), 0);
        if (!flags.empty()) mesh->setFaceStream(eFaceFlags, 1, UNSIGNED_INT, flags.data(), 0);
        return mesh;
    }
};

gml::Matrix4d NonUniformPlacement() {
    const double c = std::cos(0.7), s = std::sin(0.7);
    gml::Matrix4d rotate = gml::Matrix4d::Identity();
    rotate(1, 1) = c, rotate(1, 2) = -s, rotate(2, 1) = s, rotate(2, 2) = c;
    gml::Matrix4d scale = gml::Matrix4d::Identity();
    scale(0, 0) = 0.25, scale(1, 1) = 4.0, scale(2, 2) = 1.5;
    gml::Matrix4d translate = gml::Matrix4d::Identity();
    translate(0, 3) = -3.0, translate(1, 3) = 0.5, translate(2, 3) = 7.0;
    // Scale, then a turn of 0.7 radians about x, then the translation. The determinant is 0.25 * 4
    // * 1.5 = 1.5, which is positive, so faces keep their winding, while the unequal factors make
    // the normal matrix differ from the placement.
    return translate * rotate * scale;
}

struct QuorTransformedTriMesh : ::testing::Test {
    // Declared first, so it is set up before the other members and restored after they are gone.
    ScopedPreShaderMaker maker;
    quor_test::LogCapture quorlog;
    quor_test::GlobalLogCapture log;
    Ref<TestShader> shader{new TestShader};

    static Ref<TransformedTriMesh> Realise(TriangleMesh* mesh,
                                           const gml::Matrix4f& M = gml::Matrix4f::Identity()) {
        return Ref<TransformedTriMesh>(new TransformedTriMesh(mesh, M, nullptr));
    }
    // What an abandoned or empty realisation must look like: the root still exists, as a leaf
    // without elements and with an empty box, so code that walks the tree needs no special case.
    // The vertex data and the mesh pointer are null.
    static void ExpectEmpty(const TransformedTriMesh& t) {
        // ASSERT and not EXPECT, because the next lines dereference the root.
        ASSERT_NE(t.getRoot(), nullptr);
        EXPECT_EQ(t.getRoot()->getElementCount(), 0);
        EXPECT_TRUE(t.getRoot()->isLeaf());
        EXPECT_TRUE(t.getRoot()->getBoundingBox().isEmpty());
        EXPECT_TRUE(t.getBoundingBox().isEmpty());
        EXPECT_EQ(t.getVertexData(), nullptr);
        EXPECT_EQ(t.getElementCount(), 0);
        EXPECT_EQ(t.getTriangleMesh(), nullptr);
    }
};

// One interleaved float array with position, normal, tangent, binormal and two texture sets, beside
// a separate array of four-byte colours.
struct InterleavedVertex {
    float position[3];
    float normal[3];
    float tangent[3];
    float binormal[3];
    float uv0[2];
    float uv1[3];
};

TEST_F(QuorTransformedTriMesh, VertexRecordsMatchTheDoublePrecisionReference) {
    constexpr int kVertices = 24;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<InterleavedVertex> vertices(kVertices);
    std::vector<uint8_t> colours(4 * kVertices);
    std::vector<float> uv2(2 * kVertices);
    // uv0 has two floats and the inner loop runs to three, so the condition skips its third index;
    // without it the write would land in the first float of uv1, which follows it in the struct.
    for (InterleavedVertex& v : vertices)
        for (float* f : {v.position, v.normal, v.tangent, v.binormal, v.uv1, v.uv0})
            for (int i = 0; i < 3; ++i)
                if (f != v.uv0 || i < 2) f[i] = value(rng);
    for (uint8_t& c : colours)
        c = static_cast<uint8_t>(byte(rng));
    for (float& f : uv2)
        f = value(rng);
    std::vector<uint32_t> indices;
    // Each vertex is used by one face: 24 vertices give 8 triangles.
    for (uint32_t i = 0; i + 2 < kVertices; i += 3)
        indices.insert(indices.end(), {i, i + 1, i + 2});
    IShader* faceShaders[kVertices / 3];
    std::fill(std::begin(faceShaders), std::end(faceShaders), shader.get());

    const gml::Matrix4d placement = NonUniformPlacement();
    // The bottom row is not cleared here, so it still holds the inverse's translation. The
    // transformed lambda sets the fourth lane of directions to 0 instead.
    const gml::Matrix4d normalMatrix = gml::Transpose(gml::Inverse(placement));
    const auto expectSlot = [](const float4& slot, const double(&e)[4], const char* what, int v) {
        // The bound is 4e-6 near 0 and grows with the expected value, because the mesh works in
        // single precision and the reference in double.
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(slot[lane], e[lane], 4e-6 * (1.0 + std::fabs(e[lane])))
                << what << " of vertex " << v << " lane " << lane;
    };
    const auto transformed = [](const gml::Matrix4d& m, const float* p, double w, double(&e)[4]) {
        for (int row = 0; row < 4; ++row)
            e[row] = m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3) * w;
        if (w == 0.0) e[3] = 0.0;
    };

    // With colours and two texture sets the mask has a loop of its own; the third texture set takes
    // the general loop.
    for (const bool thirdSet : {false, true}) {
        Ref<TriangleMesh> mesh(new TriangleMesh);
        mesh->setSize(kVertices, kVertices / 3);
        const int stride = sizeof(InterleavedVertex);
        mesh->setVertexStream(eVertexPosition, 3, FLOAT, vertices[0].position, stride);
        mesh->setVertexStream(eVertexNormal, 3, FLOAT, vertices[0].normal, stride);
        mesh->setVertexStream(eVertexTangent, 3, FLOAT, vertices[0].tangent, stride);
        mesh->setVertexStream(eVertexBinormal, 3, FLOAT, vertices[0].binormal, stride);
        mesh->setVertexStream(eVertexColor0, 4, UNSIGNED_BYTE, colours.data(), 0);
        mesh->setVertexStream(eVertexUV0, 2, FLOAT, vertices[0].uv0, stride);
        mesh->setVertexStream(eVertexUV1, 3, FLOAT, vertices[0].uv1, stride);
        if (thirdSet) mesh->setVertexStream(eVertexUV2, 2, FLOAT, uv2.data(), 0);
        mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices.data(), 0);
        mesh->setFaceStream(eFaceShader, 1, TEXTURE, faceShaders, 0);
        // Makes sure that the two rounds really take different loops. The masks are 223 (bits 0 to
        // 4, 6 and 7) and, with bit 8 added, 479.
        EXPECT_EQ(TransformKernelFor(mesh->getVertexAttribMask()) != nullptr, !thirdSet);

        const Ref<TransformedTriMesh> t = Realise(mesh.get(), gml::Convert<float>(placement));
        ASSERT_NE(t->getVertexData(), nullptr);
        // Sixteen bytes for each attribute present: seven make 112, and the third texture set
        // makes 128.
        EXPECT_EQ(t->getStructSize(), thirdSet ? 128u : 112u);
        const int32_t* offsets = t->getOffsets();
        for (int v = 0; v < kVertices; ++v) {
            const uint8_t* record = t->getVertexRecord(v);
            const auto slot = [&](int bit) {
                // Offsets are looked up by mask bit, not by position in the record. The first
                // colour is bit 4, and the first texture set is bit 6 although it is the sixth
                // slot here, since bit 5 is absent.
                return *reinterpret_cast<const float4*>(record + offsets[bit]);
            };
            double e[4];
            transformed(placement, vertices[v].position, 1.0, e);
            expectSlot(slot(0), e, "position", v);
            transformed(normalMatrix, vertices[v].normal, 0.0, e);
            expectSlot(slot(1), e, "normal", v);
            transformed(normalMatrix, vertices[v].tangent, 0.0, e);
            expectSlot(slot(2), e, "tangent", v);
            transformed(normalMatrix, vertices[v].binormal, 0.0, e);
            expectSlot(slot(3), e, "binormal", v);
            double colour[4];
            for (int i = 0; i < 4; ++i)
                colour[i] = colours[4 * v + i] / 255.0;
            expectSlot(slot(4), colour, "colour", v);
            // A set with two components is filled up with 0 and 1; the three-component set below
            // needs only the 1.
            const double uv0[4] = {vertices[v].uv0[0], vertices[v].uv0[1], 0, 1};
            expectSlot(slot(6), uv0, "first texture set", v);
            const double uv1[4] = {vertices[v].uv1[0], vertices[v].uv1[1], vertices[v].uv1[2], 1};
            expectSlot(slot(7), uv1, "second texture set", v);
            if (thirdSet) {
                const double third[4] = {uv2[2 * v], uv2[2 * v + 1], 0, 1};
                expectSlot(slot(8), third, "third texture set", v);
            }
        }
    }
}

TEST_F(QuorTransformedTriMesh, FacesThatCannotBeHitAreFilteredAndCounted) {
    const float inf = std::numeric_limits<float>::infinity();
    MeshArrays arrays;
    arrays.addVertex(0, 0, 0);              // 0
    arrays.addVertex(1, 0, 0);              // 1
    arrays.addVertex(0, 1, 0);              // 2
    arrays.addVertex(std::nanf(""), 0, 0);  // 3
    arrays.addVertex(0, inf, 0);            // 4
    arrays.addVertex(2, 2, 2);              // 5
    arrays.addFace(0, 1, 2, shader.get());  // kept
    arrays.addFace(0, 1, 1, shader.get());  // two equal corners
    // Six vertices give valid indices 0 to 5, so 6 is the first that is out of range.
    arrays.addFace(0, 1, 6, shader.get());  // index past the vertices
    arrays.addFace(0, 3, 2, shader.get());  // NaN corner
    arrays.addFace(4, 1, 2, shader.get());  // infinite corner
    arrays.addFace(0xFFFFFFFFu, 1, 2,
                   shader.get());           // index far past the vertices
    arrays.addFace(1, 5, 2, shader.get());  // kept
    Ref<TriangleMesh> mesh = arrays.makeMesh();
    const Ref<TransformedTriMesh> t = Realise(mesh.get());

    ASSERT_EQ(t->getElementCount(), 2);
    EXPECT_NE(log.text().find("Filtered Tris: 5"), std::string::npos) << log.text();
    // Triangles are packed without gaps but remember their face number in the mesh: faces 0 and 6
    // survive and sit at positions 0 and 1.
    EXPECT_EQ(t->getTriangle(0)->index, 0);
    EXPECT_EQ(t->getTriangle(1)->index, 6);
    EXPECT_EQ(t->getRoot()->getElementCount(), 2);
    // The kept faces use vertices 0, 1, 2 and 5. The NaN and infinite vertices must not reach the
    // box, or no ray test against it would make sense.
    EXPECT_EQ(t->getBoundingBox().mvMin, float4(0, 0, 0, 1));
    EXPECT_EQ(t->getBoundingBox().mvMax, float4(2, 2, 2, 1));
    // The argument is the packed position, not the face number: position 1 is face 6 with corners
    // (1, 5, 2), so its second index is 5.
    const uint32_t* indices = t->getFaceIndicesFromIsctID(1);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices[1], 5u);

    // Cleared first, so that the message found below can only come from the next call. Two
    // triangles were kept, and 2 is the first position past them.
    quorlog.clear();
    EXPECT_EQ(t->getFaceIndicesFromIsctID(2), nullptr);
    EXPECT_NE(quorlog.text().find("[ nFaceID>=0 && nFaceID < mnElementCount ]"), std::string::npos);
}

TEST_F(QuorTransformedTriMesh, MeshesWithNothingToHitRealiseEmpty) {
    // The message is text that one of the two logs must contain; null means that nothing is asked
    // of the logs.
    struct Case {
        const char* name;
        int vertices, faces;
        bool positions, degenerate, faceShader;
        const char* message;
    };
    const Case cases[] = {
        {"no faces", 3, 0, true, false, true, nullptr},
        {"no vertices", 0, 1, true, false, true, nullptr},
        {"no positions", 3, 1, false, false, true, "mesh has no vertex positions"},
        {"only degenerate faces", 3, 2, true, true, true, "Filtered Tris: 2"},
        {"no shader", 3, 1, true, false, false, "[ 0 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quorlog.clear();
        log.clear();
        float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint32_t good[3] = {0, 1, 2}, flat[3] = {0, 0, 2};
        uint32_t indices[6];
        // Both triples are filled even when the case has one face, since setSize decides how many
        // are used. The flat triple (0, 0, 2) repeats a corner and has no area.
        for (int f = 0; f < 2; ++f)
            std::memcpy(indices + 3 * f, c.degenerate ? flat : good, sizeof good);
        IShader* shaders[2] = {shader.get(), shader.get()};
        Ref<TriangleMesh> mesh(new TriangleMesh);
        mesh->setSize(c.vertices, c.faces);
        if (c.positions) mesh->setVertexStream(eVertexPosition, 3, FLOAT, positions, 0);
        mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices, 0);
        if (c.faceShader) mesh->setFaceStream(eFaceShader, 1, TEXTURE, shaders, 0);
        const Ref<TransformedTriMesh> t = Realise(mesh.get());
        ExpectEmpty(*t);
        // Checked while t is still alive: an empty mesh must not hold on to pre-shaders made
        // before it was given up.
        EXPECT_EQ(RecordingPreShader::sAlive, 0);
        if (c.message != nullptr) {
            // The messages are spread over two logs, so the text is searched for in both together.
            EXPECT_NE((quorlog.text() + log.text()).find(c.message), std::string::npos)
                << quorlog.text() << log.text();
        }
    }
}

TEST_F(QuorTransformedTriMesh, FacesWithOneShaderShareOnePreShader) {
    Ref<TestShader> other(new TestShader);
    MeshArrays arrays;
    // The points (i, i * i, 1) lie on a parabola, where no three are in line, so no face is
    // filtered for lack of area.
    for (int i = 0; i < 4; ++i)
        arrays.addVertex(float(i), float(i * i), 1.0f);
    arrays.addFace(0, 1, 2, shader.get());
    arrays.addFace(1, 2, 3, other.get());
    arrays.addFace(0, 1, 3, shader.get());
    Ref<TriangleMesh> mesh = arrays.makeMesh();
    {
        // The inner block ends the life of t, and the count after it shows that its two
        // pre-shaders went with it.
        const Ref<TransformedTriMesh> t = Realise(mesh.get());
        ASSERT_EQ(t->getElementCount(), 3);
        EXPECT_EQ(t->getPreShaderCount(), 2);
        EXPECT_EQ(RecordingPreShader::sAlive, 2);
        EXPECT_EQ(t->getTriangle(0)->getPreShader(), t->getTriangle(2)->getPreShader());
        EXPECT_NE(t->getTriangle(0)->getPreShader(), t->getTriangle(1)->getPreShader());
        EXPECT_EQ(t->getTriangle(1)->getPreShader()->getShader(), other.get());
        EXPECT_EQ(t->getTriangle(0)->getPreShader()->getOwner(), t.get());
    }
    EXPECT_EQ(RecordingPreShader::sAlive, 0);

    // A face whose shader is missing abandons the whole mesh.
    arrays.shaders[1] = nullptr;
    mesh = arrays.makeMesh();
    const Ref<TransformedTriMesh> t = Realise(mesh.get());
    ExpectEmpty(*t);
    // Face 0 has a shader, so a pre-shader made for it before the missing one was met must have
    // been released as well.
    EXPECT_EQ(RecordingPreShader::sAlive, 0);
    EXPECT_NE(quorlog.text().find("[ 0 ]"), std::string::npos);
}

TEST_F(QuorTransformedTriMesh, PreShaderKeyJoinsShaderMeshAndPosition) {
    struct Case {
        uint32_t meshMask, shaderMask, classKey;
    };
    // The key starts as the mesh mask joined with the shader mask and is then reduced to a class
    // that exists. 67 | 94 = 95 and 1 | 2 = 3 stand as they are, 65 drops its texture set and
    // becomes 1, and 33 ends at the general key.
    const Case cases[] = {
        {eVertexPosition | eVertexUV0, 0, 1},                    // texture set without normal
        {eVertexPosition | eVertexNormal | eVertexUV0, 0, 67},   // with the normal
        {eVertexPosition | eVertexNormal | eVertexUV0, 94, 95},  // the uber shader's attributes
        {eVertexPosition | eVertexColor1, 0, kGeneralTriMeshPreShaderKey},
        {eVertexPosition, eVertexNormal, 3},
    };
    // Twelve floats cover the nine that three vertices of three components need; the streams other
    // than the position share them, as only their presence matters here.
    std::vector<float> values(4 * 3, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meshMask);
        Ref<TestShader> keyed(new TestShader(c.shaderMask));
        float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        uint32_t indices[3] = {0, 1, 2};
        IShader* shaders[1] = {keyed.get()};
        Ref<TriangleMesh> mesh(new TriangleMesh);
        mesh->setSize(3, 1);
        for (int bit = 0; bit < kVertexStreamCount; ++bit) {
            const auto attribute = static_cast<eVertexAttribMask>(1u << bit);
            if (c.meshMask & attribute)
                mesh->setVertexStream(attribute, 3, FLOAT, bit == 0 ? positions : values.data(), 0);
        }
        mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices, 0);
        mesh->setFaceStream(eFaceShader, 1, TEXTURE, shaders, 0);
        const Ref<TransformedTriMesh> t = Realise(mesh.get());
        ASSERT_EQ(t->getElementCount(), 1);
        // The static_cast is valid because the fixture's maker is installed and creates this type
        // only.
        const auto* preShader =
            static_cast<const RecordingPreShader*>(t->getTriangle(0)->getPreShader());
        EXPECT_EQ(preShader->mnKey, c.classKey);
        EXPECT_EQ(preShader->getMesh(), mesh.get());
    }
}

// A grid of n triangles over the unit square, all with one shader.
MeshArrays TriangleGrid(int n, IShader* shader) {
    MeshArrays arrays;
    // Two triangles share a cell, so 2000 need 1000 cells, and a side of 32 is the smallest whose
    // square holds them. The cells are filled row by row, which can leave the last ones empty.
    const int cells = (n + 1) / 2;
    const int side = static_cast<int>(std::ceil(std::sqrt(double(cells))));
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            arrays.addVertex(float(x) / side, float(y) / side, 0.1f * float((x * 7 + y * 3) % 5));
    for (int i = 0; i < n; ++i) {
        const int cell = i / 2, x = cell % side, y = cell / side;
        // A row has one point more than cells. With a side of 32, cell 33 is x 1, y 1, and its
        // first corner is 1 * 33 + 1 = 34.
        const uint32_t v = static_cast<uint32_t>(y * (side + 1) + x);
        const uint32_t w = static_cast<uint32_t>(side + 1);
        // Both halves contain the diagonal from v to v + w + 1 and have the same winding. An odd n
        // leaves the last cell with its first half only.
        if (i % 2 == 0)
            arrays.addFace(v, v + 1, v + w + 1, shader);
        else
            arrays.addFace(v, v + w + 1, v + w, shader);
    }
    return arrays;
}

TEST_F(QuorTransformedTriMesh, TreePoolGrowsByAnEighthOfTheTrianglesAndRebuildsTheSameBox) {
    // An eighth of 2000 is 250, which comes out as 256; an eighth of 4096 is 512 exactly.
    for (const auto& [triangles, chunk] : {std::pair{2000, 256u}, std::pair{4096, 512u}}) {
        MeshArrays arrays = TriangleGrid(triangles, shader.get());
        Ref<TriangleMesh> mesh = arrays.makeMesh();
        const Ref<TransformedTriMesh> t = Realise(mesh.get());
        ASSERT_EQ(t->getElementCount(), triangles);
        EXPECT_EQ(t->mTreeAlloc.getChunkSize(), chunk);
        EXPECT_EQ(t->getRoot()->getElementCount(), triangles);
        const BBox before = t->getBoundingBox();
        EXPECT_EQ(before.mvMin, float4(0, 0, 0, 1));
        // The rebuild starts from a finished tree, so the box is compared with the copy taken
        // before it: triangles lost or counted from stale nodes could change it.
        EXPECT_TRUE(t->updateTree());
        EXPECT_EQ(t->getBoundingBox().mvMin, before.mvMin);
        EXPECT_EQ(t->getBoundingBox().mvMax, before.mvMax);
        int below = 0, above = 0;
        // The grid reaches no further than 1 on any axis, so all triangles lie below 2 and none
        // above.
        t->getElementCounts(0, 2.0f, 2.0f, 0.0f, &below, &above);
        EXPECT_EQ(below, triangles);
        EXPECT_EQ(above, 0);
    }
    EXPECT_NE(quorlog.text().find("\t\t mTreeAlloc.setChunkSize(512) ...\n"), std::string::npos);
}

// The regular icosahedron of circumradius 1 with its twelve vertex normals.
MeshArrays Icosahedron(IShader* shader) {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float raw[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                              {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                              {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const uint32_t faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    MeshArrays arrays;
    // Each raw vertex has length sqrt(1 + t * t), about 1.902, so this brings it to length 1. A
    // unit vertex about the origin is also its own normal, which is why the same numbers go into
    // both arrays.
    const float scale = 1.0f / std::sqrt(1.0f + t * t);
    for (const auto& v : raw) {
        arrays.addVertex(v[0] * scale, v[1] * scale, v[2] * scale);
        arrays.normals.insert(arrays.normals.end(), {v[0] * scale, v[1] * scale, v[2] * scale});
    }
    for (const auto& f : faces)
        arrays.addFace(f[0], f[1], f[2], shader);
    return arrays;
}

TEST_F(QuorTransformedTriMesh, ClosedMeshSubtendsTheWholeSphereFromInside) {
    MeshArrays arrays = Icosahedron(shader.get());
    Ref<TriangleMesh> mesh = arrays.makeMesh();
    const gml::Matrix4d placement = NonUniformPlacement();
    const Ref<TransformedTriMesh> t = Realise(mesh.get(), gml::Convert<float>(placement));
    ASSERT_EQ(t->getElementCount(), 20);
    std::mt19937 rng(17);
    // The farthest such point is 0.4 * sqrt(3), about 0.693, from the centre. The faces are about
    // 0.795 away, so the point is always inside.
    std::uniform_real_distribution<double> coordinate(-0.4, 0.4);
    for (int trial = 0; trial < 40; ++trial) {
        // A point inside the unit icosahedron, carried into the world with the mesh.
        const double x = coordinate(rng), y = coordinate(rng), z = coordinate(rng);
        float4 inside;
        // The point goes through the same affine placement as the mesh, so it stays inside the
        // stretched shape. The bottom row gives the fourth lane 1.
        for (int row = 0; row < 4; ++row)
            inside[row] = static_cast<float>(placement(row, 0) * x + placement(row, 1) * y +
                                             placement(row, 2) * z + placement(row, 3));
        double sum = 0.0;
        for (int face = 0; face < 20; ++face)
            sum += t->computeTriangleSolidAngle(face, inside);
        // Seen from inside, the faces of a closed surface cover each direction once, so the solid
        // angles add up to 4 pi, about 12.566, for any placement. A missing face or one with a
        // wrong corner would change the sum.
        EXPECT_NEAR(sum, 4.0 * M_PI, 1e-3) << "trial " << trial;
    }
}

TEST_F(QuorTransformedTriMesh, QueriesReadTheFaceOwnCornersAndNormals) {
    MeshArrays arrays = Icosahedron(shader.get());
    Ref<TriangleMesh> mesh = arrays.makeMesh();
    const Ref<TransformedTriMesh> t = Realise(mesh.get());
    // Weights of the three corners; they add up to 1, so they name a point inside each face.
    const float4 b(0.2f, 0.3f, 0.5f, 0.0f);
    const float4 point(0.3f, -2.0f, 0.7f, 1.0f);
    for (int face = 0; face < 20; ++face) {
        float4 p[3], n[3];
        // Corners and normals are fetched through the face's own indices from the source arrays.
        // The mesh is realised with the identity, so they can be compared with its records
        // directly.
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = arrays.indices[3 * face + c];
            p[c] = float4(arrays.positions[3 * v], arrays.positions[3 * v + 1],
                          arrays.positions[3 * v + 2], 1.0f);
            n[c] = float4(arrays.normals[3 * v], arrays.normals[3 * v + 1],
                          arrays.normals[3 * v + 2], 0.0f);
        }
        // Follows the winding of the index table: for unscaled face 0 the cross product is (-2, 2,
        // 2), pointing away from the centre.
        const float4 N = gml::Normalized(gml::Cross(p[1] - p[0], p[2] - p[0]));
        // The records hold the mesh's own values up to the rounding of the normal matrix.
        EXPECT_FLOAT_EQ(t->computeDistanceToTriangle(face, point),
                        DistanceToTriangle(p[0], p[1], p[2], point));
        const float offset = t->computeSurfaceOffset(face, b, N, false);
        EXPECT_NEAR(offset, TriangleSurfaceOffset(p[0], p[1], p[2], n[0], n[1], n[2], b, N, false),
                    1e-5f);
        EXPECT_GT(offset, 0.0f);
        // Both start with the same odd value, so a result that one side leaves unwritten shows up
        // against the other side's normal.
        float4 viaMesh = float4::Splat(7.0f), direct = float4::Splat(7.0f);
        t->computeReflectionNormal(face, b, false, float4(0, 0, -1, 0), viaMesh);
        TriangleReflectionNormal(n[0], n[1], n[2], b, false, float4(0, 0, -1, 0), direct);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(viaMesh[lane], direct[lane], 1e-5f) << "face " << face;
    }

    // Without vertex normals there is no curvature to offset and no normal to bend.
    arrays.normals.clear();
    mesh = arrays.makeMesh();
    const Ref<TransformedTriMesh> flat = Realise(mesh.get());
    ASSERT_EQ(flat->getElementCount(), 20);
    EXPECT_EQ(flat->computeSurfaceOffset(0, b, float4(1, 0, 0, 0), false), 0.0f);
    // The 7s must survive the call: without normals the output is left untouched, so a caller has
    // to put a usable normal in it beforehand.
    float4 normal = float4::Splat(7.0f);
    flat->computeReflectionNormal(0, b, false, float4(0, 0, -1, 0), normal);
    EXPECT_EQ(normal, float4::Splat(7.0f));
}

TEST_F(QuorTransformedTriMesh, EmissiveTrianglesReachTheMeshLightWithTheirFaceNumbers) {
    Ref<TestShader> glowing(new TestShader);
    glowing->setEmitting(true);
    MeshArrays arrays;
    for (int i = 0; i < 5; ++i)
        arrays.addVertex(float(i), float(i % 2), float(i * i) * 0.1f);
    arrays.addFace(0, 0, 1, glowing.get());  // degenerate: filtered
    arrays.addFace(0, 1, 2, shader.get());
    arrays.addFace(1, 2, 3, glowing.get());
    arrays.addFace(2, 3, 4, glowing.get());
    Ref<TriangleMesh> mesh = arrays.makeMesh();
    const Ref<TransformedTriMesh> t = Realise(mesh.get());
    ASSERT_EQ(t->getElementCount(), 3);

    // The shader was switched on before the mesh was built, and that change is still pending.
    // Asking consumes it, so the second question gets no.
    EXPECT_TRUE(t->getShaderIsLightSourceChanged());
    EXPECT_FALSE(t->getShaderIsLightSourceChanged());

    Ref<RecordingMeshLight> light(new RecordingMeshLight);
    t->updateVirtualLights(light);
    ASSERT_EQ(light->mCalls.size(), 2u);
    // The light is told the face number in the mesh, not the packed position: with face 0
    // filtered, faces 2 and 3 sit at positions 1 and 2.
    EXPECT_EQ(light->mCalls[0].index, 2);
    EXPECT_EQ(light->mCalls[1].index, 3);
    // Face 3 has corners 2, 3 and 4, and vertex i is (i, i % 2, 0.1 * i * i): vertex 2 gives (2,
    // 0, 0.4) and vertex 4 gives (4, 0, 1.6).
    EXPECT_EQ(light->mCalls[1].a, float4(2, 0, 0.4f, 1));
    EXPECT_EQ(light->mCalls[1].c, float4(4, 0, 1.6f, 1));
    EXPECT_EQ(light->mCalls[0].preShader, t->getTriangle(1)->getPreShader());
    // A triangle that is not handed to the light keeps -1; the others store what addTriangle
    // returned.
    EXPECT_EQ(t->getTriangle(0)->lightIndex, -1);
    EXPECT_EQ(t->getTriangle(1)->lightIndex, 100);
    EXPECT_EQ(t->getTriangle(2)->lightIndex, 101);

    // Both shaders change: each one's flag is consumed by the same question.
    glowing->setEmitting(false);
    shader->setEmitting(true);
    EXPECT_TRUE(t->getShaderIsLightSourceChanged());
    // Asking the shaders directly shows that the search did not stop at the first changed one,
    // which would have left the other flag to raise a second alarm later.
    EXPECT_FALSE(glowing->getIsLightSourceChanged());
    EXPECT_FALSE(shader->getIsLightSourceChanged());
}

TEST_F(QuorTransformedTriMesh, AMeshWithoutFaceShadersTakesShaderAndLightsFromItsInstance) {
    struct VolumeMarker : RefCountedObject {};
    MeshArrays arrays = Icosahedron(nullptr);
    // Icosahedron stored twenty null pointers. Left in, they would form a face shader stream with
    // missing shaders, and the mesh would be abandoned; cleared, there is no stream and the
    // instance's shader is used.
    arrays.shaders.clear();
    Ref<TriangleMesh> mesh = arrays.makeMesh();
    Ref<RefCountedObject> volume(new VolumeMarker);
    mesh->setVolume(volume);
    Ref<LightCollection> virtualLights(new LightCollection);
    Ref<GeometryInst> instance(new GeometryInst);
    instance->setGeometry(mesh);
    instance->setShader(shader);
    instance->setVirtualLightCollection(virtualLights);

    const gml::Matrix4f M = gml::Convert<float>(NonUniformPlacement());
    const Ref<TransformedGeometry> geometry = instance->createTransformedGeomety(M);
    // The cast only borrows: geometry holds the reference that keeps the object alive to the end
    // of the test.
    auto* t = dynamic_cast<TransformedTriMesh*>(geometry.get());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getElementCount(), 20);
    ASSERT_NE(t->getPreShader(), nullptr);
    EXPECT_EQ(t->getPreShader()->getShader(), shader.get());
    // The count covers pre-shaders made for face shaders. The one for the instance's shader is
    // held apart, and the triangles refer to it.
    EXPECT_EQ(t->getPreShaderCount(), 0);
    EXPECT_EQ(t->getTriangle(7)->getPreShader(), t->getPreShader());
    EXPECT_EQ(t->getGeometryInst(), instance.get());
    EXPECT_EQ(t->getVirtualLightCollectionPtr(), virtualLights.get());
    // Despite its name the method returns the volume object itself, so the pointers are compared.
    EXPECT_EQ(t->isVolume(), volume.get());

    // Every matrix of the geometry follows the instance matrix.
    EXPECT_EQ(*t->getMatrix(), M);
    const gml::Matrix4f product = M * *t->getInverseMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f);

    EXPECT_FALSE(t->getShaderIsLightSourceChanged());
    shader->setEmitting(true);
    EXPECT_TRUE(t->getShaderIsLightSourceChanged());
    EXPECT_FALSE(t->getShaderIsLightSourceChanged());
}

TEST(QuorTransformedTriMeshMemory, FailingEachAllocationOfASmallBuildNeverCrashes) {
    ScopedPreShaderMaker maker;
    quor_test::LogCapture quorlog;
    quor_test::GlobalLogCapture log;
    quor_test::CountingAllocator allocator;
    // Declared after the allocator and so destroyed before it, which takes the allocator out of
    // use while it still exists.
    quor_test::ScopedGlobalAllocator scope(&allocator);
    Ref<TestShader> shader(new TestShader);
    MeshArrays arrays = TriangleGrid(300, shader.get());
    Ref<TriangleMesh> mesh = arrays.makeMesh();
    bool completed = false;
    // Each round fails a later allocation than the one before, until a build finishes without
    // reaching the one chosen.
    for (int failAt = 1; !completed; ++failAt) {
        // Ends the test if the build never gets by with fewer allocations than failAt, which would
        // otherwise loop for ever.
        ASSERT_LT(failAt, 10000);
        allocator.failAllocation(failAt);
        const int before = allocator.allocations();
        {
            const Ref<TransformedTriMesh> t(
                new TransformedTriMesh(mesh.get(), gml::Matrix4f::Identity(), nullptr));
            // The reference may be null, as the object's own allocation can be the one that fails.
            if (t) {
                // Either whole or empty: never half a mesh.
                const int count = t->getRoot()->getElementCount();
                EXPECT_TRUE(count == 0 || count == 300) << "failing allocation " << failAt;
                EXPECT_EQ(t->getElementCount() == 0, t->getVertexData() == nullptr);
            }
        }
        // If a build makes 50 allocations, round 51 is the first in which 50 < 51 holds, so the
        // failure was never reached and all earlier ones have been tried. The block above has
        // closed by now, so t is destroyed and no pre-shader may be left.
        completed = allocator.allocations() - before < failAt;
        EXPECT_EQ(RecordingPreShader::sAlive, 0);
    }
    // The failure set in the last round was never reached. The rounds count from 1, so 0 selects
    // no allocation, and the locals are destroyed without one failing.
    allocator.failAllocation(0);
}
}  // namespace
