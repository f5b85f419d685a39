/*
 * Combines the texture-space tangent of a face with its normal into one frame of unit vectors.
 * Tangent and normal both follow the skin when one is given, so they describe the same pose.
 */
#include "scene/source/KivTriangleTangentFrame.h"

#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivTangentFrames.h"

namespace {

gml::Vector4f StoredFaceNormal(const KivMesh* mesh, int t) {
    if (mesh == nullptr || mesh->faces == nullptr || t < 0 || t >= mesh->faceCount)
        return gml::Direction(0.0f, 0.0f, 0.0f);
    const float* n = mesh->faces[t].normal;
    return gml::Direction(n[0], n[1], n[2]);
}

}  // namespace

void GetTriangleFaceNormalTangentBinormal(gml::Vector4f& tangent, gml::Vector4f& binormal,
                                          gml::Vector4f& normal, const KivMesh* mesh, int t,
                                          const TulSkinTransformer* skin) {
    gml::Vector4f T, B;
    KivCalculateSSETangentBinormalForFace(T, B, mesh, t, false, skin);
    const gml::Vector4f N =
        skin != nullptr ? skin->GetSkinnedFaceNormal(t) : StoredFaceNormal(mesh, t);
    gml::Vector4f C = gml::Cross(N, T);
    // B serves just for the sign: if it points against N × T, the cross product is flipped, which
    // keeps mirrored texture mappings consistent.
    if (gml::Dot4(B, C) < 0.0f) C = -C;
    tangent = gml::NormalizedOrTiny(T);
    binormal = gml::NormalizedOrTiny(C);
    // The outputs are scaled last; the sign test above needs no unit lengths.
    normal = gml::NormalizedOrTiny(N);
}
