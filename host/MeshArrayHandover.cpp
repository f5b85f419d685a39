/*
 * Strips the vertex arrays and faces from a scene's meshes, streams them as raw bytes and puts
 * them back into a matching scene on the other side. TakeMeshArrays must run before
 * WriteMeshArrays, and the scene must stay alive until the write ends, because the taken records
 * point at its meshes and arrays. ForEachArray fixes the array order that both sides share, and a
 * header ahead of each mesh tells the reader what follows.
 */
#include "host/MeshArrayHandover.h"

#include <assimp/scene.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <type_traits>

namespace marvane_host {

namespace {

// A mesh's counts and arrays, as the stream holds them ahead of its arrays.
struct BulkHeader {
    uint32_t vertices = 0;
    uint32_t faces = 0;
    uint32_t corners = 0;  // of all faces together
    // A clear bit means that the array is absent and that no bytes are sent for it.
    uint32_t arrays = 0;   // one bit an array, in the order of ForEachArray
    std::array<uint32_t, AI_MAX_NUMBER_OF_TEXTURECOORDS> uvComponents = {};
};
// The header crosses as its raw bytes, so it must hold nothing but its 32-bit words, with no
// padding.
static_assert(sizeof(BulkHeader) == 16 + 4 * AI_MAX_NUMBER_OF_TEXTURECOORDS);

bool WriteAll(int descriptor, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A pipe may accept only part of the data, hence the loop; a call interrupted by a signal
        // is simply repeated.
        const ssize_t wrote = write(descriptor, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool ReadAll(int descriptor, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(descriptor, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        // Zero means that the stream ended before size bytes came, which is a failure. A size of 0
        // succeeds without reading.
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Every array of a mesh, each visited with its place in the order.
template <class Visit>
void ForEachArray(aiMesh& mesh, Visit visit) {
    // Null arrays are visited too, so that a place means the same array in every mesh: the colour
    // sets always start at 4. The pointers are passed by reference, which lets a visitor replace
    // or clear them.
    uint32_t place = 0;
    visit(place++, mesh.mVertices);
    visit(place++, mesh.mNormals);
    visit(place++, mesh.mTangents);
    visit(place++, mesh.mBitangents);
    for (aiColor4D*& colours : mesh.mColors)
        visit(place++, colours);
    for (aiVector3D*& coordinates : mesh.mTextureCoords)
        visit(place++, coordinates);
}

BulkHeader HeaderOf(const MeshBulk& bulk) {
    BulkHeader header;
    header.vertices = bulk.mesh->mNumVertices;
    // The face count comes from the record, since TakeMeshArrays has set the mesh's own count to
    // 0. The vertex count is still on the mesh.
    header.faces = static_cast<uint32_t>(bulk.cornerCounts.size());
    header.corners = static_cast<uint32_t>(bulk.corners.size());
    for (std::size_t a = 0; a < bulk.arrays.size(); ++a)
        header.arrays |= bulk.arrays[a].first != nullptr ? 1u << a : 0u;
    std::copy_n(bulk.mesh->mNumUVComponents, AI_MAX_NUMBER_OF_TEXTURECOORDS,
                header.uvComponents.begin());
    return header;
}

bool ReadMesh(aiMesh& mesh, int descriptor) {
    BulkHeader header;
    // The vertex count is held in both the scene and the stream; a difference means that the two
    // are out of step.
    if (!ReadAll(descriptor, &header, sizeof header) || header.vertices != mesh.mNumVertices)
        return false;
    bool read = true;
    ForEachArray(mesh, [&](uint32_t place, auto*& array) {
        // After one failed read the remaining arrays are passed over, as the stream position can
        // no longer be relied on.
        if (!read || (header.arrays & 1u << place) == 0) return;
        using Element = std::remove_reference_t<decltype(*array)>;
        // The new array is held here until its read succeeds, and only then replaces the mesh's
        // own. It comes from new[] because the mesh frees its arrays with delete[].
        std::unique_ptr<Element[]> values(new Element[header.vertices]);
        read = ReadAll(descriptor, values.get(), sizeof(Element) * header.vertices);
        delete[] array;
        array = values.release();
    });
    std::vector<uint32_t> counts(header.faces), corners(header.corners);
    if (!read || !ReadAll(descriptor, counts.data(), counts.size() * sizeof(uint32_t)) ||
        !ReadAll(descriptor, corners.data(), corners.size() * sizeof(uint32_t)))
        return false;
    std::unique_ptr<aiFace[]> faces(new aiFace[header.faces]);
    std::size_t at = 0;
    for (uint32_t f = 0; f < header.faces; ++f) {
        // Written as a subtraction because at never exceeds the corner total, so nothing can wrap.
        // With 6 corners and 4 used, a face that claims 3 is refused, as 3 > 2.
        if (counts[f] > corners.size() - at) return false;
        aiFace& face = faces[f];
        face.mNumIndices = counts[f];
        face.mIndices = counts[f] > 0 ? new unsigned[counts[f]] : nullptr;
        std::copy_n(corners.begin() + static_cast<std::ptrdiff_t>(at), counts[f], face.mIndices);
        at += counts[f];
    }
    // The old faces go only once every new one is built; on an earlier return the unique_ptr frees
    // the new faces, and each of them its indices.
    delete[] mesh.mFaces;
    mesh.mFaces = faces.release();
    mesh.mNumFaces = header.faces;
    std::copy(header.uvComponents.begin(), header.uvComponents.end(), mesh.mNumUVComponents);
    return true;
}

}  // namespace

std::vector<MeshBulk> TakeMeshArrays(aiScene& model) {
    std::vector<MeshBulk> taken;
    for (unsigned m = 0; m < model.mNumMeshes && model.mMeshes != nullptr; ++m) {
        aiMesh* mesh = model.mMeshes[m];
        if (mesh == nullptr) continue;
        MeshBulk bulk;
        bulk.mesh = mesh;
        ForEachArray(*mesh, [&](uint32_t, auto*& array) {
            // Null arrays are recorded as well, so that an entry's index equals its place, which
            // HeaderOf turns into a bit. sizeof does not evaluate the pointer, so null is no
            // problem here.
            bulk.arrays.emplace_back(array, sizeof *array * mesh->mNumVertices);
            // Cleared so that whatever walks the mesh next finds no array to write.
            array = nullptr;
        });
        const unsigned faces = mesh->mFaces != nullptr ? mesh->mNumFaces : 0;
        bulk.cornerCounts.resize(faces);
        for (unsigned f = 0; f < faces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // The corners of all faces are joined into one list, with the counts to split it
            // again: a triangle and a quad give counts 3 and 4 and seven corners.
            bulk.cornerCounts[f] = face.mIndices != nullptr ? face.mNumIndices : 0;
            bulk.corners.insert(bulk.corners.end(), face.mIndices,
                                face.mIndices + bulk.cornerCounts[f]);
        }
        mesh->mFaces = nullptr;
        mesh->mNumFaces = 0;
        taken.push_back(std::move(bulk));
    }
    return taken;
}

bool WriteMeshArrays(const std::vector<MeshBulk>& taken, int descriptor) {
    for (const MeshBulk& bulk : taken) {
        const BulkHeader header = HeaderOf(bulk);
        if (!WriteAll(descriptor, &header, sizeof header)) return false;
        bool written = true;
        // Skips the arrays whose header bit is clear, in step with ReadMesh.
        for (const auto& [values, bytes] : bulk.arrays)
            if (values != nullptr) written = written && WriteAll(descriptor, values, bytes);
        if (!written ||
            !WriteAll(descriptor, bulk.cornerCounts.data(),
                      bulk.cornerCounts.size() * sizeof(uint32_t)) ||
            !WriteAll(descriptor, bulk.corners.data(), bulk.corners.size() * sizeof(uint32_t)))
            return false;
    }
    return true;
}

bool ReadMeshArrays(aiScene& model, int descriptor) {
    // The meshes are read in scene order, the order they were written in; the stream carries no
    // mesh index.
    for (unsigned m = 0; m < model.mNumMeshes && model.mMeshes != nullptr; ++m)
        if (model.mMeshes[m] == nullptr || !ReadMesh(*model.mMeshes[m], descriptor)) return false;
    return true;
}

}  // namespace marvane_host
