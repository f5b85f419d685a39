#pragma once
// The unit tangent frame of one triangle of a prepared mesh (triangle t is face t), for the
// geometry data source and the texture-space renderer: the tangent from the triangle's
// texture coordinates, the face normal (skinned when a skin transformer is given), and the
// binormal N × T turned to agree with the direction in which v grows.

#include "base/math/GmlVector.h"

struct KivMesh;
class TulSkinTransformer;

// The outputs come tangent first. Each is normalised; one shorter than 1e-3 comes back with
// all four components 1e-12.
void GetTriangleFaceNormalTangentBinormal(gml::Vector4f& tangent, gml::Vector4f& binormal,
                                          gml::Vector4f& normal, const KivMesh* mesh, int t,
                                          const TulSkinTransformer* skin);
