/*
 * Keeps a list of see-through triangles in parallel arrays, where slot i holds a node and material
 * pair, three vertex indices at 3 * i and, if requested, the triangle's number in its mesh. One
 * walk over the nodes serves both counting and filling, so the count can size the arrays before
 * they are filled. The sort permutes the parallel arrays together, farthest bucket first, which
 * makes the stream breakers stale; they must be recomputed after each sort or refill and before
 * drawing. Drawing then takes the list stream by stream, changing mesh state only when the node
 * changes.
 */
#include "engine/rendercore/source/renderer/TulSortedTransparencyHandler.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "engine/rendercore/source/geometry/FlatShadingVertexBufferSupport.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"

const TulSortedTransparencyHandler::NodeList* gCachedNodesList = nullptr;
gml::Matrix4d gMVPSSEMatrix = gml::Matrix4d::Identity();

namespace {

// The depth range starts inverted, so the first projected triangle replaces both ends. If nothing
// projects, the range stays inverted, its width is negative and the sort leaves the order alone.
constexpr double kStartZMinimum = 1e32;
constexpr double kStartZMaximum = -1e32;
constexpr double kDegenerateBucketWidth = 1e-13;
constexpr double kTinyClipW = 1e-45;
// Node indices are 16-bit signed values, so no list entry can equal this.
constexpr int kNoNode = 65535;
constexpr unsigned kMaxStoredMaterial = 32767;
// Hidden, or a hidden shadow catcher: never in the transparent list.
constexpr unsigned kSkippedMask =
    TulNodeVisibility::Hidden | TulNodeVisibility::HiddenShadowCatcher;

gml::Matrix4f MeshMatrix(const TulITransformedMeshDataSource& mesh) {
    return mesh.mTransformation != nullptr ? mesh.mTransformation->GetMeshMatrix()
                                           : gml::Matrix4f::Identity();
}

// Maps clip depth from [-1, 1] to [0, 1] after the perspective division: z = 1 with w = 2 gives
// (0.5 + 1) * 0.5 = 0.75. A w of practically zero would make the division meaningless, so such a
// point counts as depth 0.
double WindowDepth(const gml::Vector4d& world) {
    const gml::Vector4d clip = gMVPSSEMatrix * world;
    if (std::fabs(clip.w()) < kTinyClipW) return 0.0;
    return (clip.z() / clip.w() + 1.0) * 0.5;
}

// Switches morphing off for the transformer's position queries of one projection.
class BonesOnly {
  public:
    // A null transformer is allowed and makes the scope do nothing. The destructor clears the flag
    // instead of restoring an earlier value, so two scopes on one transformer must not be nested.
    explicit BonesOnly(TulSkinTransformer* skin) : mSkin(skin) {
        if (mSkin != nullptr) mSkin->SetSuppressPositionMorphing(true);
    }
    ~BonesOnly() {
        if (mSkin != nullptr) mSkin->SetSuppressPositionMorphing(false);
    }
    BonesOnly(const BonesOnly&) = delete;
    BonesOnly& operator=(const BonesOnly&) = delete;

  private:
    TulSkinTransformer* mSkin;
};

}  // namespace

// Takes each corner from mesh space through the bones, if any, then the mesh matrix, then
// gMVPSSEMatrix. A false result leaves out untouched, so the caller must not use its depths. The
// node is looked up by index on each call and its mesh is locked for the duration, so the position
// pointer is not used after the mesh has expired.
bool ProjectTriangleLite(const KivTransparentTriangle* triangle, const int* vertexIndices,
                         ProjectedTriangleLite* out) {
    if (gCachedNodesList == nullptr || triangle == nullptr || vertexIndices == nullptr ||
        out == nullptr)
        return false;
    const int index = triangle->nodeIndex;
    if (index < 0 || index >= static_cast<int>(gCachedNodesList->size())) return false;
    const auto& node = (*gCachedNodesList)[static_cast<std::size_t>(index)];
    if (node == nullptr) return false;
    const auto mesh = node->fMesh.lock();
    if (mesh == nullptr || mesh->mGeometry == nullptr) return false;
    const TulIGeometryDataSource& geometry = *mesh->mGeometry;
    const float* positions = geometry.GetVertexPtr();
    if (positions == nullptr) return false;
    const int vertices = geometry.GetVertexCount();
    TulSkinTransformer* skin = node->fVertexBuffer != nullptr
                                   ? node->fVertexBuffer->GetVertexBufferSkinningTransformer().get()
                                   : nullptr;
    // An inactive transformer is treated like none, and the raw positions are used.
    if (skin != nullptr && !skin->TransformerActive()) skin = nullptr;
    const gml::Matrix4d meshMatrix = gml::Convert<double>(MeshMatrix(*mesh));

    // Scoped because the loop below can return early on a bad vertex index; morphing is switched
    // on again on that path too.
    const BonesOnly bonesOnly(skin);
    gml::Vector4d world[3];
    double depth[3];
    for (int c = 0; c < 3; ++c) {
        const int v = vertexIndices[c];
        if (v < 0 || v >= vertices) return false;
        const float* p = positions + 3 * static_cast<std::ptrdiff_t>(v);
        gml::Vector4f point = gml::Point(p[0], p[1], p[2]);
        if (skin != nullptr) point = skin->TransformPosition(point, v);
        world[c] = meshMatrix * gml::Convert<double>(point);
        depth[c] = WindowDepth(world[c]);
    }
    // The centre is averaged in world space and then projected. Averaging the three window depths
    // would give another value under perspective, since the division by w is not linear.
    const gml::Vector4d centre = (world[0] + world[1] + world[2]) / gml::Vector4d::Splat(3.0);
    out->minimumDepth = static_cast<float>(std::min({depth[0], depth[1], depth[2]}));
    out->maximumDepth = static_cast<float>(std::max({depth[0], depth[1], depth[2]}));
    out->centreDepth = static_cast<float>(WindowDepth(centre));
    return true;
}

TulSortedTransparencyHandler::TulSortedTransparencyHandler(const NodeList& nodes)
    : fNodes(&nodes) {}

// Visits nodes in list order and triangles in mesh order, so two walks over an unchanged scene
// visit the same triangles in the same sequence. Visit receives the node's position in the list,
// which stays correct when earlier nodes are skipped.
template <class Visit>
void TulSortedTransparencyHandler::WalkTransparentTriangles(Visit visit) const {
    const NodeList& nodes = *fNodes;
    // The node index must fit in a short. A list of 32767 nodes or more is not walked at all, so
    // such a scene has no transparent triangles here.
    if (nodes.empty() || nodes.size() >= static_cast<std::size_t>(kMaxNodes)) return;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        // A node whose mesh has gone is passed over; the nodes after it still count.
        if (nodes[k] == nullptr) continue;
        const auto mesh = nodes[k]->fMesh.lock();
        if (mesh == nullptr || mesh->mGeometry == nullptr) continue;
        const auto& geometry = mesh->mGeometry;
        if (geometry->GetNodeVisibilityMask() & kSkippedMask) continue;
        const int triangles = geometry->GetTriangleCount();
        for (int i = 0; i < triangles; ++i) {
            if (!geometry->IncludeTriangleInTransparencyProcessing(i)) continue;
            if (!TriangleCornersValid(*geometry, i)) continue;
            visit(static_cast<short>(k), geometry, i);
        }
    }
}

int TulSortedTransparencyHandler::CountTransparentTrianglesInCachedScene() const {
    int count = 0;
    WalkTransparentTriangles([&](short, const auto&, int) { ++count; });
    return count;
}

// Earlier contents are dropped first, even when n is below 1. The capacity is set last, after each
// resize has succeeded, so a non-zero capacity means that all the arrays have room. The keep flag
// is read only here; changing it later has no effect until the next call.
void TulSortedTransparencyHandler::Allocate(int n) {
    Deallocate();
    if (n < 1) return;
    try {
        fEntries.resize(static_cast<std::size_t>(n));
        fVertexIndices.resize(3 * static_cast<std::size_t>(n));
        if (fKeepMeshTriangleIndices) fMeshTriangleIndices.resize(static_cast<std::size_t>(n));
        fCapacity = n;
    } catch (const std::bad_alloc&) {
        Deallocate();
    }
}

void TulSortedTransparencyHandler::ConstructTransparentTriangleListFromCachedScene() {
    WalkTransparentTriangles([&](short node, const auto& geometry, int triangle) {
        AddTransparentTriangle(triangle, node, geometry);
    });
}

// The arrays already have their full size, so this writes by index at fCount. The capacity test is
// what keeps the writes inside them: surplus triangles are dropped silently.
void TulSortedTransparencyHandler::AddTransparentTriangle(
    int triangle, short nodeIndex,
    const boost::shared_ptr<const TulIGeometryDataSource>& geometry) {
    if (geometry == nullptr || fCount >= fCapacity) return;
    const int* indices = geometry->GetTriangleIndicesPtr();
    if (indices == nullptr || triangle < 0 || triangle >= geometry->GetTriangleCount()) return;
    const std::size_t at = static_cast<std::size_t>(fCount);
    for (int c = 0; c < 3; ++c)
        fVertexIndices[3 * at + c] = indices[3 * static_cast<std::ptrdiff_t>(triangle) + c];
    // The cast to unsigned lets one comparison catch both ends: -1 becomes a huge number and is
    // stored as 0, as is 32767, while 32766 is kept.
    const int material = geometry->GetTriangleMaterialID(triangle);
    fEntries[at].nodeIndex = nodeIndex;
    fEntries[at].materialID = static_cast<unsigned>(material) < kMaxStoredMaterial
                                  ? static_cast<int16_t>(material)
                                  : static_cast<int16_t>(0);
    if (!fMeshTriangleIndices.empty()) fMeshTriangleIndices[at] = triangle;
    ++fCount;
}

// Records where each run of equal node and material begins. For the pairs (2,1) (2,1) (2,5) (3,5)
// (2,1) the breakers are 0, 2, 3, 4. The last pair opens a new run although it equals the first,
// because joining them would draw triangles out of depth order.
void TulSortedTransparencyHandler::UpdateStreamBreakerArray() {
    if (fCount < 2) {
        // A lone triangle is one stream of its own; an empty list has none.
        if (fCount == 1) {
            if (fStreamBreakers.empty()) fStreamBreakers.resize(1);
            fStreamBreakers[0] = 0;
        }
        fBreakerCount = fCount;
        return;
    }
    // The array only grows, so its tail may hold values from a longer list; fBreakerCount says how
    // many are valid. The worst case is one stream per triangle, hence fCount slots.
    if (static_cast<int>(fStreamBreakers.size()) < fCount)
        fStreamBreakers.resize(static_cast<std::size_t>(fCount));
    int breakers = 0;
    fStreamBreakers[breakers++] = 0;
    for (int i = 1; i < fCount; ++i) {
        const KivTransparentTriangle& run =
            fEntries[static_cast<std::size_t>(fStreamBreakers[breakers - 1])];
        const KivTransparentTriangle& here = fEntries[static_cast<std::size_t>(i)];
        if (here.nodeIndex != run.nodeIndex || here.materialID != run.materialID)
            fStreamBreakers[breakers++] = i;
    }
    fBreakerCount = breakers;
}

// The breakers are left as they are. The drawing returns early on an empty list, but a refilled
// one needs UpdateStreamBreakerArray before it is drawn.
void TulSortedTransparencyHandler::Deallocate() {
    fEntries.clear();
    fVertexIndices.clear();
    fMeshTriangleIndices.clear();
    fCount = 0;
    fCapacity = 0;
}

// Bucket 0 is the farthest. With four buckets over depths 0 to 1 the scale is 4: z = 0.6 gives
// floor(1.6) = 1, and z = 0 gives 4, clamped to 3. The limits are checked while the value is still
// a double, because converting an out-of-range double or a NaN to int is undefined.
int TulSortedTransparencyHandler::ZBucketNumber(double z) const {
    if (fBucketCount <= 0) return -1;
    const double bucket = std::floor((fZMaximum - z) * fBucketScale);
    if (!(bucket > 0.0)) return 0;  // also NaN
    if (bucket >= fBucketCount - 1) return fBucketCount - 1;
    return static_cast<int>(bucket);
}

// A stable counting sort: triangles in the same bucket keep their relative order from the previous
// call, which limits flicker between frames. The sorted copies are built aside and swapped in at
// the end, so running out of memory part way leaves the list whole.
void TulSortedTransparencyHandler::VisibilitySortTrianglesBucketSort(
    const gml::Matrix4f& projection, const gml::Matrix4f& modelview) {
    if (fCount < 2 || fBucketCount < 2) return;
    gCachedNodesList = fNodes;
    gMVPSSEMatrix = gml::Convert<double>(projection) * gml::Convert<double>(modelview);
    const std::size_t count = static_cast<std::size_t>(fCount);
    try {
        std::vector<ProjectedTriangleLite> depths(count);
        std::vector<bool> projected(count);
        double zMinimum = kStartZMinimum, zMaximum = kStartZMaximum;
        for (std::size_t i = 0; i < count; ++i) {
            // A triangle whose mesh has gone is not drawn; it neither widens the range nor
            // stops the sort, and goes to the nearest bucket.
            projected[i] = ProjectTriangleLite(&fEntries[i], &fVertexIndices[3 * i], &depths[i]);
            if (!projected[i]) continue;
            // The range spans the corners, not the centres, so the centre depths that are sorted
            // fall within it apart from rounding, which the clamp in ZBucketNumber absorbs.
            zMinimum = std::min(zMinimum, static_cast<double>(depths[i].minimumDepth));
            zMaximum = std::max(zMaximum, static_cast<double>(depths[i].maximumDepth));
        }
        const double width = (zMaximum - zMinimum) / fBucketCount;
        fZMinimum = zMinimum;
        fZMaximum = zMaximum;
        fBucketWidth = width;
        // Catches a flat scene, an inverted range and NaN alike; the negated comparison is needed
        // for NaN. The order stays as it was, and fBucketScale keeps its earlier value.
        if (!(width > kDegenerateBucketWidth)) return;
        fBucketScale = 1.0 / width;

        std::vector<int> bucketOf(count);
        std::vector<int> start(static_cast<std::size_t>(fBucketCount) + 1, 0);
        for (std::size_t i = 0; i < count; ++i) {
            bucketOf[i] = projected[i] ? ZBucketNumber(depths[i].centreDepth) : fBucketCount - 1;
            // Counts go one slot up so that the running sum below yields the first position of
            // each bucket. Bucket sizes 2, 0, 1 are stored as 0, 2, 0, 1 and become 0, 2, 2, 3:
            // bucket 0 starts at 0, buckets 1 and 2 at 2.
            ++start[static_cast<std::size_t>(bucketOf[i]) + 1];
        }
        for (int b = 0; b < fBucketCount; ++b)
            start[static_cast<std::size_t>(b) + 1] += start[static_cast<std::size_t>(b)];
        // Sized to the full capacity, not to fCount, because AddTransparentTriangle still writes
        // by index into these arrays after the swap.
        std::vector<KivTransparentTriangle> entries(fEntries.size());
        std::vector<int32_t> vertexIndices(fVertexIndices.size());
        std::vector<int32_t> meshTriangles(fMeshTriangleIndices.size());
        for (std::size_t i = 0; i < count; ++i) {
            // Each placement advances its bucket's start, so the next triangle of that bucket
            // lands right behind.
            const auto to =
                static_cast<std::size_t>(start[static_cast<std::size_t>(bucketOf[i])]++);
            entries[to] = fEntries[i];
            for (int c = 0; c < 3; ++c)
                vertexIndices[3 * to + c] = fVertexIndices[3 * i + c];
            if (!meshTriangles.empty()) meshTriangles[to] = fMeshTriangleIndices[i];
        }
        fEntries.swap(entries);
        fVertexIndices.swap(vertexIndices);
        fMeshTriangleIndices.swap(meshTriangles);
    } catch (const std::bad_alloc&) {
        // The list keeps its previous order.
    }
}

// Needs breakers that match the current order, since the first entry of a stream supplies the node
// and material for all its triangles. The saved state is declared before the pushed modelview, so
// on leaving, the matrix is popped first and the GL state restored after it.
void TulSortedTransparencyHandler::RenderSortedTransparencyTrianglesVertexBuffers(
    TulIMaterialSwitcher* switcher) {
    if (switcher == nullptr || fBreakerCount < 1 || fCount < 1) return;
    const CStackSavedKivGLContextState saved(kKivSaveViewport | kKivSaveDepth | kKivSaveBlending |
                                             kKivSaveProgram);
    RCONTEXT()->AlphaBlendStoreTransparency();
    const NodeList& nodes = *fNodes;
    int currentNode = kNoNode;
    boost::shared_ptr<TulVertexBuffer> current;
    // The modelview pushed for the mesh whose streams are drawing; popped when the next mesh
    // starts and, whatever happens, when drawing ends.
    std::optional<CScopeGLMatrixSave> placed;
    const bool flat = switcher->IsFlatShadingMode();

    for (int s = 0; s < fBreakerCount; ++s) {
        const int start = fStreamBreakers[static_cast<std::size_t>(s)];
        // The last stream has no breaker after it and runs to fCount: breakers 0, 2, 3 with five
        // triangles give streams of 2, 1 and 2.
        const int end =
            s + 1 < fBreakerCount ? fStreamBreakers[static_cast<std::size_t>(s) + 1] : fCount;
        const int triangles = end - start;
        if (start < 0 || triangles < 1 || end > fCount) continue;
        int* vertexIndices = fVertexIndices.data() + 3 * static_cast<std::ptrdiff_t>(start);
        const KivTransparentTriangle& entry = fEntries[static_cast<std::size_t>(start)];

        // The same mesh again with another material: its matrix is still in place and SwitchMesh
        // is not repeated. The bone matrices are set and cleared around each stream.
        if (entry.nodeIndex == currentNode && current != nullptr) {
            current->UpdateGPUMatrixBoneStreamSingletonIfNeeded();
            KIV_CHECK_GL();
            switcher->SwitchMaterial(entry.materialID);
            RenderSingleMaterialStream(current, start, vertexIndices, triangles, flat);
            current->ZeroOutGPUMatrixBoneStreamSingleton();
            continue;
        }

        // Pop the previous mesh's matrix before anything can skip this node; otherwise the next
        // mesh would be placed relative to the last one. Clearing currentNode makes a later stream
        // of a skipped node go through the lookup again.
        placed.reset();
        currentNode = kNoNode;
        current.reset();
        // A node without a live buffer or mesh is passed over; its streams are not drawn.
        if (entry.nodeIndex < 0 || entry.nodeIndex >= static_cast<int>(nodes.size())) continue;
        const auto& node = nodes[static_cast<std::size_t>(entry.nodeIndex)];
        if (node == nullptr || node->fVertexBuffer == nullptr ||
            node->fVertexBuffer->DataSource() == nullptr)
            continue;
        const auto mesh = node->fMesh.lock();
        if (mesh == nullptr) continue;
        switcher->SwitchMesh(mesh);
        placed.reset();
        placed.emplace(kKivModelviewMatrixMode);
        KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, MeshMatrix(*mesh));
        current = node->fVertexBuffer;
        current->UpdateGPUMatrixBoneStreamSingletonIfNeeded();
        KIV_CHECK_GL();
        switcher->SwitchMaterial(entry.materialID);
        RenderSingleMaterialStream(current, start, vertexIndices, triangles, flat);
        current->ZeroOutGPUMatrixBoneStreamSingleton();
        currentNode = entry.nodeIndex;
    }
}

// The index pointer is already advanced to the stream; start is passed along only so that the flat
// path can find the matching mesh triangle numbers.
void TulSortedTransparencyHandler::RenderSingleMaterialStream(
    const boost::shared_ptr<TulVertexBuffer>& buffer, int start, int* vertexIndices,
    int triangleCount, bool flat) {
    if (buffer == nullptr) return;
    if (flat)
        RenderCustomTriangleStreamFlatShaded(buffer, start, vertexIndices, triangleCount);
    else
        buffer->RenderCustomTriangleStream(vertexIndices, triangleCount);
}

// Builds a temporary buffer for this one stream, draws it and frees it. The per-face data is kept
// on the mesh's own buffer and reused by later streams as long as it matches the geometry.
void TulSortedTransparencyHandler::RenderCustomTriangleStreamFlatShaded(
    const boost::shared_ptr<TulVertexBuffer>& buffer, int start, int* vertexIndices,
    int triangleCount) {
    if (buffer == nullptr) return;
    const TulSkinTransformerInstaller installed(buffer->GetVertexBufferSkinningTransformer(), true);
    // Without the mesh triangle numbers there is no way to find a face's data, so a list allocated
    // with the keep flag off draws nothing in flat mode.
    if (fMeshTriangleIndices.empty() || start < 0 || start + triangleCount > fCount) return;
    const auto geometry = buffer->DataSource();
    if (geometry == nullptr) return;
    if (!buffer->Flat().HasPerFaceTBNFor(*geometry)) buffer->PreparePerFaceTBN(geometry);
    TulVertexBuffer stream;
    stream.AssignDataSource(geometry);
    stream.PrepareFlatCustomStream(
        vertexIndices, triangleCount, fMeshTriangleIndices.data() + start,
        buffer->Flat().fPerFaceTBN.get(), buffer->Flat().fPerFaceTBNCount);
    stream.CacheCustomFlatBuffers();
    // The flat buffer holds three corners per triangle, so dividing by 3 gives the triangle count.
    // Unbinding and freeing follow even when binding fails.
    if (stream.BindAllVertexBuffers())
        stream.RenderTrianglesFromFlatModeVertexBuffer(0, stream.Flat().fVertexCount / 3);
    stream.UnbindAllVertexBuffers();
    stream.KillGLVertexBufferObjects();
}
