// Reverse texture projection: the scene renderer's painting pass (see KivReverseProjection.h).

#include "engine/gl/renderer/KivReverseProjection.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "base/source/KivLog.h"
#include "base/source/KivStack.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivHalfEdgeIterators.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshEdgeLists.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "softraster/KivSimpleRasterizer.h"
#include "state/source/RenderState.h"

namespace {

constexpr float kBoundaryEpsilon = 1e-5f;
constexpr int kMostBoundaryCrossings = 5;
constexpr float kFacingOff = 1e-6f;
constexpr float kTinyLength2 = 1e-22f;
// Texture purposes at or above this name no map record.
constexpr uint32_t kPurposeCount = 32;

bool HasFaceIDFilter(const RenderState& state) {
    return state.faceIDCount > 0 && state.faceIDs != nullptr;
}

gml::Vector4f Normalized3(gml::Vector4f v) {
    v.w() = 0.0f;
    const float len2 = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    if (!(len2 >= kTinyLength2)) return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const float inv = 1.0f / std::sqrt(len2);
    return gml::Vector4f(v.x() * inv, v.y() * inv, v.z() * inv, 0.0f);
}

// (x, y, z, 1) of a vertex index, (0, 0, 0, 1) outside the vertex array.
gml::Vector4f VertexPosition(const KivMesh& mesh, int vertex) {
    if (vertex < 0 || vertex >= mesh.vertexCount) return gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    const float* p = mesh.vertices[vertex];
    return gml::Vector4f(p[0], p[1], p[2], 1.0f);
}

// Translation by (x, y, 0) and scale by (x, y, 1) as column-vector matrices.
gml::Matrix4f Translation(float x, float y) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 3) = x;
    m(1, 3) = y;
    return m;
}
gml::Matrix4f Scale(float x, float y) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = x;
    m(1, 1) = y;
    return m;
}

bool IsSeamReference(const KivMesh& mesh, KivHalfEdgeIndexT ref) {
    if ((ref & KivHalfEdgeIndex::Unset) == KivHalfEdgeIndex::Unset ||
        (ref & KivHalfEdgeIndex::None) != 0)
        return false;
    const uint32_t edge = ref & KivHalfEdgeIndex::EdgeMask;
    return edge < uint32_t(mesh.edgeCount) && mesh.edges[edge].textureSeam != 0;
}

// One reverse-projection pass over the renderer's bound state.
class ReverseProjector {
  public:
    explicit ReverseProjector(KivGLRenderer& renderer)
        : fRenderer(renderer),
          fState(*renderer.fView.fRenderState),
          fRP(renderer.fReverseProjection) {}

    void Run() {
        if (!SetupReverseProjection()) return;
        WalkDisplayListTreeReverseProjection();
    }

  private:
    // The paint image, face-ID map and the paint-rectangle mapping; false when there is
    // nothing to paint with.
    bool SetupReverseProjection() {
        const TulCamera& camera = *fRenderer.fView.fCamera;
        std::copy_n(camera.GetTileProjectionMatrixSSE().data(), 16, fRP.projection);
        std::copy_n(camera.GetModelViewMatrixSSE().data(), 16, fRP.modelView);
        const RenderDrawBuffer& paint = fState.paintBuffer;
        const int width = paint.tileRect.right - paint.tileRect.left;
        const int height = paint.tileRect.bottom - paint.tileRect.top;
        // An empty paint image has no rectangle to map into.
        if (width <= 0 || height <= 0 || paint.imageWidth <= 0 || paint.imageHeight <= 0 ||
            paint.pixels == nullptr)
            return false;
        if (KivSimpleRasterizer* rasterizer = fRenderer.fReverseProjection.fPaintRasterizer) {
            rasterizer->SetTexture(&paint);
            fFaceIDMap = paint;
            float scale = 1.0f;
            if (fState.faceIDMapPixels != nullptr) {
                fFaceIDMap.pixels = fState.faceIDMapPixels;
                scale = fState.faceIDMapScale;
            } else {
                fFaceIDMap.pixels =
                    paint.pixels + std::ptrdiff_t(paint.bitsPerChannel / 2) * width * height;
            }
            rasterizer->SetFaceIDMap(&fFaceIDMap, scale);
        }
        const float columns = float(paint.imageWidth), rows = float(paint.imageHeight);
        fRP.paintRectMapping[0] = -float(paint.tileRect.left) / columns;
        fRP.paintRectMapping[1] = -float(paint.tileRect.top) / rows;
        fRP.paintRectMapping[2] = columns / float(width);
        fRP.paintRectMapping[3] = rows / float(height);
        return true;
    }

    void WalkDisplayListTreeReverseProjection() {
        KivDisplayList* list = fRP.displayList;
        if (list == nullptr || list->root == nullptr) return;
        KivStack queue(true);
        queue.Push(list->root);
        int base = 0;
        while (KivDisplayListNode* node = queue.Pop()) {
            for (KivDisplayListNode* child = node->firstChild; child != nullptr;
                 child = child->nextSibling)
                queue.Push(child);
            if (node->kind != KivNodeKind::Mesh || node->mesh == nullptr) continue;
            KivMesh* mesh = node->mesh;
            if (HasFaceIDFilter(fState) && fRenderer.fMesh.fFaceIDListCursor >= fState.faceIDCount)
                continue;
            if (mesh->edges == nullptr && mesh->faceCount > 0) {
                writelog("Building Edge Lists (needed for reverse texture projection)\n");
                int err = 0;
                KivBuildEdgeLists(err, mesh);
                writelog("Building Edge Lists done\n");
            }
            RenderMeshReverseProjection(*mesh, *node, base);
            base += mesh->faceCount;
        }
    }

    void RenderMeshReverseProjection(const KivMesh& mesh, const KivDisplayListNode& node,
                                     int base) {
        const auto adapter = fRenderer.fSceneDataSource.lock();
        if (!adapter) return;
        const boost::shared_ptr<TulITransformedMeshDataSource> placement =
            adapter->LEGACYGetAnimatedMeshDataSourceFromKiv(&mesh, &node);
        // Without texture coordinates or a data source there is nothing to place.
        if (!placement || mesh.uvs == nullptr || mesh.uvCount <= 0 || mesh.faces == nullptr) return;
        const gml::Matrix4f meshMatrix = placement->mTransformation
                                             ? placement->mTransformation->GetMeshMatrix()
                                             : gml::Matrix4f::Identity();
        if (!CalculateVertexTransformMatrixForReverseTextureProjection(meshMatrix)) return;
        std::optional<TulSkinTransformerInstaller> skin;
        try {
            skin.emplace(placement, 0, true);
        } catch (const std::exception&) {
            return;
        }
        int start = 0;
        if (HasFaceIDFilter(fState)) {
            const int64_t listed = int64_t(fState.faceIDs[fRenderer.fMesh.fFaceIDListCursor]);
            if (listed < base) return;
            start = int(listed - base);
        }
        IterateReverseProjectedFaces(mesh, start, base, node);
    }

    // The mesh-to-paint-image matrix: mesh to eye, the tile projection, clip space to
    // [0, 1] with rows downwards, the aspect correction about the image centre, and into the
    // paint image's rectangle.
    bool CalculateVertexTransformMatrixForReverseTextureProjection(
        const gml::Matrix4f& meshMatrix) {
        const TulCamera& camera = *fRenderer.fView.fCamera;
        fRP.viewDirection[0] = fRP.viewDirection[1] = 0.0f;
        fRP.viewDirection[2] = camera.IsOrtho() ? -1.0f : 0.0f;
        fMeshToEye = camera.GetModelViewMatrixSSE() * meshMatrix;
        fMeshToEyeNormal = gml::Transpose(gml::Inverse(fMeshToEye));
        const RenderDrawBuffer& paint = fState.paintBuffer;
        const float rows = float(paint.imageHeight), columns = float(paint.imageWidth);
        const float screenAspect =
            camera.GetScreenHeight() > 0
                ? float(camera.GetScreenWidth()) / float(camera.GetScreenHeight())
                : 1.0f;
        const float a = rows / columns * screenAspect;
        const gml::Matrix4f toUnit = Scale(0.5f, -0.5f) * Translation(1.0f, -1.0f);
        const gml::Matrix4f aspect =
            Translation(0.5f, 0.0f) * Scale(a, 1.0f) * Translation(-0.5f, 0.0f);
        const gml::Matrix4f rect = Scale(fRP.paintRectMapping[2], fRP.paintRectMapping[3]) *
                                   Translation(fRP.paintRectMapping[0], fRP.paintRectMapping[1]);
        if (!fRP.meshToPaintImage) fRP.meshToPaintImage = std::make_unique<gml::Matrix4f>();
        *fRP.meshToPaintImage =
            rect * aspect * toUnit * camera.GetTileProjectionMatrixSSE() * fMeshToEye;
        return true;
    }

    void IterateReverseProjectedFaces(const KivMesh& mesh, int start, int base,
                                      const KivDisplayListNode& node) {
        if (!IsNodeVisibleInGL(&node)) return;
        writelog("Iterate Faces: Total Faces to Iterate: %d\n", mesh.faceCount - start);
        fFaces.clear();
        auto consider = [&](int face) {
            if (face < 0 || face >= mesh.faceCount) return;
            if (fState.faceIDMaterialFilter >= 0 &&
                mesh.faces[face].materialIndex != fState.faceIDMaterialFilter)
                return;
            if (!CheckFaceVisibility(&mesh, face, &node)) return;
            fFaces.push_back(face);
        };
        if (HasFaceIDFilter(fState)) {
            int32_t& cursor = fRenderer.fMesh.fFaceIDListCursor;
            while (cursor < fState.faceIDCount) {
                const int64_t face = int64_t(fState.faceIDs[cursor]) - base;
                if (face >= mesh.faceCount) break;
                ++cursor;
                consider(int(face));
            }
        } else {
            for (int face = start; face < mesh.faceCount; ++face)
                consider(face);
        }
        for (const int face : fFaces)
            EmitReverseProjectedFace(mesh, face, base);
    }

    void EmitReverseProjectedFace(const KivMesh& mesh, int face, int base) {
        if (!fRP.meshToPaintImage) return;
        KivSimpleRasterizer* rasterizer = fRenderer.fReverseProjection.fPaintRasterizer;
        if (rasterizer == nullptr) {
            writelog("ERROR: fPaintRasterizer should exist at this point!!\n");
            return;
        }
        const KivFace& f = mesh.faces[face];
        const KivMaterial* material = KivGetMaterialDL(fRP.displayList, f.materialIndex);
        // A purpose past the map records names no map to paint.
        if (material == nullptr || fState.uvTexturePurpose >= kPurposeCount || f.cornerCount < 2 ||
            f.vertexIndices == nullptr)
            return;
        const KivTextureMatProp& map = material->maps[fState.uvTexturePurpose];

        uint32_t neighbours[kKivReverseProjectionNeighbors];
        int count = kKivReverseProjectionNeighbors;
        AccumulateNeighborFaceList(&mesh, face, uint32_t(base), count, neighbours);
        rasterizer->SetFaceNeighbors(count, neighbours);

        float minU = 1e6f, maxU = -1e6f, minV = 1e6f, maxV = -1e6f;
        for (int c = 0; c < f.cornerCount; ++c) {
            const float* uv = CornerUV(mesh, f, c);
            const float u = uv[0] * map.scale[0] + map.offset[0];
            const float v = uv[1] * map.scale[1] + map.offset[1];
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
        bool seam = false;
        if (mesh.edges != nullptr)
            for (int k = 0; k < 3; ++k)
                seam = seam || IsSeamReference(mesh, f.halfEdges[k]);
        const std::vector<int> tilesU = ReverseProjectionTiles(minU, maxU);
        const std::vector<int> tilesV = ReverseProjectionTiles(minV, maxV);

        if (seam) {
            const bool extrusion = mesh.kind == KivMeshKind::Extrusion;
            rasterizer->SetLineWidth(extrusion ? kKivExtrusionSeamLineWidth : kKivSeamLineWidth);
            if (extrusion) rasterizer->SetTexelSpaceBilinearSampling(true);
            for (const int tu : tilesU)
                for (const int tv : tilesV)
                    for (int c = 0; c < std::min(f.cornerCount, 3); ++c) {
                        if (!IsSeamReference(mesh, f.halfEdges[c])) continue;
                        KivSimplePolygon line;
                        EmitReverseProjectedVertex(mesh, f, c, tu, tv, map, line);
                        EmitReverseProjectedVertex(mesh, f, (c + 1) % f.cornerCount, tu, tv, map,
                                                   line);
                        rasterizer->DrawPolygon(&line);
                    }
        }
        for (const int tu : tilesU)
            for (const int tv : tilesV) {
                if (f.tessellationTriangleCount > 0 && f.tessellationTriangles != nullptr) {
                    for (int t = 0; t < f.tessellationTriangleCount; ++t) {
                        KivSimplePolygon polygon;
                        for (int k = 0; k < 3; ++k)
                            EmitReverseProjectedVertex(mesh, f, f.tessellationTriangles[t][k], tu,
                                                       tv, map, polygon);
                        rasterizer->DrawPolygon(&polygon);
                    }
                } else if (f.cornerCount <= KivSimplePolygon::kMaxVertices) {
                    KivSimplePolygon polygon;
                    for (int c = 0; c < f.cornerCount; ++c)
                        EmitReverseProjectedVertex(mesh, f, c, tu, tv, map, polygon);
                    rasterizer->DrawPolygon(&polygon);
                } else {
                    // A polygon holds at most eight vertices: a larger convex face is drawn
                    // as a fan of triangles from its first corner.
                    for (int c = 1; c + 1 < f.cornerCount; ++c) {
                        KivSimplePolygon polygon;
                        for (const int k : {0, c, c + 1})
                            EmitReverseProjectedVertex(mesh, f, k, tu, tv, map, polygon);
                        rasterizer->DrawPolygon(&polygon);
                    }
                }
            }
    }

    static const float* CornerUV(const KivMesh& mesh, const KivFace& f, int corner) {
        static constexpr float kNoUV[2] = {0.0f, 0.0f};
        const int32_t* indices = f.uvIndices != nullptr ? f.uvIndices : f.vertexIndices;
        const int i = corner >= 0 && corner < f.cornerCount ? indices[corner] : -1;
        return i >= 0 && i < mesh.uvCount ? mesh.uvs[i] : kNoUV;
    }

    void EmitReverseProjectedVertex(const KivMesh& mesh, const KivFace& f, int corner, int tileU,
                                    int tileV, const KivTextureMatProp& map,
                                    KivSimplePolygon& polygon) const {
        if (corner < 0 || corner >= f.cornerCount) return;
        const int vertex = f.vertexIndices[corner];
        const gml::Vector4f unskinned = VertexPosition(mesh, vertex);
        gml::Vector4f p = unskinned;
        if (const TulSkinTransformer* skin = InstalledSkinTransformer()) {
            p = skin->TransformPosition(unskinned, vertex);
            p.w() = 1.0f;
        }
        const gml::Vector4f s = *fRP.meshToPaintImage * p;
        polygon.AddTexCoord(s.x(), s.y(), s.w());

        float weight = 1.0f;
        const float upper = fState.reverseProjectionUpperFacing;
        const int32_t* normalIndices =
            f.normalIndices != nullptr ? f.normalIndices : f.vertexIndices;
        const int ni = normalIndices[corner];
        // A mesh without normals paints at full weight.
        if (upper > kFacingOff && mesh.normals != nullptr && ni >= 0 && ni < mesh.normalCount) {
            const float* nr = mesh.normals[ni];
            gml::Vector4f n = Normalized3(gml::Vector4f(nr[0], nr[1], nr[2], 0.0f));
            n = Normalized3(fMeshToEyeNormal * n);
            gml::Vector4f d(fRP.viewDirection[0], fRP.viewDirection[1], fRP.viewDirection[2], 0.0f);
            if (d.x() == 0.0f && d.y() == 0.0f && d.z() == 0.0f) {
                gml::Vector4f e = fMeshToEye * unskinned;
                if (e.w() >= kTinyLength2) e = e * (1.0f / e.w());
                d = Normalized3(e);
            }
            const float c = std::fabs(n.x() * d.x() + n.y() * d.y() + n.z() * d.z());
            weight = ReverseProjectionFacingWeight(c, upper, fState.reverseProjectionLowerFacing);
        }
        const float* uv = CornerUV(mesh, f, corner);
        const float xy[2] = {uv[0] * map.scale[0] + map.offset[0] - float(tileU),
                             uv[1] * map.scale[1] + map.offset[1] - float(tileV)};
        polygon.AddVertex(xy, weight);
    }

    KivGLRenderer& fRenderer;
    const RenderState& fState;
    KivReverseProjectionState& fRP;
    RenderDrawBuffer fFaceIDMap{};
    std::vector<int> fFaces;
    // The mesh-to-eye matrix of the mesh being emitted and its normal matrix.
    gml::Matrix4f fMeshToEye = gml::Matrix4f::Identity();
    gml::Matrix4f fMeshToEyeNormal = gml::Matrix4f::Identity();
};

}  // namespace

std::vector<int> uvBoundaryCross(float a, float b) {
    const float first = std::floor(a + kBoundaryEpsilon), last = std::floor(b - kBoundaryEpsilon);
    std::vector<int> out;
    if (!(first <= last) || last - first + 1.0f > float(kMostBoundaryCrossings)) return out;
    for (float n = first; n <= last; n += 1.0f)
        out.push_back(int(n));
    return out;
}

std::vector<int> ReverseProjectionTiles(float lo, float hi) {
    std::vector<int> out;
    const float end = std::min(std::ceil(hi), std::trunc(lo + 2.0f));
    for (float t = std::floor(lo); t < end; t += 1.0f)
        out.push_back(int(t));
    return out;
}

float ReverseProjectionFacingWeight(float c, float upper, float lower) {
    if (!(upper > kFacingOff)) return 1.0f;
    float t;
    if (c < lower)
        t = 0.0f;
    else if (c > upper)
        t = 1.0f;
    else if (upper - lower <= kFacingOff)
        t = 0.5f;
    else
        t = std::min((c - lower) / (upper - lower), 1.0f);
    return t * t;
}

void AccumulateNeighborFaceList(const KivMesh* mesh, int face, uint32_t meshBase, int& count,
                                uint32_t* list) {
    const uint32_t own = (uint32_t(face) + meshBase) | kKivFaceIDMapOpaque;
    const int capacity = count;
    std::fill(list, list + std::max(capacity, 0), own);
    count = 1;
    if (mesh == nullptr || mesh->edges == nullptr || face < 0 || face >= mesh->faceCount ||
        capacity < 2)
        return;
    const KivFace& f = mesh->faces[face];
    if (f.cornerCount < 1) return;
    for (int c = 0; c < std::min(f.cornerCount, 3); ++c) {
        for (KivEdgeRingIterator ring(mesh, f.halfEdges[c]); !ring.End(); ring.Next()) {
            const KivEdge* edge = ring.Edge();
            for (const KivHalfEdge& half : edge->halves) {
                if (half.present == 0) continue;
                const uint32_t code = (half.face + meshBase) | kKivFaceIDMapOpaque;
                if (std::find(list, list + count, code) != list + count) continue;
                list[count++] = code;
                if (count >= capacity) return;
            }
        }
    }
}

int KivGLRenderer::RenderSceneReverseProjection(int& error) {
    error = 0;
    fBound.fInternalMode = true;
    fMesh.fFaceIDListCursor = 0;
    if (fView.fCamera && fView.fRenderState != nullptr) {
        fView.fCamera->CalculateSoftwareMatrices(true);
        ReverseProjector(*this).Run();
    }
    fBound.fInternalMode = false;
    return 0;
}
