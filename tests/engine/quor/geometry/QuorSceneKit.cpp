/*
 * Turns plain number lists into test geometry. The unit square and the bumpy grid both go through
 * mesh(), which stores the arrays in the kit and gives the mesh raw pointers into them, so the kit
 * must outlive every use of its meshes. instance() then joins a mesh to the one shader that all
 * the kit's instances share.
 */
#include "tests/engine/quor/geometry/QuorSceneKit.h"

#include <cmath>
#include <utility>

#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"

namespace quor_test {

using namespace Quor;

namespace {

class PlainPreShader : public PreShader {
  public:
    using PreShader::PreShader;
    void preShade(int, const float4&, const float4&, SurfaceContext*) const override {}
};

PreShader* MakePlain(uint32_t, Shader* shader, TriangleMesh* mesh, TransformedTriMesh* owner) {
    return new PlainPreShader(shader, mesh, owner);
}

}  // namespace

// The change flag is sticky: starting from false, setting true and then false leaves it raised,
// although the answer is back where it began. The comparison must run before the new value is
// stored.
void SceneShader::setLightSource(bool emits) {
    mIsLightSourceChanged = mIsLightSourceChanged || emits != mIsLightSource;
    mIsLightSource = emits;
}

bool SceneShader::getIsLightSourceChanged() {
    ++mnChangeQueries;
    return Shader::getIsLightSourceChanged();
}

// The previous maker is read in the initialiser, before the body replaces it. The destructor puts
// it back, so nested guards must end in reverse order.
PlainPreShaders::PlainPreShaders() : mpPrevious(GetTriMeshPreShaderMaker()) {
    SetTriMeshPreShaderMaker(&MakePlain);
}

PlainPreShaders::~PlainPreShaders() {
    SetTriMeshPreShaderMaker(mpPrevious);
}

Ref<TriangleMesh> SceneKit::mesh(std::vector<float> positions, std::vector<uint32_t> indices) {
    Arrays& kept = arrays.emplace_back(Arrays{std::move(positions), std::move(indices)});
    Ref<TriangleMesh> made(new TriangleMesh);
    if (!made) return nullptr;  // the allocator refused
    // Twelve floats and six indices give 4 vertices and 2 faces; the integer division drops an
    // incomplete last triple.
    made->setSize(static_cast<int>(kept.positions.size() / 3),
                  static_cast<int>(kept.indices.size() / 3));
    made->setVertexStream(eVertexPosition, 3, FLOAT, kept.positions.data(), 0);
    made->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, kept.indices.data(), 0);
    return made;
}

Ref<TriangleMesh> SceneKit::unitSquare() {
    return mesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
}

// n must be at least 1, since n = 0 would divide zero by zero; n = 2 gives 9 vertices and 8
// triangles.
Ref<TriangleMesh> SceneKit::bumpyGrid(int n) {
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    positions.reserve(3 * (n + 1) * (n + 1));
    indices.reserve(6 * n * n);
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float x = float(i) / float(n), y = float(j) / float(n);
            positions.insert(positions.end(),
                             {x, y, 0.25f * std::sin(3.0f * x) * std::cos(2.0f * y)});
        }
    }
    // Vertices lie row by row, n + 1 to a row: with n = 2, at(1, 2) is 2 * 3 + 1 = 7.
    const auto at = [n](int i, int j) { return static_cast<uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            indices.insert(indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return mesh(std::move(positions), std::move(indices));
}

Ref<GeometryInst> SceneKit::instance(const Ref<TriangleMesh>& mesh,
                                     const Ref<ConstTransformer>& placement) {
    Ref<GeometryInst> made(new GeometryInst);
    if (!made) return nullptr;
    made->setGeometry(mesh);
    made->setShader(shader);
    if (placement) made->setTransformer(placement);
    return made;
}

Ref<ConstTransformer> Translation(float x, float y, float z) {
    Ref<ConstTransformer> t(new ConstTransformer);
    t->translate(x, y, z);
    return t;
}

Ref<ConstTransformer> Scaling(float x, float y, float z) {
    Ref<ConstTransformer> t(new ConstTransformer);
    t->scale(x, y, z);
    return t;
}

}  // namespace quor_test
