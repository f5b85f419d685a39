#include "host/model/SceneBulk.h"

#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <type_traits>

#include "host/model/BufferedPipe.h"
#include "host/model/ProcessFiles.h"

namespace marvane_host {

namespace {

// A mesh with fewer faces than this builds them on the reading thread.
constexpr uint32_t kFacesWorthAThread = 1 << 16;
// An array smaller than this travels in the stream however arrays are passed: a copy out of
// the writer's memory costs a call of the system, as its pages would.
constexpr std::size_t kArrayBytesWorthPassing = 1 << 16;

bool TravelsInTheStream(ArrayPassing passing, std::size_t bytes) {
    return passing == ArrayPassing::Sent || bytes < kArrayBytesWorthPassing;
}

// A mesh's counts and arrays, as the stream holds them ahead of its name and arrays (the dump
// drops meshes' names).
struct BulkHeader {
    uint32_t vertices = 0;
    uint32_t faces = 0;
    uint32_t corners = 0;     // of all faces together
    uint32_t arrays = 0;      // one bit an array, in the order of ForEachArray
    uint32_t nameLength = 0;  // the mesh's name follows the header
    std::array<uint32_t, AI_MAX_NUMBER_OF_TEXTURECOORDS> uvComponents = {};
};
static_assert(sizeof(BulkHeader) == 20 + 4 * AI_MAX_NUMBER_OF_TEXTURECOORDS);

// Every array of a mesh, each visited with its place in the order.
template <class Visit>
void ForEachArray(aiMesh& mesh, Visit visit) {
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
    header.faces = bulk.faceCount;
    header.corners = bulk.cornerCount;
    for (std::size_t a = 0; a < bulk.arrays.size(); ++a)
        header.arrays |= bulk.arrays[a].first != nullptr ? 1u << a : 0u;
    header.nameLength = std::min<uint32_t>(bulk.mesh->mName.length, MAXLEN - 1);
    std::copy_n(bulk.mesh->mNumUVComponents, AI_MAX_NUMBER_OF_TEXTURECOORDS,
                header.uvComponents.begin());
    return header;
}

uint32_t CornersOf(const aiFace& face) {
    return face.mIndices != nullptr ? face.mNumIndices : 0;
}

// The faces' corner counts, then their corners, gathered by the stream so that the reader
// takes one part in while the next is gathered.
bool WriteFaces(const MeshBulk& bulk, BufferedPipeWriter& out) {
    bool written = true;
    for (uint32_t f = 0; f < bulk.faceCount && written; ++f) {
        const uint32_t corners = CornersOf(bulk.faces[f]);
        written = out.Put(&corners, sizeof corners);
    }
    for (uint32_t f = 0; f < bulk.faceCount && written; ++f)
        written = out.Put(bulk.faces[f].mIndices, CornersOf(bulk.faces[f]) * sizeof(uint32_t));
    return written;
}

// The faces from their corner counts: one allocation each, as a face owns its corners.
std::unique_ptr<aiFace[]> FacesOfCounts(const uint32_t* counts, std::size_t count) {
    std::unique_ptr<aiFace[]> faces(new aiFace[count]);
    for (std::size_t f = 0; f < count; ++f) {
        faces[f].mIndices = counts[f] > 0 ? new unsigned[counts[f]] : nullptr;
        faces[f].mNumIndices = counts[f];
    }
    return faces;
}

void FillCorners(aiFace* faces, std::size_t count, const uint32_t* corners) {
    for (std::size_t f = 0, at = 0; f < count; at += faces[f++].mNumIndices)
        std::copy_n(corners + at, faces[f].mNumIndices, faces[f].mIndices);
}

// A large mesh's faces, made while their corners come, then filled once these have come (a
// broken promise when they do not).
std::unique_ptr<aiFace[]> BuildFaces(const uint32_t* counts, std::size_t count,
                                     std::future<const uint32_t*> cornersRead) {
    std::unique_ptr<aiFace[]> faces = FacesOfCounts(counts, count);
    FillCorners(faces.get(), count, cornersRead.get());
    return faces;
}

// An array of count values about to be read in whole, its pages not yet touched.
template <class Element>
std::unique_ptr<Element[]> ArrayToFill(std::size_t count) {
    std::unique_ptr<Element[]> values(new Element[count]);
    PreferLargePages(values.get(), sizeof(Element) * count);
    return values;
}

// What the reader may still allocate for what the stream declares. The writer holds every
// face, corner and array it sends, and nodes' mesh and child lists, so a stream that declares
// more than the writer's memory is false: it is refused before anything is allocated for it.
class BulkBudget {
  public:
    explicit BulkBudget(uint64_t bytes) : mLeft(bytes) {}

    bool Take(uint64_t count, uint64_t size) {
        uint64_t bytes = 0;
        if (__builtin_mul_overflow(count, size, &bytes) || bytes > mLeft) return false;
        mLeft -= bytes;
        return true;
    }

  private:
    uint64_t mLeft;
};

// Fills values with bytes bytes of an array, as the writer passed it.
bool ReadArray(BufferedPipeReader& in, ArrayPassing passing, pid_t writer, void* values,
               std::size_t bytes) {
    if (TravelsInTheStream(passing, bytes)) return in.Take(values, bytes);
    uint64_t address = 0;
    return in.Take(&address, sizeof address) &&
           ReadFromProcess(writer, reinterpret_cast<const void*>(address), values, bytes);
}

// A mesh's faces, built from its corner counts and corners: a large mesh's on a thread of
// their own while the rest of the bulk comes in, a small one's once it has come (a thread, a
// promise and its waking would cost a small mesh more than its faces).
struct PendingFaces {
    aiMesh* mesh = nullptr;
    uint32_t count = 0;
    std::unique_ptr<uint32_t[]> counts, corners;
    std::future<std::unique_ptr<aiFace[]>> building;  // a large mesh's; joined before what it
                                                      // reads is freed
    std::promise<const uint32_t*> cornersRead;        // broken first, for building to end
};

// A mesh's counts, name and arrays, and its faces' corner counts and corners, its faces left
// building.
bool ReadMesh(aiMesh& mesh, BufferedPipeReader& in, ArrayPassing passing, pid_t writer,
              BulkBudget& budget, std::vector<PendingFaces>& pending) {
    BulkHeader header;
    if (!in.Take(&header, sizeof header) || header.vertices != mesh.mNumVertices ||
        header.nameLength >= MAXLEN || !budget.Take(header.faces, sizeof(aiFace)) ||
        !budget.Take(header.corners, sizeof(uint32_t)) ||
        !in.Take(mesh.mName.data, header.nameLength))
        return false;
    mesh.mName.length = header.nameLength;
    mesh.mName.data[header.nameLength] = '\0';
    std::copy(header.uvComponents.begin(), header.uvComponents.end(), mesh.mNumUVComponents);
    PendingFaces& faces = pending.emplace_back();
    faces.mesh = &mesh;
    faces.count = header.faces;
    faces.counts = ArrayToFill<uint32_t>(header.faces);
    if (!in.Take(faces.counts.get(), header.faces * sizeof(uint32_t)) ||
        std::accumulate(faces.counts.get(), faces.counts.get() + header.faces, uint64_t(0)) !=
            header.corners)
        return false;
    const bool onAThread = header.faces >= kFacesWorthAThread;
    if (onAThread)
        faces.building = std::async(std::launch::async, BuildFaces, faces.counts.get(),
                                    std::size_t(header.faces), faces.cornersRead.get_future());
    faces.corners = ArrayToFill<uint32_t>(header.corners);
    if (!in.Take(faces.corners.get(), header.corners * sizeof(uint32_t))) return false;
    if (onAThread) faces.cornersRead.set_value(faces.corners.get());
    bool read = true;
    ForEachArray(mesh, [&](uint32_t place, auto*& array) {
        if (!read || (header.arrays & 1u << place) == 0) return;
        using Element = std::remove_reference_t<decltype(*array)>;
        if (!(read = budget.Take(header.vertices, sizeof(Element)))) return;
        std::unique_ptr<Element[]> values = ArrayToFill<Element>(header.vertices);
        read = ReadArray(in, passing, writer, values.get(), sizeof(Element) * header.vertices);
        delete[] array;
        array = values.release();
    });
    return read;
}

// Gives each mesh its faces once they are built.
void AttachFaces(std::vector<PendingFaces>& pending) {
    for (PendingFaces& faces : pending) {
        std::unique_ptr<aiFace[]> built;
        if (faces.building.valid()) {
            built = faces.building.get();
        } else {
            built = FacesOfCounts(faces.counts.get(), faces.count);
            FillCorners(built.get(), faces.count, faces.corners.get());
        }
        delete[] faces.mesh->mFaces;
        faces.mesh->mFaces = built.release();
        faces.mesh->mNumFaces = faces.count;
    }
}

// A node's record in the stream: its name's length, the name, its transformation, its mesh
// count and meshes, and its child count.
void PutNode(std::string& out, const aiNode& node) {
    const auto put32 = [&](uint32_t value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    put32(node.mName.length);
    out.append(node.mName.data, node.mName.length);
    out.append(reinterpret_cast<const char*>(&node.mTransformation), sizeof node.mTransformation);
    const unsigned meshes = node.mMeshes != nullptr ? node.mNumMeshes : 0;
    put32(meshes);
    out.append(reinterpret_cast<const char*>(node.mMeshes), meshes * sizeof(unsigned));
    put32(node.mChildren != nullptr ? node.mNumChildren : 0);
}

std::string FlattenNodes(const aiNode& root) {
    std::string out;
    std::vector<const aiNode*> pending = {&root};
    uint32_t count = 0;
    out.append(sizeof count, '\0');
    while (!pending.empty()) {
        const aiNode* node = pending.back();
        pending.pop_back();
        PutNode(out, *node);
        ++count;
        // The first child is read first: it goes on the stack last.
        for (unsigned c = node->mChildren != nullptr ? node->mNumChildren : 0; c-- > 0;)
            pending.push_back(node->mChildren[c]);
    }
    std::memcpy(out.data(), &count, sizeof count);
    return out;
}

// One node's record, its children not yet attached; null when the stream ends first or
// declares more children than nodes are left.
std::unique_ptr<aiNode> ReadNode(BufferedPipeReader& in, uint32_t nodesLeft, BulkBudget& budget,
                                 uint32_t& children) {
    uint32_t length = 0;
    if (!in.Take(&length, sizeof length) || length >= MAXLEN) return nullptr;
    auto node = std::make_unique<aiNode>();
    uint32_t meshes = 0;
    if (!in.Take(node->mName.data, length) ||
        !in.Take(&node->mTransformation, sizeof node->mTransformation) ||
        !in.Take(&meshes, sizeof meshes) || !budget.Take(meshes, sizeof(unsigned)))
        return nullptr;
    node->mName.length = length;
    node->mName.data[length] = '\0';
    if (meshes > 0) {
        node->mMeshes = new unsigned[meshes];
        node->mNumMeshes = meshes;
        if (!in.Take(node->mMeshes, meshes * sizeof(unsigned))) return nullptr;
    }
    if (!in.Take(&children, sizeof children) || children > nodesLeft ||
        !budget.Take(children, sizeof(aiNode*)))
        return nullptr;
    if (children > 0) node->mChildren = new aiNode*[children];
    return node;
}

// The tree as flattened, each node before its children; null when the stream does not hold a
// whole tree.
std::unique_ptr<aiNode> ReadNodeTree(BufferedPipeReader& in, BulkBudget& budget) {
    uint32_t count = 0;
    if (!in.Take(&count, sizeof count) || count == 0) return nullptr;
    std::unique_ptr<aiNode> root;
    // Nodes whose children are still to come, with how many.
    std::vector<std::pair<aiNode*, uint32_t>> open;
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t children = 0;
        std::unique_ptr<aiNode> node = ReadNode(in, count - n - 1, budget, children);
        if (!node || (n > 0) == open.empty()) return nullptr;
        aiNode* read = node.get();
        if (n == 0) {
            root = std::move(node);
        } else {
            aiNode* parent = open.back().first;
            read->mParent = parent;
            parent->mChildren[parent->mNumChildren++] = node.release();
            if (--open.back().second == 0) open.pop_back();
        }
        if (children > 0) open.emplace_back(read, children);
    }
    return open.empty() ? std::move(root) : nullptr;
}

}  // namespace

SceneBulk TakeSceneBulk(aiScene& model) {
    SceneBulk taken;
    for (unsigned m = 0; m < model.mNumMeshes && model.mMeshes != nullptr; ++m) {
        aiMesh* mesh = model.mMeshes[m];
        if (mesh == nullptr) continue;
        MeshBulk bulk;
        bulk.mesh = mesh;
        ForEachArray(*mesh, [&](uint32_t, auto*& array) {
            bulk.arrays.emplace_back(array, sizeof *array * mesh->mNumVertices);
            array = nullptr;
        });
        bulk.faces = mesh->mFaces;
        bulk.faceCount = mesh->mFaces != nullptr ? mesh->mNumFaces : 0;
        for (uint32_t f = 0; f < bulk.faceCount; ++f)
            bulk.cornerCount += CornersOf(bulk.faces[f]);
        mesh->mFaces = nullptr;
        mesh->mNumFaces = 0;
        taken.meshes.push_back(std::move(bulk));
    }
    if (model.mRootNode != nullptr) {
        taken.nodes = FlattenNodes(*model.mRootNode);
        model.mRootNode = new aiNode(model.mRootNode->mName.C_Str());
    }
    return taken;
}

bool WriteSceneBulk(const SceneBulk& taken, int descriptor, ArrayPassing passing) {
    BufferedPipeWriter out(descriptor);
    for (const MeshBulk& bulk : taken.meshes) {
        const BulkHeader header = HeaderOf(bulk);
        if (!out.Put(&header, sizeof header) || !out.Put(bulk.mesh->mName.data, header.nameLength))
            return false;
        bool written = WriteFaces(bulk, out);
        for (const auto& [values, bytes] : bulk.arrays) {
            if (values == nullptr || !written) continue;
            const auto address = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(values));
            if (!TravelsInTheStream(passing, bytes))
                written = out.Put(&address, sizeof address);
            else if (bytes < kArrayBytesWorthPassing)
                written = out.Put(values, bytes);
            else
                written = out.Lend(values, bytes);
        }
        if (!written) return false;
    }
    return out.Put(taken.nodes.data(), taken.nodes.size()) && out.Flush();
}

bool ReadSceneBulk(aiScene& model, int descriptor, ArrayPassing passing, pid_t writer,
                   const std::function<void()>& taken, uint64_t writerBytes) {
    BulkBudget budget(writerBytes);
    BufferedPipeReader in(descriptor);
    std::vector<PendingFaces> pending;
    pending.reserve(model.mMeshes != nullptr ? model.mNumMeshes : 0);
    for (unsigned m = 0; m < model.mNumMeshes && model.mMeshes != nullptr; ++m)
        if (model.mMeshes[m] == nullptr ||
            !ReadMesh(*model.mMeshes[m], in, passing, writer, budget, pending))
            return false;
    std::unique_ptr<aiNode> root;
    if (model.mRootNode != nullptr && !(root = ReadNodeTree(in, budget))) return false;
    if (taken) taken();
    AttachFaces(pending);
    if (root) {
        delete model.mRootNode;
        model.mRootNode = root.release();
    }
    return true;
}

}  // namespace marvane_host
