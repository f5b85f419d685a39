/*
 * Allocates, copies, moves and frees the heap arrays that a KivMesh record points to. Arrays come
 * zero-filled from NewArray and go back through Release, which nulls the pointer, so KillMesh can
 * run again on a record it has already emptied. InitMesh and CopyMesh lean on this: when an
 * allocation throws part way, KillMesh clears the record, directly or through the destructor, and
 * the caller gets false or null. The release loops run on faceCount, boneCount and morphCount,
 * which must match their arrays until those are freed.
 */
#include "scene/source/KivMeshRecord.h"

#include <cstring>
#include <memory>
#include <new>
#include <source_location>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivSceneLists.h"

namespace {

// Values that initialisation gives the host's fields.
constexpr int32_t kInitialHostValue344 = 87;
constexpr int32_t kInitialHostValue352 = 1;
constexpr int32_t kInitialHostValue800 = -1;

// A zero-filled array of count elements from the engine allocator, recorded under the
// caller's line; null for a count of 0 or less. Throws kiv_exception when memory runs out.
template <class T>
T* NewArray(int64_t count, std::source_location where = std::source_location::current()) {
    // With T = float[3] and a count of 100 the block is 1200 bytes. The product is formed in 64
    // bits, so a 32-bit count cannot overflow it.
    if (count <= 0) return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    void* block =
        KivMemoryAllocLog(bytes, where.file_name(), static_cast<int32_t>(where.line()), true);
    std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

// A copy of the first count elements of source; null when there is nothing to copy.
template <class T>
T* CopyArray(const T* source, int64_t count,
             std::source_location where = std::source_location::current()) {
    if (source == nullptr || count <= 0) return nullptr;
    // Passing where on keeps the recorded line at the statement that asked for the copy; left out,
    // the default argument would name this line for all copies.
    T* copy = NewArray<T>(count, where);
    std::memcpy(static_cast<void*>(copy), source, static_cast<std::size_t>(count) * sizeof(T));
    return copy;
}

// Frees an array made by NewArray and nulls the caller's pointer through the reference, so a
// second release does nothing. Memory that the elements point to must be released first, as the
// face, bone and morph loops do.
template <class T>
void Release(T*& array) {
    if (array != nullptr) KivMemoryFree(array);
    array = nullptr;
}

// A face's index arrays may alias one another (most often the vertex indices); each
// distinct array is released once.
void ReleaseFaceArrays(KivFace& face) {
    int32_t** attributes[] = {&face.normalIndices, &face.colorIndices, &face.uvIndices};
    for (std::size_t i = 0; i < std::size(attributes); ++i) {
        int32_t* array = *attributes[i];
        // Comparing with vertexIndices and the earlier attributes finds aliases. If normalIndices
        // and uvIndices share an array that vertexIndices does not use, it is freed at i = 0 and
        // skipped at i = 2; an array shared with vertexIndices is left for the Release after the
        // loops.
        bool releasedBefore = array == face.vertexIndices;
        for (std::size_t j = 0; j < i; ++j)
            releasedBefore = releasedBefore || array == *attributes[j];
        if (array != nullptr && !releasedBefore) KivMemoryFree(array);
    }
    // The attribute pointers are nulled after the loop, not inside it, because the alias test
    // still reads the earlier ones.
    for (int32_t** attribute : attributes)
        *attribute = nullptr;
    Release(face.vertexIndices);
    Release(face.tessellationTriangles);
}

void ReleaseFaces(KivMesh& mesh) {
    if (mesh.faces == nullptr) return;
    for (int32_t i = 0; i < mesh.faceCount; ++i)
        ReleaseFaceArrays(mesh.faces[i]);
    Release(mesh.faces);
}

void ReleaseBones(KivMesh& mesh) {
    KivListDelete(&mesh.boneNames);
    if (mesh.bones != nullptr) {
        for (int32_t i = 0; i < mesh.boneCount; ++i)
            Release(mesh.bones[i].weights);
    }
    Release(mesh.bones);
    mesh.boneCount = 0;
}

void ReleaseMorphs(KivMesh& mesh) {
    if (mesh.morphs != nullptr) {
        for (int32_t i = 0; i < mesh.morphCount; ++i) {
            Release(mesh.morphs[i].positionDeltas);
            Release(mesh.morphs[i].normalDeltas);
        }
    }
    Release(mesh.morphs);
    mesh.morphCount = 0;
}

// Deep-copies the faces. Each index array gets a block of its own with cornerCount elements, so
// arrays that alias in the source are separate in the copy.
void CopyFaces(const KivMesh& source, KivMesh& copy) {
    copy.faceCount = source.faceCount;
    if (source.faces == nullptr) return;
    // The records start zeroed, so if a later allocation throws, faces not reached yet hold null
    // pointers and ReleaseFaces can still walk all faceCount of them.
    copy.faces = NewArray<KivFace>(source.faceCount);
    for (int32_t i = 0; i < source.faceCount; ++i) {
        const KivFace& from = source.faces[i];
        KivFace& to = copy.faces[i];
        to.cornerCount = from.cornerCount;
        to.flags = from.flags;
        to.hostWord = from.hostWord;
        to.materialIndex = from.materialIndex;
        std::memcpy(to.halfEdges, from.halfEdges, sizeof(to.halfEdges));
        std::memcpy(to.normal, from.normal, sizeof(to.normal));
        to.vertexIndices = CopyArray(from.vertexIndices, from.cornerCount);
        to.normalIndices = CopyArray(from.normalIndices, from.cornerCount);
        to.colorIndices = CopyArray(from.colorIndices, from.cornerCount);
        to.uvIndices = CopyArray(from.uvIndices, from.cornerCount);
        to.tessellationTriangleCount = from.tessellationTriangleCount;
        to.tessellationTriangles =
            CopyArray(from.tessellationTriangles, from.tessellationTriangleCount);
    }
}

void CopyBones(const KivMesh& source, KivMesh& copy) {
    copy.boneCount = source.boneCount;
    std::memcpy(copy.boneMatrix, source.boneMatrix, sizeof(copy.boneMatrix));
    // The name list is copied before the test for bone records, so a mesh with names but no
    // records keeps its names. An element is linked in as soon as it is filled, which leaves it
    // reachable for ReleaseBones if a later allocation throws.
    for (const KivList* from = source.boneNames; from != nullptr; from = from->next) {
        KivList* element = new (NewArray<KivList>(1)) KivList{};
        std::memcpy(element->name, from->name, sizeof(element->name));
        KivListAdd(&copy.boneNames, element);
    }
    if (source.bones == nullptr) return;
    copy.bones = NewArray<KivBone>(source.boneCount);
    for (int32_t i = 0; i < source.boneCount; ++i) {
        const KivBone& from = source.bones[i];
        KivBone& to = copy.bones[i];
        std::memcpy(to.name, from.name, sizeof(to.name));
        to.weightCount = from.weightCount;
        to.weights = CopyArray(from.weights, from.weightCount);
        std::memcpy(to.matrixA, from.matrixA, sizeof(to.matrixA));
        std::memcpy(to.matrixB, from.matrixB, sizeof(to.matrixB));
    }
}

void CopyMorphs(const KivMesh& source, KivMesh& copy) {
    copy.morphCount = source.morphCount;
    if (source.morphs == nullptr) return;
    copy.morphs = NewArray<KivMorph>(source.morphCount);
    for (int32_t i = 0; i < source.morphCount; ++i) {
        const KivMorph& from = source.morphs[i];
        KivMorph& to = copy.morphs[i];
        std::memcpy(to.name, from.name, sizeof(to.name));
        to.hostWord = from.hostWord;
        to.positionDeltaCount = from.positionDeltaCount;
        to.positionDeltas = CopyArray(from.positionDeltas, from.positionDeltaCount);
        to.normalDeltaCount = from.normalDeltaCount;
        to.normalDeltas = CopyArray(from.normalDeltas, from.normalDeltaCount);
    }
}

// Fills a fresh (zero) record; throws kiv_exception when memory runs out, leaving a partial
// copy that KillMesh releases.
void CopyContent(const KivMesh& source, KivMesh& copy) {
    std::memcpy(copy.name, source.name, sizeof(copy.name));
    copy.vertexCount = source.vertexCount;
    copy.vertices = CopyArray(source.vertices, source.vertexCount);
    copy.weldMap = CopyArray(source.weldMap, source.vertexCount);
    copy.uvCount = source.uvCount;
    copy.uvs = CopyArray(source.uvs, source.uvCount);
    copy.normalCount = source.normalCount;
    copy.normals = CopyArray(source.normals, source.normalCount);
    copy.colorCount = source.colorCount;
    copy.colors = CopyArray(source.colors, source.colorCount);
    copy.auxiliaryCount = source.auxiliaryCount;
    copy.auxiliaryA = CopyArray(source.auxiliaryA, source.auxiliaryCount);
    copy.auxiliaryB = CopyArray(source.auxiliaryB, source.auxiliaryCount);
    copy.auxiliaryScalars = CopyArray(source.auxiliaryScalars, source.auxiliaryCount);
    copy.tangentCount = source.tangentCount;
    copy.tangents = CopyArray(source.tangents, source.tangentCount);
    copy.binormalCount = source.binormalCount;
    copy.binormals = CopyArray(source.binormals, source.binormalCount);
    copy.triangleCount = source.triangleCount;
    copy.triangles = CopyArray(source.triangles, source.triangleCount);
    copy.edgeCount = source.edgeCount;
    copy.edges = CopyArray(source.edges, source.edgeCount);
    CopyFaces(source, copy);

    std::memcpy(copy.transform, source.transform, sizeof(copy.transform));
    copy.hasTransform = source.hasTransform;
    std::memcpy(copy.hostMatrix, source.hostMatrix, sizeof(copy.hostMatrix));
    copy.hostFlag488 = source.hostFlag488;
    copy.hostValue344 = source.hostValue344;
    copy.displayMode = source.displayMode;
    copy.hostValue352 = source.hostValue352;
    // Copying one byte less than the field holds and writing a 0 into the last one ends the string
    // even when the source fills the whole field.
    std::memcpy(copy.uniqueID, source.uniqueID, sizeof(copy.uniqueID) - 1);
    copy.uniqueID[sizeof(copy.uniqueID) - 1] = 0;
    copy.unified = source.unified;
    copy.volume = source.volume;
    copy.catchesShadows = source.catchesShadows;
    copy.castsShadows = source.castsShadows;
    copy.invisible = source.invisible;
    copy.shadowOpacity = source.shadowOpacity;
    copy.materialRunCount = source.materialRunCount;
    copy.materialRuns = CopyArray(source.materialRuns, source.materialRunCount);
    copy.untransformedBox = source.untransformedBox;
    copy.boundingBox = source.boundingBox;
    copy.simplified = source.simplified;

    CopyBones(source, copy);
    CopyMorphs(source, copy);
    // This call reports failure by its result; turning that into the exception that the array
    // copies throw gives CopyMesh a single failure path.
    if (!KivDuplicatePreservation(source.preservation, copy.preservation))
        throw kiv_exception(kKivErrOutOfMemory);
}

}  // namespace

KivMesh::~KivMesh() {
    KillMesh();
}

KivMesh* KivMesh::CreateAndInitializeMesh(const char* meshName, int32_t vertexTotal,
                                          int32_t faceTotal, int32_t uvTotal, int32_t normalTotal,
                                          int32_t auxiliaryTotal, int32_t colorTotal) {
    std::unique_ptr<KivMesh> mesh(new (std::nothrow) KivMesh(meshName));
    if (mesh == nullptr) return nullptr;
    if (!mesh->InitMesh(vertexTotal, faceTotal, uvTotal, normalTotal, auxiliaryTotal, colorTotal))
        return nullptr;
    return mesh.release();
}

bool KivMesh::InitMesh(int32_t vertexTotal, int32_t faceTotal, int32_t uvTotal, int32_t normalTotal,
                       int32_t auxiliaryTotal, int32_t colorTotal) {
    // Must come before the new counts are stored, because ReleaseFaces walks the old array with
    // faceCount. Going from 10 faces to 500 with the count set first would read 490 records past
    // its end.
    KillMesh();
    hostValue344 = kInitialHostValue344;
    hasTransform = 0;
    hostFlag488 = 0;
    KivIdentityMatrix(hostMatrix);
    vertexCount = vertexTotal;
    faceCount = faceTotal;
    uvCount = uvTotal;
    normalCount = normalTotal;
    auxiliaryCount = auxiliaryTotal;
    colorCount = colorTotal;
    tangentCount = 0;
    binormalCount = 0;
    triangleCount = 0;
    try {
        vertices = NewArray<float[3]>(vertexTotal);
        colors = NewArray<float[3]>(colorTotal);
        auxiliaryA = NewArray<float[3]>(auxiliaryTotal);
        uvs = NewArray<float[2]>(uvTotal);
        normals = NewArray<float[3]>(normalTotal);
        faces = NewArray<KivFace>(faceTotal);
        auxiliaryB = NewArray<float[3]>(auxiliaryTotal);
        auxiliaryScalars = NewArray<float>(auxiliaryTotal);
    } catch (const kiv_exception&) {
        // The KillMesh at the start nulled the pointers, so this frees just the arrays made before
        // the failure. If normals fails, then vertices, colors, auxiliaryA and uvs are freed and
        // the rest are still null.
        KillMesh();
        return false;
    }
    displayMode = KivMeshDisplayMode::Default;
    hostValue352 = kInitialHostValue352;
    volume = 0;
    invisible = 0;
    catchesShadows = 1;
    castsShadows = 1;
    shadowOpacity = 1.0f;
    hostValue800 = kInitialHostValue800;
    sharesGeometry = 0;
    geometrySource = nullptr;
    kind = KivMeshKind::Ordinary;
    return true;
}

// Frees what the record owns. Of the counts, edgeCount, boneCount and morphCount go to 0;
// vertexCount, faceCount and the others keep their values, so after this call they say nothing
// about their arrays until they are set again.
void KivMesh::KillMesh() {
    Release(vertices);
    Release(weldMap);
    Release(normals);
    Release(tangents);
    Release(binormals);
    Release(triangles);
    ReleaseFaces(*this);
    Release(uvs);
    Release(colors);
    Release(auxiliaryA);
    Release(auxiliaryB);
    Release(auxiliaryScalars);
    Release(edges);
    edgeCount = 0;
    Release(materialRuns);
    KivKillPreservation(preservation);
    preservation = nullptr;
    weldSuppression = 0;
    ReleaseBones(*this);
    ReleaseMorphs(*this);
}

// The bool has no effect. If CopyContent throws, the unique_ptr destroys the partial copy and the
// destructor frees the arrays it had received; the source is const and stays as it was.
KivMesh* KivMesh::CopyMesh(bool) const {
    std::unique_ptr<KivMesh> copy(new (std::nothrow) KivMesh());
    if (copy == nullptr) return nullptr;
    try {
        CopyContent(*this, *copy);
    } catch (const kiv_exception&) {
        return nullptr;
    }
    return copy.release();
}

bool KivMesh::MoveContentFromMesh(KivMesh* other) {
    if (other == nullptr) return false;
    // Moving a mesh onto itself would release the very content it is to keep.
    if (other == this) return true;
    KillMesh();
    // The byte copy takes over all pointers at once, and zeroing other afterwards makes this
    // record their sole owner. Without that step both destructors would free the same arrays. The
    // other object is not deleted here, and its fields are 0, not the defaults that InitMesh sets.
    std::memcpy(static_cast<void*>(this), other, sizeof(KivMesh));
    std::memset(static_cast<void*>(other), 0, sizeof(KivMesh));
    return true;
}

void KivMesh::DebugCheckIfAllVertexColorsAreSame() const {}

void KivKillMeshEdges(KivMesh* mesh) {
    if (mesh == nullptr) return;
    Release(mesh->edges);
    mesh->edgeCount = 0;
    if (mesh->faces == nullptr) return;
    for (int32_t i = 0; i < mesh->faceCount; ++i) {
        // The faces stay alive here, so references into the freed edge array have to be marked.
        // With the low 31 bits set, 5 becomes 0x7FFFFFFF and 0x80000005 becomes 0xFFFFFFFF.
        for (KivHalfEdgeIndexT& reference : mesh->faces[i].halfEdges)
            reference |= KivHalfEdgeIndex::Unset;
    }
}

void KivKillMeshBones(KivMesh* mesh) {
    if (mesh == nullptr || mesh->boneCount == 0) return;
    ReleaseBones(*mesh);
}

void KivKillMeshMorphs(KivMesh* mesh) {
    if (mesh == nullptr || mesh->morphCount == 0) return;
    ReleaseMorphs(*mesh);
}
