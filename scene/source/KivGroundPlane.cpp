/*
 * Sizes a quad under a bounding box and turns it into a two-triangle mesh. The quad carries its up
 * direction along, and the mesh builder uses that to choose the face table whose winding suits the
 * corner order. Corners go in before faces, and tangent frames are computed last, from the
 * finished geometry. The helpers report a failed allocation by returning false, which the builder
 * turns into an error code and a null result.
 */
#include "scene/source/KivGroundPlane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshBuilding.h"
#include "scene/source/KivTangentFrames.h"

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr float kMinimumHalfSizeOfR = 0.05f;
constexpr float kLiftOfDiagonal = 0.0001f;
constexpr int kInitialRoom = 10;
constexpr char kGroundPlaneName[] = "Ground Plane";

// Corners of each face for the up direction: counter-clockwise seen from above.
constexpr int32_t kYUpFaces[2][3] = {{1, 0, 3}, {1, 3, 2}};
// Differs from the Y-up table because the same corner order, seen from above, runs the opposite
// way round. Corners 1, 3, 0 are (x1, y0), (x0, y1), (x0, y0), which turn counter-clockwise about
// +z.
constexpr int32_t kZUpFaces[2][3] = {{1, 3, 0}, {1, 2, 3}};
constexpr float kCornerUVs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

void ReleaseFaceArrays(KivFace& face) {
    for (int32_t** array :
         {&face.vertexIndices, &face.normalIndices, &face.uvIndices, &face.colorIndices}) {
        // The null test lets this run on a face whose arrays were filled in part, and clearing the
        // pointers makes a repeated call harmless.
        if (*array != nullptr) KivMemoryFree(*array);
        *array = nullptr;
    }
}

// A face naming the three corners in all four index arrays; false when an array finds no
// memory (the others are then released).
bool MakeFace(KivFace& face, const int32_t (&corners)[3], int material) {
    // Resetting comes before the first allocation, since a failure part-way releases whatever the
    // four pointers hold.
    face = KivFace{};
    face.cornerCount = 3;
    face.flags = KivFaceFlags::Visible;
    face.materialIndex = material;
    for (int32_t** array :
         {&face.vertexIndices, &face.normalIndices, &face.uvIndices, &face.colorIndices}) {
        *array = static_cast<int32_t*>(KIV_ALLOC(sizeof(corners), false));
        if (*array == nullptr) {
            ReleaseFaceArrays(face);
            return false;
        }
        std::memcpy(*array, corners, sizeof(corners));
    }
    return true;
}

bool AddCorners(KivMesh& mesh, const KivGroundPlaneQuad& quad) {
    int vertexRoom = kInitialRoom, normalRoom = kInitialRoom, uvRoom = kInitialRoom;
    // Adds one position, one normal and one UV per corner, in step, so a single corner number can
    // serve in all the index arrays of a face. This relies on the mesh being empty at the start.
    for (int k = 0; k < 4; ++k) {
        float position[3], normal[3], uv[2];
        std::memcpy(position, quad.corners[k], sizeof(position));
        std::memcpy(normal, quad.normal, sizeof(normal));
        std::memcpy(uv, kCornerUVs[k], sizeof(uv));
        if (!KivAddVertexToMesh(&mesh, position, vertexRoom, false) ||
            !KivAddNormalToMesh(&mesh, normal, normalRoom) || !KivAddUVToMesh(&mesh, uv, uvRoom))
            return false;
    }
    return true;
}

bool AddFaces(KivMesh& mesh, const int32_t (&faces)[2][3], int material) {
    mesh.triangles = static_cast<int32_t(*)[3]>(KIV_ALLOC(sizeof(faces), false));
    if (mesh.triangles == nullptr) return false;
    // faces is a reference to the array, not a pointer, so sizeof covers all six indices.
    std::memcpy(mesh.triangles, faces, sizeof(faces));
    mesh.triangleCount = 2;
    int faceRoom = kInitialRoom;
    for (const auto& corners : faces) {
        KivFace face;
        if (!MakeFace(face, corners, material)) return false;
        // Until the mesh has accepted the face, its index arrays belong to this function and must
        // be released here on failure.
        if (!KivAddFaceToMesh(&mesh, &face, faceRoom)) {
            ReleaseFaceArrays(face);
            return false;
        }
    }
    return true;
}

}  // namespace

KivGroundPlaneQuad KivComputeGroundPlaneQuad(const KivBoundingBox& bounds, int upDirection,
                                             float scale, int square) {
    const float dx = bounds.xMax - bounds.xMin, dy = bounds.yMax - bounds.yMin,
                dz = bounds.zMax - bounds.zMin;
    // The squares are summed in float and widened afterwards, so an extremely large box can give
    // an infinite diagonal.
    const double diagonal = std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz));
    const float r = static_cast<float>(diagonal / kSqrt2);
    float hx = r * scale, hy = hx, hz = hx;
    if (square == 0) {
        // Keeps a flat box from giving a quad without width. For extents 0, 4, 12 and scale 1, the
        // diagonal is about 12.65 and r about 8.94, so hx becomes 0.447 instead of 0, while hy is
        // 2 and hz is 6.
        const float least = r * kMinimumHalfSizeOfR * scale;
        hx = std::max(least, dx * scale * 0.5f);
        hy = std::max(least, dy * scale * 0.5f);
        hz = std::max(least, dz * scale * 0.5f);
    }
    float lift = static_cast<float>(diagonal * static_cast<double>(kLiftOfDiagonal));
    // A square plane stays exactly at the bottom of the box; otherwise an infinite or NaN lift is
    // dropped so that it cannot spoil the height.
    if (!std::isfinite(lift) || square != 0) lift = 0.0f;

    KivGroundPlaneQuad quad;
    const float x0 = bounds.xCenter - hx, x1 = bounds.xCenter + hx;
    if (upDirection == kKivZUp) {
        quad.up = kKivZUp;
        const float z = bounds.zMin + lift;
        const float y0 = bounds.yCenter - hy, y1 = bounds.yCenter + hy;
        const float corners[4][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
        std::memcpy(quad.corners, corners, sizeof(corners));
        quad.normal[2] = 1.0f;
    } else {
        // Any upDirection other than kKivZUp ends up here, and the stored value is normalised to
        // kKivYUp for the later choice of faces.
        quad.up = kKivYUp;
        const float y = bounds.yMin + lift;
        const float z0 = bounds.zCenter - hz, z1 = bounds.zCenter + hz;
        const float corners[4][3] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
        std::memcpy(quad.corners, corners, sizeof(corners));
        quad.normal[1] = 1.0f;
    }
    return quad;
}

KivMesh* KivBuildGroundPlaneMesh(int& err, const KivGroundPlaneQuad& quad, int material) {
    err = kKivNoError;
    std::unique_ptr<KivMesh> mesh(new (std::nothrow) KivMesh(kGroundPlaneName));
    if (mesh == nullptr) {
        err = kKivErrOutOfMemory;
        return nullptr;
    }
    KivIdentityMatrix(mesh->transform);
    mesh->kind = KivMeshKind::GroundPlane;
    mesh->catchesShadows = 1;
    mesh->castsShadows = 0;
    mesh->invisible = 1;
    try {
        if (!AddCorners(*mesh, quad) ||
            !AddFaces(*mesh, quad.up == kKivZUp ? kZUpFaces : kYUpFaces, material)) {
            err = kKivErrOutOfMemory;
            return nullptr;
        }
        // May report through err or by throwing; a kiv_exception is turned into out of memory,
        // while a code left in err is passed on as it is.
        KivCalculateTangentialCoordinateSystemsForBumpMapping(err, mesh.get(), true);
    } catch (const kiv_exception&) {
        err = kKivErrOutOfMemory;
    }
    // On this path the unique_ptr still owns the mesh and deletes it; release below hands it to
    // the caller.
    if (err != kKivNoError) return nullptr;
    return mesh.release();
}
