#pragma once
// The GL vertex and index buffers of one mesh: attribute streams fed from a geometry data
// source (or from the skinned streams of the mesh's skin transformer), uploaded once as
// static GL buffers and redrawn every frame.
//
// Two layouts. Smooth: the source's own vertex arrays, drawn through the index array.
// Flat: every accepted triangle has three vertices of its own with the face's tangent
// frame (FlatShadingVertexBufferSupport), drawn without indices; picking uses the flat
// layout with face-id colours.
//
// Around the streams it keeps per-vertex tag bits (hide or flip triangles without touching
// the host's mesh), per-vertex mesh-repair colours, the material groups that the material
// switcher draws one by one, and the flags that decide when to upload again. A triangle
// with a corner outside [0, vertex count) is never drawn: the smooth layout replaces it by
// the degenerate triangle (0, 0, 0) in the filtered index list, the flat layout leaves it
// out.
//
// The data source and the switcher are held weakly and locked at each use; an expired
// source makes every operation do nothing. Held by boost::shared_ptr, owned by the
// geometry cacher or a renderer's temporary. GL thread only; triangle counts and firsts are
// in triangles.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"
#include "engine/rendercore/source/geometry/FlatShadingVertexBufferSupport.h"
#include "engine/rendercore/source/geometry/TulColorLookupTable.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"

// The thrown text of a mesh whose triangles are not sorted by material.
inline constexpr const char* kTulMaterialGroupError = "Error while calculating Material Groups";

// Bits of the per-vertex tags.
enum TulVertexTag : unsigned char {
    kTulTagHide = 1,  // a triangle with three hidden corners is not drawn
    kTulTagFlip = 2,  // a triangle with three flipped corners has its winding reversed
};

// Bits of the skinning flags handed to the transformer.
inline constexpr int kTulSkinMorphs = TulSkinTransformer::kBlendShapedStreams;
inline constexpr int kTulSkinCPUBones = TulSkinTransformer::kBoneSkinnedStreams;
inline constexpr int kTulSkinGPUBones = TulSkinTransformer::kGPUSkinningStreams;

struct MaterialGroup {
    int32_t first = 0;   // first triangle
    int32_t count = -1;  // triangles; -1 draws nothing
    int32_t material = 0;
};

// gTotalTrianglesRenderedFromGPUIndices and gTotalTrianglesRenderedFromMemoryIndices,
// process-wide and owned by the vertex buffers' drawing: every triangle drawn through an index
// buffer object, or through client-memory indices, since the counts were last reset (the GL
// engine resets them when a frame starts and takes them into the frame's statistics when the
// frame ends). Draws add. Host thread only, unlocked.
int64_t KivTotalTrianglesRenderedFromGPUIndices();
int64_t KivTotalTrianglesRenderedFromMemoryIndices();
void KivAddTrianglesRenderedFromGPUIndices(int64_t triangles);
void KivAddTrianglesRenderedFromMemoryIndices(int64_t triangles);
void KivResetTotalTrianglesRendered();

class TulVertexBuffer {
  public:
    // The streams in upload order.
    enum StreamRole : int {
        kPositionStream,
        kTriangleIndexStream,
        kNormalStream,
        kTexCoordStream,
        kTangentStream,
        kBinormalStream,
        kRepairColorStream,
        kVertexColorStream,
        kTexCoord3Stream,
        kBoneIndexStream,
        kBoneWeightStream,
        kStreamRoleCount,
    };

    TulVertexBuffer();
    ~TulVertexBuffer();
    TulVertexBuffer(const TulVertexBuffer&) = delete;
    TulVertexBuffer& operator=(const TulVertexBuffer&) = delete;

    // Binding and state.
    // Stores the source; a source with a hash makes the next caching rebuild everything
    // (and answers true).
    bool AssignDataSource(const boost::shared_ptr<const TulIGeometryDataSource>& source);
    void WeakBindMaterialSwitcher(const boost::shared_ptr<TulIMaterialSwitcher>& switcher);
    bool MatchesMeshTopology() const { return !fTopologyChanged; }
    // True when the flag changed.
    bool UpdateGPUSkinningFlag(bool gpu);
    const boost::shared_ptr<TulSkinTransformer>& GetVertexBufferSkinningTransformer() const {
        return fSkinTransformer;
    }
    bool NeedToReconstructTransformer(
        bool& bonesChanged, const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
        int flags) const;
    // Brings the skin transformer up to date with the mesh; true when drawing must rebuild.
    bool UpdateSkinningData(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
                            bool forceRebuild);
    // Hide bits from the source's per-face visibility, when fPerFaceVisibilityDirty.
    bool UpdatePerFaceVisibilityData();
    // Sets or clears bits on the listed vertices (the third argument is unused).
    bool UpdateTagStreamWithVertexArray(const int* vertices, int count, int unused,
                                        unsigned char bits, bool set);
    bool UpdateEntireTagStream(int count, unsigned char bits, bool set);
    // Rewrites the filtered index list from the tags.
    void UpdatedFilterTriangles();
    // Switches repair colours on or off; true when the streams must be rebuilt.
    bool UpdatePerFaceRepairColorData(bool show,
                                      const boost::shared_ptr<const TulColorLookupTable>& table);
    // Frees the repair colours so that the next switch-on rebuilds them (the geometry
    // changed).
    void DiscardRepairColors();

    // Building and caching.
    void UpdateFlatModeBuffers();
    void PreparePerFaceTBN(const boost::shared_ptr<const TulIGeometryDataSource>& geometry);
    void PrepareFlatCustomStream(const int* triangles, int count, const int* faceOfTriangle,
                                 const TangentBinormalNormalBasis* bases, int basisCount);
    void CacheCustomFlatBuffers();
    void CalculateMaterialGroups();
    void CalculateMaterialGroupsSmoothMode();
    void CalculateMaterialGroupsFlatMode();
    void FinishMaterialGroupsCalculation(int total);
    void AssignGPUStreamStatesToMemoryDataStreams();
    void AssignGPUStreamStatesToMemoryDataStreamsSmoothMode();
    void AssignGPUStreamStatesToMemoryDataStreamsFlatMode();
    void GenerateVertexArrayObject();
    void LoadVertexBufferData();
    void RecacheVertexStreams();
    void CacheVertexBuffers(bool force);
    void CacheFaceIDVertexBuffers(const boost::shared_ptr<TulIMaterialSwitcher>& switcher,
                                  const boost::shared_ptr<const TulIGeometryDataSource>& geometry);
    void KillGLVertexBufferObjects();
    void ReleaseGPUResources();

    // Drawing.
    bool BindAllVertexBuffers();
    void UnbindAllVertexBuffers();
    void RenderCachedMesh();
    void IterateMaterialGroups();
    void StreamAllMeshTrianglesAtOnce();
    void RenderTrianglesFromVertexBuffer(int first, int count) const;
    void RenderTrianglesFromSmoothModeVertexBuffer(int first, int count) const;
    void RenderTrianglesFromFlatModeVertexBuffer(int first, int count) const;
    void RenderCachedMeshFaceIDs();
    void RenderCachedMeshAsPointCloud();
    void RenderCustomTriangleStream(const int* triangles, int count);
    void UpdateGPUMatrixBoneStreamSingletonIfNeeded() const;
    void ZeroOutGPUMatrixBoneStreamSingleton() const;

    // Read access for the renderers and diagnostics.
    boost::shared_ptr<const TulIGeometryDataSource> DataSource() const {
        return fDataSource.lock();
    }
    bool IsFlat() const { return fFlat.fEnabled; }
    void SetFlat(bool flat) { fFlat.fEnabled = flat; }
    bool IsCached() const { return fCached; }
    bool GPUSkinning() const { return fGPUSkinning; }
    bool TagsActive() const { return fTagsActive; }
    unsigned VertexArrayObject() const { return fVAO; }
    const std::vector<MaterialGroup>& MaterialGroups() const { return fMaterialGroups; }
    const MaterialGroup& AllTrianglesGroup() const { return fAllTrianglesGroup; }
    const AttributeStreamState& Stream(StreamRole role) const { return fStreams[role]; }
    const unsigned char* RepairColors() const { return fRepairColors.data(); }
    int RepairColorVertexCount() const { return static_cast<int>(fRepairColors.size() / 3); }
    const int32_t* FilteredTriangles() const {
        return fFilteredTriangles.empty() ? nullptr : fFilteredTriangles.data();
    }
    FlatShadingVertexBufferSupport& Flat() { return fFlat; }
    const FlatShadingVertexBufferSupport& Flat() const { return fFlat; }

    // Public state that the cacher and the tri-mesh renderer drive.
    bool fStreamsDirty = false;
    bool fPerFaceVisibilityDirty = false;
    unsigned char* fTags = nullptr;  // one byte per vertex, from the engine allocator
    int64_t fTagCount = 0;
    bool fTagsActive = false;

    // Frees the tag array (the tri-mesh renderer allocates it).
    void FreeTags();
    // Frees the filtered index list.
    void FreeFilteredTriangles();

  private:
    // Sets fHasInvalidTriangles from the source's index array.
    void FindInvalidTriangles();
    bool UsesFilteredList() const;
    bool HasGPUBoneStreams() const;
    void AssignStream(StreamRole role, int type, const void* data, int components, int elements,
                      void* indexData = nullptr);
    void UploadStreams();
    void BuildRepairColors(const TulIGeometryDataSource& geometry,
                           const TulColorLookupTable* table);
    int UploadedTriangleCount() const;

    boost::weak_ptr<const TulIGeometryDataSource> fDataSource;
    boost::weak_ptr<TulIMaterialSwitcher> fMaterialSwitcher;
    boost::shared_ptr<TulSkinTransformer> fSkinTransformer;
    bool fVAOSupported = false;
    unsigned fVAO;
    std::vector<MaterialGroup> fMaterialGroups;
    MaterialGroup fAllTrianglesGroup;
    bool fCached = false;
    std::array<AttributeStreamState, kStreamRoleCount> fStreams;
    bool fTopologyChanged = false;
    std::vector<unsigned char> fRepairColors;  // three bytes per vertex, empty when off
    bool fShowRepairColors = false;
    bool fGPUSkinning = false;
    // Three indices per triangle, the tagged or repaired copy of the index array.
    std::vector<int32_t> fFilteredTriangles;
    // Some triangle of the source names a vertex outside the source's vertices.
    bool fHasInvalidTriangles = false;
    FlatShadingVertexBufferSupport fFlat;
};
