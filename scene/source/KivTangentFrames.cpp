/*
 * Builds texture-space frames from the first three corners of a face, in a storing form and a
 * querying form. The whole-mesh pass first settles array sizes and clears the tangents, then hands
 * the faces in ascending order to the per-face routine, which repairs bad mesh values while
 * reading and writes tangents and binormals back. The query form reads through a const mesh, can
 * put skinning between read and check, and returns its frame through the output vectors. Both
 * depend on FrameFace to reject unusable faces before a corner index is touched, and on Inside to
 * guard the array reads and writes.
 */
#include "scene/source/KivTangentFrames.h"

#include <algorithm>
#include <cmath>

#include "base/math/KivVectorFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"

namespace {

constexpr int kFrameCorners = 3;

bool Finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The null test comes first, so an absent array reads like an index out of range and callers need
// no separate check for it.
bool Inside(int32_t index, int32_t count, const void* array) {
    return array != nullptr && index >= 0 && index < count;
}

// A non-null result promises a vertex index array with at least three corners, so callers may read
// corners 0 to 2 without further tests.
const KivFace* FrameFace(const KivMesh* mesh, int face) {
    if (mesh == nullptr || mesh->faces == nullptr || face < 0 || face >= mesh->faceCount) {
        return nullptr;
    }
    const KivFace& f = mesh->faces[face];
    return f.cornerCount >= kFrameCorners && f.vertexIndices != nullptr ? &f : nullptr;
}

// The corner's UV index; without a UV index array there is none.
int32_t UVIndex(const KivFace& face, int corner) {
    return face.uvIndices != nullptr ? face.uvIndices[corner] : -1;
}

// The three corners of a frame, one coordinate per array as the tangent basis takes them.
struct FrameCorners {
    float xs[3] = {}, ys[3] = {}, zs[3] = {}, us[3] = {}, vs[3] = {};

    void Set(int k, const float (&p)[3], const float (&t)[2]) {
        xs[k] = p[0];
        ys[k] = p[1];
        zs[k] = p[2];
        us[k] = t[0];
        vs[k] = t[1];
    }
    void Basis(float (&tangent)[3], float (&binormal)[3]) const {
        KivComputeTangentBasisForTriangle(xs, ys, zs, us, vs, tangent, binormal);
    }
};

// Reads corner k into the frame; a non-finite position makes position and UV zero and a
// non-finite UV makes the UV zero, repairing the mesh when repair is set.
void ReadCorner(KivMesh& mesh, const KivFace& face, int k, bool repair, FrameCorners& frame) {
    // The caller must have passed the face through FrameFace and keep k below 3. The vertex and UV
    // indices themselves may still lie outside the mesh arrays; such a corner keeps the zeros set
    // below.
    const int32_t v = face.vertexIndices[k];
    const int32_t t = UVIndex(face, k);
    const bool hasPosition = Inside(v, mesh.vertexCount, mesh.vertices);
    const bool hasUV = Inside(t, mesh.uvCount, mesh.uvs);
    float p[3] = {0.0f, 0.0f, 0.0f};
    float uv[2] = {0.0f, 0.0f};
    if (hasPosition) std::copy(mesh.vertices[v], mesh.vertices[v] + 3, p);
    if (hasUV) std::copy(mesh.uvs[t], mesh.uvs[t] + 2, uv);
    // An absent position is still zero here and therefore finite, so badPosition implies that v is
    // a valid index. That is why the repair of the position needs no hasPosition test, while the
    // repair of the UV does need hasUV.
    const bool badPosition = !Finite(p, 3);
    if (badPosition || !Finite(uv, 2)) {
        if (badPosition) p[0] = p[1] = p[2] = 0.0f;
        uv[0] = uv[1] = 0.0f;
        if (repair && badPosition) std::copy(p, p + 3, mesh.vertices[v]);
        if (repair && hasUV) std::copy(uv, uv + 2, mesh.uvs[t]);
    }
    frame.Set(k, p, uv);
}

void LogCorner(FILE* log, int32_t v, const float (&tangent)[3], const float* stored) {
    std::fprintf(log, "Tangent/Binormal for vertex %d - (%f %f %f)", v, tangent[0], tangent[1],
                 tangent[2]);
    if (stored != nullptr)
        std::fprintf(log, "(%f %f %f)\n", stored[0], stored[1], stored[2]);
    else
        std::fputs("(0 0 0)\n", log);
}

// Sizes the array to count entries: an array of another size is released first; a missing
// one is allocated (zeroed) when wanted. False when memory runs out.
bool SizeArray(float (*&array)[3], int32_t& arrayCount, int32_t count, bool wanted) {
    // With 100 entries stored and 120 asked for, the old array goes and a zeroed one of 120 is
    // allocated even when wanted was false. With no array and wanted false, nothing happens and
    // the result is still true.
    if (array != nullptr && arrayCount != count) {
        KivReleaseMeshArray(array);
        arrayCount = 0;
        wanted = true;
    }
    if (array != nullptr || !wanted) return true;
    // The count stays 0 until the allocation has succeeded, so a failure never leaves a null array
    // with a positive count.
    arrayCount = 0;
    array = KivNewMeshArray<float[3]>(count);
    if (array == nullptr) return false;
    arrayCount = count;
    return true;
}

}  // namespace

void KivCalculateTangentialCoordinateSystemsForBumpMapping(int& err, KivMesh* mesh,
                                                           bool withBinormals) {
    err = kKivNoError;
    if (mesh == nullptr || mesh->faceCount <= 0 || mesh->faces == nullptr || mesh->uvCount <= 0 ||
        mesh->uvs == nullptr) {
        return;
    }
    const int32_t count = mesh->uvCount;
    // A tangent array of another size takes requested binormals with it; binormals of another
    // size are resized in any case, since every entry up to the UV count is written.
    if (mesh->tangents != nullptr && mesh->tangentCount != count && withBinormals) {
        // Released here, the binormals are missing when SizeArray sees them below, and since they
        // are wanted they come back zeroed, even if their old size was already right.
        KivReleaseMeshArray(mesh->binormals);
        mesh->binormalCount = 0;
    }
    // When the tangents cannot be allocated, the short-circuit leaves the binormals as they are.
    if (!SizeArray(mesh->tangents, mesh->tangentCount, count, true) ||
        !SizeArray(mesh->binormals, mesh->binormalCount, count, withBinormals)) {
        err = kKivErrOutOfMemory;
        return;
    }
    // Faces overwrite tangents and need no cleared start; the zeros are for entries that no face
    // reaches, which would otherwise keep values of an earlier pass.
    std::fill_n(&mesh->tangents[0][0], 3 * static_cast<std::size_t>(count), 0.0f);
    for (int32_t f = 0; f < mesh->faceCount; ++f)
        KivCalculateTangentAndBinormalForFace(mesh, f, nullptr);
}

void KivCalculateTangentAndBinormalForFace(KivMesh* mesh, int face, FILE* log) {
    const KivFace* f = FrameFace(mesh, face);
    if (f == nullptr) return;
    FrameCorners frame;
    // All three corners are read, and repaired, before the basis is computed, because the frame
    // needs the whole triangle. Later corners of a larger face reuse this one tangent.
    for (int k = 0; k < kFrameCorners; ++k)
        ReadCorner(*mesh, *f, k, true, frame);
    float tangent[3], triangleBinormal[3];
    frame.Basis(tangent, triangleBinormal);

    // The reference starts as the triangle's binormal and then follows the corners. If it is (0,
    // 1, 0) and the cross product gives (0, -0.9, 0.1), the dot product is -0.9, so the corner
    // gets (0, 0.9, -0.1), which becomes the reference for the next one.
    float reference[3] = {triangleBinormal[0], triangleBinormal[1], triangleBinormal[2]};
    for (int i = 0; i < f->cornerCount; ++i) {
        const int32_t v = f->vertexIndices[i];
        if (Inside(v, mesh->tangentCount, mesh->tangents))
            std::copy(tangent, tangent + 3, mesh->tangents[v]);
        float normal[3] = {0.0f, 0.0f, 0.0f};
        if (Inside(v, mesh->normalCount, mesh->normals))
            std::copy(mesh->normals[v], mesh->normals[v] + 3, normal);
        float binormal[3];
        KivVectorCrossProduct(normal, tangent, binormal);
        if (KivDotProduct(binormal, reference) < 0.0f) KivInvertVector(binormal);
        // The reference moves on even when this corner has no place in the binormal array, so the
        // sign chain does not break at a skipped vertex.
        std::copy(binormal, binormal + 3, reference);
        const bool stored = Inside(v, mesh->binormalCount, mesh->binormals);
        if (stored) std::copy(binormal, binormal + 3, mesh->binormals[v]);
        if (log != nullptr) LogCorner(log, v, tangent, stored ? mesh->binormals[v] : nullptr);
    }
}

void KivCalculateSSETangentBinormalForFace(gml::Vector4f& tangent, gml::Vector4f& binormal,
                                           const KivMesh* mesh, int face, bool reversed,
                                           const TulSkinTransformer* skin) {
    // The fallback axes are set before the face is looked up, so the early return leaves usable
    // outputs.
    tangent = gml::Direction(1.0f, 0.0f, 0.0f);
    binormal = gml::Direction(0.0f, 1.0f, 0.0f);
    const KivFace* f = FrameFace(mesh, face);
    if (f == nullptr) return;
    FrameCorners frame;
    for (int k = 0; k < kFrameCorners; ++k) {
        const int corner = reversed ? 2 - k : k;
        const int32_t v = f->vertexIndices[corner];
        const int32_t t = UVIndex(*f, corner);
        gml::Vector4f p = gml::Point(0.0f, 0.0f, 0.0f);
        GetMeshVertexAsKivfloat4(p, mesh, v);
        if (skin != nullptr) p = skin->TransformPosition(p, v);
        // Finiteness is tested after skinning, so a transform that yields NaN or infinity is
        // caught as well. The zeros go into local copies, which keeps the mesh unchanged.
        float position[3] = {p[0], p[1], p[2]};
        float uv[2] = {0.0f, 0.0f};
        if (Inside(t, mesh->uvCount, mesh->uvs)) std::copy(mesh->uvs[t], mesh->uvs[t] + 2, uv);
        const bool badPosition = !Finite(position, 3);
        if (badPosition) position[0] = position[1] = position[2] = 0.0f;
        if (badPosition || !Finite(uv, 2)) uv[0] = uv[1] = 0.0f;
        frame.Set(k, position, uv);
    }
    float t[3], b[3];
    frame.Basis(t, b);
    tangent = gml::Direction(t[0], t[1], t[2]);
    binormal = gml::Direction(b[0], b[1], b[2]);
}

void GetMeshVertexAsKivfloat4(gml::Vector4f& out, const KivMesh* mesh, int vertex) {
    if (mesh == nullptr || !Inside(vertex, mesh->vertexCount, mesh->vertices)) {
        out = gml::Point(0.0f, 0.0f, 0.0f);
        return;
    }
    const float* p = mesh->vertices[vertex];
    out = gml::Point(p[0], p[1], p[2]);
}
