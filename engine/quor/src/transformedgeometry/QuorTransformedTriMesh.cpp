/*
 * Turns a triangle mesh and a matrix into world-space vertex records, a packed array of usable
 * triangles and a tree over them. The work runs in three stages that hand over through mStep: the
 * first checks the mesh and makes the pre-shaders, the second fills the arrays, on a pool if one
 * is given, and the third logs the outcome and empties the object unless the tree was built. A
 * stage called out of turn finds the wrong step and builds nothing. Later queries look up a face's
 * indices in the mesh and read its corners from the records.
 */
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <utility>

#include "engine/quor/src/Core/QuorLog.h"
#include "engine/quor/src/Core/QuorPoolLoop.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/asset/QuorLargePages.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorGeometryReport.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/preshaders/QuorTriMeshPreShaderMaker.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformedgeometry/QuorTriangleSurfaceQueries.h"

namespace Quor {

namespace {

// A position, normal, tangent or binormal element is read as three floats.
constexpr int kDirectionElementBytes = 3 * static_cast<int>(sizeof(float));
constexpr int kFaceIndexElementBytes = 3 * static_cast<int>(sizeof(uint32_t));
// The transform loops read 12 bytes for these attributes whatever their stream declares, so
// vertexStreamsReadable holds them to that width.
constexpr uint32_t kTransformedBits =
    eVertexPosition | eVertexNormal | eVertexTangent | eVertexBinormal;
// The record block has this much slack past the last record.
constexpr std::size_t kRecordSlack = 16;

// The fourth lane is not examined.
bool IsFinite(const float4& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The reference points into the record block and dies with it in clear().
const float4& SlotAt(const uint8_t* record, int32_t offset) {
    return *reinterpret_cast<const float4*>(record + offset);
}

// R: the transpose of M's inverse, with the fourth lane of its first three vectors cleared so
// that a transformed direction keeps w = 0.
gml::Matrix4f NormalMatrixFor(const gml::Matrix4f& M) {
    gml::Matrix4f R = gml::Transpose(gml::Inverse(M));
    // The transpose moves the inverse's translation into these lanes. For a shift of 5 along x the
    // first vector is (1, 0, 0, -5), and a normal (1, 0, 0) would come out with w = -5.
    for (int i = 0; i < 3; ++i)
        R.col[i][3] = 0.0f;
    return R;
}

// Vertices are transformed, and faces kept, in blocks of these many when a pool shares the
// work.
constexpr std::size_t kVerticesPerBlock = 4096;
constexpr int kFacesPerBlock = 2048;

// The tree pool grows by an eighth of the triangle count at a time, at least 256 nodes.
int TreeChunkFor(int triangles) {
    // 1,000 triangles give 125, raised to 256; 10,000 give 1,250.
    return std::max(TransformedTriMesh::kMinTreeChunk, triangles / 8);
}

}  // namespace

// mpRoot starts at the member mEmptyRoot because getElementCounts calls through it without a null
// test, even before anything is realised.
TransformedTriMesh::TransformedTriMesh(TriangleMesh* mesh, const gml::Matrix4f& M,
                                       GeometryInst* instance, Realisation when)
    : mpTriangleMesh(mesh), mpGeometryInst(instance) {
    mEmptyRoot.setEmpty();
    mpRoot = &mEmptyRoot;
    if (when == Realisation::Now) realizeInstance(M);
}

TransformedTriMesh::~TransformedTriMesh() {
    clear();
}

void TransformedTriMesh::computeStructSizeAndOffsets(uint32_t vertexMask) {
    int32_t offset = 0;
    // An absent attribute gets the offset of the next slot, so an offset means something only when
    // its mask bit is set. Mask 0x43 (position, normal, texture set 0) gives 0 for bit 0, 16 for
    // bit 1, 32 for bits 2 to 6, 48 for the rest, and a record of 48 bytes.
    for (int bit = 0; bit < kVertexRecordSlots; ++bit) {
        mnOffsets[bit] = offset;
        if (vertexMask & (1u << bit)) offset += 16;
    }
    mnStructSize = static_cast<uint32_t>(offset);
}

// Runs the three stages on the calling thread. The last one must follow even after a failure,
// since it is what turns a half-built object into an empty one.
void TransformedTriMesh::realizeInstance(const gml::Matrix4f& M) {
    beginRealisation(M);
    buildOwnArrays(nullptr);
    endRealisation();
}

// Each early exit leaves mStep at Idle, which makes the two later stages return at once. M is
// merely stored here; it becomes the placement in fillVertexRecords.
void TransformedTriMesh::beginRealisation(const gml::Matrix4f& M) {
    mStep = Step::Idle;
    if (mpTriangleMesh == nullptr) return becomeEmpty();
    // Loading comes first, because the masks, counts and streams read below belong to the loaded
    // mesh.
    mpTriangleMesh->load();
    computeStructSizeAndOffsets(mpTriangleMesh->getVertexAttribMask());
    if (mpTriangleMesh->getFaceCount() <= 0 || mpTriangleMesh->getVertexCount() <= 0)
        return becomeEmpty();
    // The stream checks must precede makePreShaders, which copies shader pointers out of the face
    // stream without testing it again.
    if (!vertexStreamsReadable() || !faceStreamsReadable()) return becomeEmpty();
    if (!makePreShaders()) return becomeEmpty();
    mInstanceMatrix = M;
    mStep = Step::Begun;
}

void TransformedTriMesh::buildOwnArrays(ThreadLoopGroup* pool) {
    if (mStep != Step::Begun) return;
    // Set in advance, so that a failed allocation can simply return and endRealisation will still
    // clean up.
    mStep = Step::Failed;
    if (!fillVertexRecords(mInstanceMatrix, pool) || !allocateTriangles()) return;
    // faceStreamsReadable has already vouched for this stream. The source must be complete before
    // keepAllFaces, which hands its address to each triangle during set-up.
    const DataStream* indices = mpTriangleMesh->getFaceDataStreamByIndex(0);
    mVertexSource.mpFaceIndices = static_cast<const uint8_t*>(indices->mpData);
    mVertexSource.mnFaceIndexStride = indices->mnStride;
    keepAllFaces(pool);
    mStep = Step::FacesKept;
    // A mesh whose faces were all rejected stays at FacesKept: its filtered count is logged, then
    // the object becomes empty.
    if (mnElementCount > 0 && buildOwnTree(pool)) mStep = Step::Built;
}

void TransformedTriMesh::endRealisation() {
    const Step step = mStep;
    mStep = Step::Idle;
    if (step == Step::Idle) return;
    // Logging has to come before becomeEmpty, which drops the mesh and zeroes the count. With 100
    // faces and 97 kept, the line reads "Filtered Tris: 3".
    if (step == Step::FacesKept || step == Step::Built) {
        const int faces = mpTriangleMesh->getFaceCount();
        if (mnElementCount < faces) {
            GlobalLog()->print(LOG_ENTRY_INFO,
                               "Filtered Tris: " + std::to_string(faces - mnElementCount));
        }
        if (mnElementCount > 0) {
            // These two lines report what buildOwnTree has already done.
            quorlog("\t\t mTreeAlloc.clear()...\n");
            quorlog("\t\t mTreeAlloc.setChunkSize(%d) ...\n", TreeChunkFor(mnElementCount));
        }
    }
    // Begun, Failed and FacesKept all end here, so a caller sees either a complete mesh or an
    // empty one.
    if (step != Step::Built) becomeEmpty();
}

// Without a face shader stream the mesh shares one pre-shader in mpPreShader. With one, each
// distinct shader gets an entry in mPreShaders and mpPreShader is left alone; keepFaces takes its
// being null as the sign of per-face shaders. The map is filled here, ahead of any pool work, so
// that the workers need no more than lookups. One face without a usable shader fails the whole
// mesh.
bool TransformedTriMesh::makePreShaders() {
    if ((mpTriangleMesh->getFaceAttribMask() & eFaceShader) == 0) {
        mpPreShader =
            createPreShader(mpGeometryInst != nullptr ? mpGeometryInst->getShaderPtr() : nullptr);
        return mpPreShader != nullptr;
    }
    const int faces = mpTriangleMesh->getFaceCount();
    for (int face = 0; face < faces; ++face) {
        bool failed = false;
        preShaderOfFace(face, failed);
        if (failed) return false;
    }
    return true;
}

bool TransformedTriMesh::vertexStreamsReadable() const {
    const uint32_t mask = mpTriangleMesh->getVertexAttribMask();
    if ((mask & eVertexPosition) == 0) {
        QUOR_GEOMETRY_ERROR("mesh has no vertex positions");
        return false;
    }
    // Attribute bits from kVertexStreamCount up have no stream to check; the general loop writes
    // zeros for them.
    for (int bit = 0; bit < kVertexStreamCount; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        const DataStream* stream = mpTriangleMesh->getVertexDataStreamByIndex(bit);
        // A position of two floats is 8 bytes and is refused, since the loop would read 4 bytes
        // beyond it. Colours and texture sets are read by their declared format and need no
        // minimum.
        const bool readsThreeFloats = ((1u << bit) & kTransformedBits) != 0;
        if (stream == nullptr || !stream->isValid() ||
            (readsThreeFloats && stream->elementBytes() < kDirectionElementBytes)) {
            QUOR_GEOMETRY_ERROR("vertex stream " + std::to_string(bit) +
                                " is too narrow for its attribute");
            return false;
        }
    }
    return true;
}

bool TransformedTriMesh::faceStreamsReadable() const {
    const uint32_t mask = mpTriangleMesh->getFaceAttribMask();
    const DataStream* indices = mpTriangleMesh->getFaceDataStreamByIndex(0);
    if ((mask & eFaceIndices) == 0 || indices == nullptr || !indices->isValid() ||
        indices->elementBytes() < kFaceIndexElementBytes) {
        QUOR_GEOMETRY_ERROR("face index stream missing or too narrow");
        return false;
    }
    const DataStream* shaders = mpTriangleMesh->getFaceDataStream(eFaceShader);
    // Each element must hold a whole pointer, because the pre-shader lookups copy sizeof(IShader*)
    // bytes from it.
    if ((mask & eFaceShader) != 0 &&
        (shaders == nullptr || !shaders->isValid() ||
         shaders->elementBytes() < static_cast<int>(sizeof(IShader*)))) {
        QUOR_GEOMETRY_ERROR("face shader stream too narrow");
        return false;
    }
    return true;
}

// The pool may be null. False means that the block could not be allocated, in which case the
// matrices are still the old ones.
bool TransformedTriMesh::fillVertexRecords(const gml::Matrix4f& M, ThreadLoopGroup* pool) {
    const std::size_t vertices = static_cast<std::size_t>(mpTriangleMesh->getVertexCount());
    mpVertexData = static_cast<uint8_t*>(
        GlobalPlaceAligned(vertices * mnStructSize + kRecordSlack, kPlacementAlignment));
    if (mpVertexData == nullptr) return false;
    AdviseLargePagesWithin(mpVertexData, vertices * mnStructSize);
    setMatrix(M);

    VertexStreams streams;
    FetchVertexStreams(*mpTriangleMesh, streams);
    const gml::Matrix4f R = NormalMatrixFor(M);
    const uint32_t mask = mpTriangleMesh->getVertexAttribMask();
    const int stride = static_cast<int>(mnStructSize);
    // Null when the mask is outside the compiled family; fill then takes the general loop, which
    // gives the same results.
    const TransformKernel kernel = TransformKernelFor(mask);
    // Records [begin, end) from the streams' elements begin and on.
    const auto fill = [&](std::size_t begin, std::size_t end) {
        // The loops start reading at mpData, so a block that begins later needs streams whose data
        // pointer has been moved. The copies are local to the call: the mesh's own streams stay
        // untouched and workers share no state. Attributes without a stream stay null in from.
        DataStream shifted[kVertexStreamCount];
        VertexStreams from{};
        for (int bit = 0; bit < kVertexStreamCount; ++bit) {
            if (streams[bit] == nullptr) continue;
            shifted[bit] = *streams[bit];
            shifted[bit].mpData =
                const_cast<unsigned char*>(streams[bit]->element(static_cast<int>(begin)));
            from[bit] = &shifted[bit];
        }
        // With 48-byte records, block 2 starts at vertex 8,192 and therefore at byte 393,216.
        uint8_t* const first = mpVertexData + begin * mnStructSize;
        uint8_t* const last = mpVertexData + end * mnStructSize;
        if (kernel != nullptr) {
            kernel(M, R, from, first, last, stride, mnOffsets);
        } else {
            TransformRecordsGeneral(mask, M, R, from, first, last, stride, mnOffsets);
        }
    };
    // Rounds up: 10,000 vertices make 3 blocks, the last holding the 1,808 from 8,192 on.
    const int blocks = static_cast<int>((vertices + kVerticesPerBlock - 1) / kVerticesPerBlock);
    if (pool != nullptr && blocks > 1) {
        RunOnPool(pool, blocks, [&](int block) {
            const std::size_t begin = static_cast<std::size_t>(block) * kVerticesPerBlock;
            fill(begin, std::min(vertices, begin + kVerticesPerBlock));
        });
    } else {
        fill(0, vertices);
    }
    mVertexSource.mpVertexRecords = mpVertexData;
    mVertexSource.mnVertexRecordStride = mnStructSize;
    return true;
}

bool TransformedTriMesh::allocateTriangles() {
    const std::size_t faces = static_cast<std::size_t>(mpTriangleMesh->getFaceCount());
    // Room for one record per face; keepFaces makes each record a Triangle as it fills it, so
    // the block is written once.
    mpTriangles =
        static_cast<Triangle*>(GlobalPlaceAligned(faces * sizeof(Triangle), alignof(Triangle)));
    // The block is raw memory until keepFaces constructs records in it, so the count must say 0
    // until then.
    mnElementCount = 0;
    // The workers fill the records side by side: large pages spare them most page faults.
    if (mpTriangles != nullptr) AdviseLargePagesWithin(mpTriangles, faces * sizeof(Triangle));
    return mpTriangles != nullptr;
}

// Finds or makes the pre-shader of a face's shader, trying the last one used, then the map, then
// the maker. It changes members without locking, so it belongs to the single-threaded first stage;
// workers use madePreShaderOfFace.
PreShader* TransformedTriMesh::preShaderOfFace(int face, bool& failed) {
    const DataStream* stream = mpTriangleMesh->getFaceDataStream(eFaceShader);
    IShader* faceShader = nullptr;
    // Copied bytewise, as the stream's stride need not keep pointers aligned. The cache test that
    // follows also requires a pre-shader, because a null face shader would otherwise match the
    // still empty cache.
    std::memcpy(&faceShader, stream->element(face), sizeof faceShader);
    // Neighbouring faces mostly share their shader.
    if (mpLastFacePreShader != nullptr && faceShader == mpLastFaceShader)
        return mpLastFacePreShader;
    if (const auto found = mPreShaders.find(faceShader); found != mPreShaders.end()) {
        mpLastFaceShader = faceShader;
        mpLastFacePreShader = found->second.get();
        return mpLastFacePreShader;
    }
    // The cast yields null for a null pointer and for an IShader that is not a Shader;
    // createPreShader reports both and the face fails.
    std::unique_ptr<PreShader> made = createPreShader(dynamic_cast<Shader*>(faceShader));
    if (made == nullptr) {
        failed = true;
        return nullptr;
    }
    // Taken before the move below leaves made empty.
    PreShader* const preShader = made.get();
    try {
        // The node is allocated before the pointer moves in: on failure made still owns it.
        mPreShaders.emplace(faceShader, std::move(made));
    } catch (const std::bad_alloc&) {
        failed = true;
        return nullptr;
    }
    mpLastFaceShader = faceShader;
    mpLastFacePreShader = preShader;
    return preShader;
}

// The read-only counterpart of preShaderOfFace. The one-entry cache belongs to the caller, so
// blocks can run side by side over the same map.
PreShader* TransformedTriMesh::madePreShaderOfFace(
    int face, std::pair<const IShader*, PreShader*>& cache) const {
    const DataStream* stream = mpTriangleMesh->getFaceDataStream(eFaceShader);
    const IShader* faceShader = nullptr;
    std::memcpy(&faceShader, stream->element(face), sizeof faceShader);
    // The null test keeps the initial, empty cache from passing as a hit.
    if (cache.second == nullptr || faceShader != cache.first) {
        const auto found = mPreShaders.find(faceShader);
        cache = {faceShader, found != mPreShaders.end() ? found->second.get() : nullptr};
    }
    return cache.second;
}

// Reads one byte per face, so stream flags range from 0 to 255. Without the attribute, or with an
// invalid stream, the default applies.
uint32_t TransformedTriMesh::flagsOfFace(int face) const {
    if ((mpTriangleMesh->getFaceAttribMask() & eFaceFlags) == 0) return kTriangleDefaultFlags;
    const DataStream* stream = mpTriangleMesh->getFaceDataStream(eFaceFlags);
    if (stream == nullptr || !stream->isValid()) return kTriangleDefaultFlags;
    return *stream->element(face);
}

// False drops the face: an index is missing or out of range, a corner is not finite, or the
// record's own set-up refuses the shape.
bool TransformedTriMesh::setUpFace(int face, PreShader* preShader, Triangle* slot) const {
    float4 corner[3];
    float4 unused[3];
    if (!faceVertices(face, false, corner, unused)) return false;
    for (const float4& p : corner)
        if (!IsFinite(p)) return false;
    // Widening before subtracting keeps the edges from being rounded to float. From -1 to
    // 16,777,216 the edge is 16,777,217, which a float cannot hold.
    double a[3], e1[3], e2[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = corner[0][i];
        e1[i] = static_cast<double>(corner[1][i]) - a[i];
        e2[i] = static_cast<double>(corner[2][i]) - a[i];
    }
    // Constructed in place in raw memory. clear() releases the block without running destructors,
    // so a Triangle member that owned something would leak.
    Triangle* record = new (slot) Triangle();
    // The record's mesh is a plain pointer to its owner, which lends it for the record's life.
    return record->setUp(a, e1, e2, face, flagsOfFace(face), preShader,
                         const_cast<TransformedTriMesh*>(this), &mVertexSource);
}

// Returns how many faces of [begin, end) were kept. With Keep::Records they are packed from slot
// on: if faces 1 and 3 of 0 to 4 are refused, records 0, 1 and 2 hold faces 0, 2 and 4. With
// Keep::Count each face is set up in the same slot and just the number matters.
int TransformedTriMesh::keepFaces(int begin, int end, Triangle* slot, Keep keep) const {
    const bool perFaceShaders = mpPreShader == nullptr;
    std::pair<const IShader*, PreShader*> cache{nullptr, nullptr};
    int kept = 0;
    for (int face = begin; face < end; ++face) {
        PreShader* preShader =
            perFaceShaders ? madePreShaderOfFace(face, cache) : mpPreShader.get();
        if (setUpFace(face, preShader, keep == Keep::Records ? slot + kept : slot)) ++kept;
    }
    return kept;
}

void TransformedTriMesh::keepAllFaces(ThreadLoopGroup* pool) {
    const int faces = mpTriangleMesh->getFaceCount();
    const int blocks = (faces + kFacesPerBlock - 1) / kFacesPerBlock;
    std::unique_ptr<int[]> kept(pool != nullptr && blocks > 1 ? new (std::nothrow) int[blocks]
                                                              : nullptr);
    // Null without a pool, with a single block, or when the counters could not be allocated; one
    // serial pass then gives the same records.
    if (kept == nullptr) {
        mnElementCount = keepFaces(0, faces, mpTriangles, Keep::Records);
        return;
    }
    // Kept records lie in face order: each block first counts what it keeps, then sets its
    // records up again from where the blocks before it end.
    const auto range = [faces](int block) {
        return std::pair{block * kFacesPerBlock, std::min(faces, (block + 1) * kFacesPerBlock)};
    };
    RunOnPool(pool, blocks, [&](int block) {
        Triangle scratch;
        const auto [begin, end] = range(block);
        kept[block] = keepFaces(begin, end, &scratch, Keep::Count);
    });
    // The total must be taken first, because the scan overwrites the counts with start positions.
    // Counts 2,000, 2,048 and 500 give a total of 4,548 and starts 0, 2,000 and 4,048.
    mnElementCount = std::reduce(kept.get(), kept.get() + blocks);
    std::exclusive_scan(kept.get(), kept.get() + blocks, kept.get(), 0);
    // This pass relies on setUpFace deciding as it did in the first, so nothing it reads may
    // change in between.
    RunOnPool(pool, blocks, [&](int block) {
        const auto [begin, end] = range(block);
        keepFaces(begin, end, mpTriangles + kept[block], Keep::Records);
    });
}

// Rebuilds the tree on the calling thread from the triangles already kept; vertex records and
// pre-shaders are not touched.
bool TransformedTriMesh::updateTree() {
    quorlog("\t\t mTreeAlloc.clear()...\n");
    quorlog("\t\t mTreeAlloc.setChunkSize(%d) ...\n", TreeChunkFor(mnElementCount));
    return buildOwnTree(nullptr);
}

bool TransformedTriMesh::buildOwnTree(ThreadLoopGroup* pool) {
    mTreeAlloc.clear();
    mTreeAlloc.setChunkSize(static_cast<uint64_t>(TreeChunkFor(mnElementCount)));
    // The tree is built over the kept triangles, so the box taken from its root ignores faces that
    // were filtered out.
    TriTreeNode* root = build(mnElementCount, mpTriangles, pool);
    if (root == nullptr) return false;
    mpRoot = root;
    mBoundingBox = root->getBoundingBox();
    return true;
}

// clear() does not touch mpRoot, so an object that lives on must come through here to get a root
// that does not refer to the released triangles.
void TransformedTriMesh::becomeEmpty() {
    clear();
    mEmptyRoot.setEmpty();
    mpRoot = &mEmptyRoot;
}

void TransformedTriMesh::clear() {
    mpGeometryInst = nullptr;
    mpTriangleMesh = nullptr;
    GlobalReleaseAligned(mpVertexData);
    mpVertexData = nullptr;
    GlobalReleaseAligned(mpTriangles);
    mpTriangles = nullptr;
    mnElementCount = 0;
    // Its pointers lead into the released records and into the mesh's index stream.
    mVertexSource = TriangleVertexSource{};
    mPreShaders.clear();
    // This cache points at a pre-shader the map has just destroyed, so it has to go as well.
    mpLastFaceShader = nullptr;
    mpLastFacePreShader = nullptr;
    mpPreShader.reset();
}

// The result belongs to the caller. Null, which fails the realisation, comes from a missing
// shader, an unregistered maker or the maker itself.
std::unique_ptr<PreShader> TransformedTriMesh::createPreShader(Shader* shader) {
    if (shader == nullptr) {
        QUOR_KIV_REPORT("[ 0 ]");
        return nullptr;
    }
    const TriMeshPreShaderMaker maker = GetTriMeshPreShaderMaker();
    if (maker == nullptr) {
        QUOR_KIV_REPORT("[ GetTriMeshPreShaderMaker() ]", "No triangle-mesh pre-shaders!");
        return nullptr;
    }
    // The class is chosen by what the shader needs together with what the mesh has. A shader
    // needing normals (0x2) on a mesh with positions and texture set 0 (0x41) gives 0x43.
    const uint32_t key = shader->getRequiredVertexAttributes() |
                         mpTriangleMesh->getVertexAttribMask() | eVertexPosition;
    return std::unique_ptr<PreShader>(
        maker(TriMeshPreShaderClassKey(key), shader, mpTriangleMesh, this));
}

bool TransformedTriMesh::getShaderIsLightSourceChanged() {
    if (mpVertexData == nullptr) return false;
    if (mPreShaders.empty() && mpPreShader == nullptr) return false;
    if (mpPreShader == nullptr) {
        // Faces sharing a shader share its pre-shader: asking each distinct shader once asks
        // every face, since a shader's first answer clears its flag for the others.
        bool changed = false;
        // The call stands left of the ||, so it runs for each shader even after one has reported a
        // change.
        for (const auto& [faceShader, preShader] : mPreShaders)
            changed = preShader->getShader()->getIsLightSourceChanged() || changed;
        return changed;
    }
    Shader* shader = mpGeometryInst != nullptr ? mpGeometryInst->getShaderPtr() : nullptr;
    return shader != nullptr && shader->getIsLightSourceChanged();
}

// Enters each kept triangle with an emitting shader in the light and stores the index it gets
// back; other triangles keep the lightIndex they had.
void TransformedTriMesh::updateVirtualLights(const Ref<MeshLight>& light) {
    if (mpVertexData == nullptr || mnElementCount == 0 || !light) return;
    for (int i = 0; i < mnElementCount; ++i) {
        Triangle& triangle = mpTriangles[i];
        PreShader* preShader = triangle.getPreShader();
        if (preShader == nullptr || preShader->getShader() == nullptr ||
            !preShader->getShader()->isLightSource())
            continue;
        const float4 v0 = triangle.getVertex0();
        const float4 v1 = triangle.getVertex1();
        const float4 v2 = triangle.getVertex2();
        // The light shades its samples through preShade, which takes a face number.
        triangle.lightIndex = light->addTriangle(triangle.index, &v0, &v1, &v2, preShader);
    }
}

const uint32_t* TransformedTriMesh::getFaceIndices(int face) const {
    return mpTriangleMesh != nullptr ? mpTriangleMesh->getFaceIndices(face) : nullptr;
}

// id counts kept triangles, not mesh faces. The two differ once a face is filtered out, so the
// record's index leads back to the mesh.
const uint32_t* TransformedTriMesh::getFaceIndicesFromIsctID(int id) const {
    if (id < 0 || id >= mnElementCount) {
        QUOR_KIV_REPORT("[ nFaceID>=0 && nFaceID < mnElementCount ]");
        return nullptr;
    }
    return getFaceIndices(mpTriangles[id].index);
}

// Unlike the base, this does not set the counts to 0 itself.
void TransformedTriMesh::getElementCounts(int axis, float a, float b, float minWidth, int* below,
                                          int* above) const {
    mpRoot->getElementCounts(axis, a, b, minWidth, below, above);
}

// The mesh pointer is null once the object has become empty; this and the next queries then answer
// as the base does.
const DataStream* TransformedTriMesh::getFaceDataStream(eFaceAttribMask mask) const {
    return mpTriangleMesh != nullptr ? mpTriangleMesh->getFaceDataStream(mask) : nullptr;
}

uint32_t TransformedTriMesh::getFaceAttribMask() const {
    return mpTriangleMesh != nullptr ? mpTriangleMesh->getFaceAttribMask() : 0;
}

RefCountedObject* TransformedTriMesh::isVolume() const {
    return mpTriangleMesh != nullptr ? mpTriangleMesh->getVolumePtr() : nullptr;
}

LightCollection* TransformedTriMesh::getVirtualLightCollectionPtr() const {
    return mpGeometryInst != nullptr ? mpGeometryInst->getVirtualLightCollectionPtr() : nullptr;
}

// Copies a face's world-space corners, and its normals on request, out of the records. face is the
// mesh's face number. On false the arrays may be partly written, and without withNormals normal is
// never written.
bool TransformedTriMesh::faceVertices(int face, bool withNormals, float4 (&position)[3],
                                      float4 (&normal)[3]) const {
    // Records and mesh are dropped together in clear(), so this test also covers the mesh pointer
    // used below.
    if (mpVertexData == nullptr) return false;
    // Needed because mnOffsets[1] of a mesh without normals is the offset of another slot or the
    // end of the record.
    if (withNormals && (mpTriangleMesh->getVertexAttribMask() & eVertexNormal) == 0) return false;
    const uint32_t* indices = mpTriangleMesh->getFaceIndices(face);
    if (indices == nullptr) return false;
    const auto vertices = static_cast<uint32_t>(mpTriangleMesh->getVertexCount());
    for (int c = 0; c < 3; ++c) {
        // With 4 vertices the indices 0 to 3 pass and 4 is refused, before any record is read.
        if (indices[c] >= vertices) return false;
        const uint8_t* record = getVertexRecord(indices[c]);
        position[c] = SlotAt(record, mnOffsets[0]);
        if (withNormals) normal[c] = SlotAt(record, mnOffsets[1]);
    }
    return true;
}

float TransformedTriMesh::computeTriangleSolidAngle(int face, const float4& point) const {
    float4 p[3], n[3];
    if (!faceVertices(face, false, p, n)) return 0.0f;
    return TriangleSolidAngle(p[0], p[1], p[2], point);
}

// 0 also stands for a face that could not be read, the same answer as for a point on the face.
float TransformedTriMesh::computeDistanceToTriangle(int face, const float4& point) const {
    float4 p[3], n[3];
    if (!faceVertices(face, false, p, n)) return 0.0f;
    return DistanceToTriangle(p[0], p[1], p[2], point);
}

// A mesh without normals suggests no smooth surface, so its offset is 0.
float TransformedTriMesh::computeSurfaceOffset(int face, const float4& barycentric,
                                               const float4& normal, bool flip) const {
    float4 p[3], n[3];
    if (!faceVertices(face, true, p, n)) return 0.0f;
    return TriangleSurfaceOffset(p[0], p[1], p[2], n[0], n[1], n[2], barycentric, normal, flip);
}

// Without vertex normals the caller's normal stays as it was, just as when none had to be bent.
void TransformedTriMesh::computeReflectionNormal(int face, const float4& barycentric, bool flip,
                                                 const float4& direction, float4& normal) const {
    float4 p[3], n[3];
    if (!faceVertices(face, true, p, n)) return;
    TriangleReflectionNormal(n[0], n[1], n[2], barycentric, flip, direction, normal);
}

}  // namespace Quor
