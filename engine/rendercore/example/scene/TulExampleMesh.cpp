/*
 * Supplies one constant triangle as geometry, with its arrays filled once in the constructor and
 * not changed afterwards. The header's triangle and vertex counts are separate constants, so a
 * change to the arrays must be matched there.
 */
#include "engine/rendercore/example/scene/TulExampleMesh.h"

TulExampleMesh::TulExampleMesh()
    : mIndices{0, 1, 2},
      mNormals{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
      mVertices{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
      mUVs{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f} {}

void TulExampleMesh::UpdateHash() {
    // The same text goes in each time, so repeated calls leave the hash as it is.
    FromString(kTulExampleMeshHash);
}

gml::Vector4f TulExampleMesh::GetTriangleNormal(int, const TulSkinTransformer*) const {
    return gml::Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
}

void TulExampleMesh::GetTriangleFaceNormalTangentBinormal(gml::Vector4f& tangent,
                                                          gml::Vector4f& binormal,
                                                          gml::Vector4f& normal, int,
                                                          const TulSkinTransformer*) const {
    tangent = gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    binormal = gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f);
    normal = gml::Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
}

int TulExampleMesh::GetVertexIndex(int t, int corner) const {
    // Widened before multiplying, so that a huge t cannot overflow. Corner 2 of triangle 0 gives
    // entry 2; corner 0 of triangle 1 gives 3, which is past the end, so -1.
    const long long entry = 3LL * t + corner;
    // Outside the one triangle there is no vertex.
    if (t < 0 || corner < 0 || corner > 2 || entry >= static_cast<long long>(mIndices.size()))
        return -1;
    return mIndices[static_cast<std::size_t>(entry)];
}

void TulExampleMesh::GetUntransformedBoundingBox(KivBoundingBox& box) const {
    box = TulExampleUnitBox();
}

KivBoundingBox TulExampleUnitBox() {
    // Each axis is given as minimum, maximum, centre.
    return KivBoundingBox{-1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f};
}
