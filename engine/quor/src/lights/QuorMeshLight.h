#pragma once
// Quor::MeshLight ("MeshLight"): every emissive surface of the scene as one light. Whenever the
// scene's geometry changes the scene empties it (clearVirtualLights), the render tree hands down
// every transformed mesh, which registers each triangle whose shader emits light (addTriangle),
// the light builds its tree over them (buildBoundingVolumeHierarchy) and the scene writes its
// world box into the light's grid bounds. What a triangle emits is what its own surface shader
// answers for getEmission there, found through the triangle's pre-shader.
//
// Sampling. The reflectance model asks for two diffuse and two Phong-lobe samples per
// evaluation, and the light gives each number its own strategy:
// - sample 0 gathers: a direction of the reflectance lobe (uniform over the hemisphere, or the
//   Phong lobe) traced as an emission ray, keeping the emission of whatever it meets;
// - sample 1 selects a light: a triangle chosen by walking down the tree in proportion to the
//   energy below each child, then a direction uniform in the spherical triangle it subtends.
// With "Use Gather" and "Use Virtual Lights" both on, the two are combined by the balance
// heuristic of their densities. Diffuse results carry the factor 2 that makes a uniform
// hemisphere estimate equal (1/π)∫L cos: no 1/π in the diffuse term, no fall-off with distance.
//
// Cells. The grid box is cut into nx × ny × nz cells (one unless setGridSize says otherwise).
// The first query from a cell computes its slot: the energy and selection probability of every
// tree node, estimated from 10 × 10 stratified emission samples per triangle. Slots are made
// under the grid mutex; a computed slot is found without a lock. All storage a render can touch
// is laid out by clearGrid, so nothing an unlocked reader uses ever moves.
//
// Parameters, in order: "Casts Shadows" (true), "Transparent Shadows" (false), "Evaluate
// Highlights" (true), "Evaluate Diffuse" (true), "Use Gather" (true), "Use Virtual Lights"
// (true), "Radius" (10, stored only), "Samples" (4), "Position" (3 floats, (0, 5, 0), stored
// only), "Intensity" (1; scales every result, and at or below 0 the light is skipped).
//
// Records hold borrowed pre-shaders: the light must be emptied or refilled whenever the
// transformed meshes that own them are rebuilt. Filled on the application's thread while the
// scene is prepared; during a render every worker samples it at once, with its own context's
// generator (never the process-wide one).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/lights/QuorBVH.h"
#include "engine/quor/src/lights/QuorIMeshLight.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorMeshLightPrimitive.h"

namespace Quor {

class PreShader;
class Primitive;

class MeshLight : public virtual IMeshLight, public Light {
  public:
    struct type_t : ConcreteAssetType<MeshLight, Light, "MeshLight"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // The ray kind of an emission ray: the shader it meets answers only its emission.
    static constexpr uint32_t kEmissionRayKind = 4;
    // The cells' share of the box: a point on the maximum corner falls in the last cell.
    static constexpr float kCellScale = 0.9999f;
    // Samples per triangle along each axis of the stratified energy estimate.
    static constexpr int kEnergyStrata = 10;

    // No triangles, no tree, the tree marked stale, one cell.
    MeshLight();
    ~MeshLight() override;

    int getKind() const override { return kLightKindMesh; }
    void setColor(float r, float g, float b) override;

    // Always: shadow rays start from the offset origin.
    bool inSilhouette(const float4& P, const float4& N, const float4& Ng) const override;
    // Intensity at or below 0.
    bool fastShadingReject(const float4& P, const float4& N, const float4& Ng) const override;
    bool canUseSingleShadowSample() const override { return false; }
    // Hands the sample to the reflectance model's light-sampling form, highlights only with
    // "Evaluate Highlights"; result gains all four lanes.
    void evaluateSample(float u, float v, const RayQueryContext& query, const float4& P,
                        const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                        RenderContext& context, bool castShadows, bool backFacing, bool diffuse,
                        bool specular, float4* result) const override;
    // The diffuse sample sampleIndex (0 gather, 1 light selection); u and v are not used, the
    // sample draws its own numbers. The base's diffuse-weighted form applies the cosine.
    // Switched-off or unknown samples answer radiance (0, 0, 0, 1), direction (1, 0, 0, 0) and
    // distance 0.
    void radianceSamplefromUV(float u, float v, const float4& P, const float4& N, const float4& Vw,
                              const RayQueryContext& query, RenderContext& context,
                              const MaterialBRDF& brdf, float4* direction, float* distance,
                              float4* radiance, int sampleIndex) const override;
    // The Phong-lobe sample sampleIndex about axis with the given exponent; false when it
    // adds nothing.
    bool phongLobeWeightedRadianceSamplefromUV(float u, float v, const float4& P, const float4& N,
                                               const float4& axis, float exponent,
                                               const RayQueryContext& query, RenderContext& context,
                                               const MaterialBRDF& brdf, float4* direction,
                                               float* distance, float4* radiance,
                                               int sampleIndex) const override;
    // The Phong-lobe gather sample (sample 0) for a cone of the given solid angle.
    bool EvaluateUsingGatherLobeIndex0(float u, float v, const float4& P, const float4& N,
                                       const float4& axis, float exponent,
                                       const RayQueryContext& query, RenderContext& context,
                                       float4* direction, float* distance, float4* radiance,
                                       float coneSolidAngle) const;
    // The Phong-lobe virtual-light sample (sample 1): a triangle chosen by its lobe weight, a
    // point on it, and the radiance weighted by the lobe; false when it adds nothing.
    bool VirtualLightLobeSample(const float4& P, const float4& N, const float4& axis,
                                float exponent, float cosHalf, float coneSolidAngle,
                                RenderContext& context, float4* direction, float* distance,
                                float4* radiance) const;
    int getNumPhongSamples() const override { return 2; }
    int getNumDiffuseSamples() const override { return 2; }

    // The emission ray: a child of query from P along direction, of kind kEmissionRayKind,
    // cast without background. On a hit: the shading result's colour, the hit primitive and
    // hit distance × 0.9999; on a miss (0, 0, 0, 0), null and 1e8.
    using Light::radiance;
    void radiance(const float4& P, const float4& direction, float4* radiance, float* distance,
                  const RayQueryContext& query, RenderContext& context, Primitive** hit) const;

    // Appends one emissive triangle with its world corners, the pre-shader that describes its
    // surface and the face index the pre-shader knows it by, and marks the tree stale. Answers
    // the triangle's insertion index, the list length before the call; when the list cannot
    // grow nothing is added and that length is still answered.
    virtual int addTriangle(int faceIndex, const float4* T0, const float4* T1, const float4* T2,
                            PreShader* preShader);
    // Drops every triangle and tree node, then the grid's slots; the stale flag and the
    // insertion map stay.
    virtual void clearVirtualLights();
    // Drops every computed slot; each cell is computed again on its next query.
    virtual void clearGrid();
    // Rebuilds the tree (and drops the slots) when triangles were added since the last build;
    // the insertion map then finds each triangle again by what addTriangle answered for it.
    void buildBoundingVolumeHierarchy();
    // The world box the cells divide; the scene writes it after each rebuild.
    void setGridBounds(const float4& min, const float4& max);
    // Cell counts along x, y and z (each at least 1), then clearGrid.
    void setGridSize(int nx, int ny, int nz);

    // The cell of p: its indices along the axes and its number (iz · ny + iy) · nx + ix. A
    // point outside the grid box gives number 0 and leaves the indices as they are; the first
    // such point after the grid was laid out is reported.
    void getCellIndices(const float4& p, int* ix, int* iy, int* iz, int* index) const;
    // The slot of p's cell, computed on first use. Safe from any number of threads.
    int getCellIndexBuildTree(const float4& p, RenderContext& context) const;

    // Twice the area of record t times (0.5 R + G + 0.5 B) of its average emission, which is
    // stored in the record (by the first slot of a grid only, so that readers never see it
    // change).
    float computeEnergyOfTriangle(int t, RenderContext& context) const;
    // Whether a triangle below node has a box that overlaps [boxMin, boxMax] on x, y and z.
    bool cellContainsTriangles(int node, const float4& boxMin, const float4& boxMax) const;
    bool cellContainsTriangle(int t, const float4& boxMin, const float4& boxMax) const;
    // Squared distance from p to the centroid of record t, over all four lanes.
    float distanceToTriangleSquared(int t, const float4& p) const;
    // Raises *maxSolidAngle to the solid angle of record t seen from p.
    void solidAngleFromPosition(int t, const float4& p, float* maxSolidAngle) const;
    // The mean of the 10 × 10 stratified emission samples of a record.
    float4 sampleLightTriangle(const MeshLightPrimitive& triangle, RenderContext& context) const;
    float getAreaWeightedEnergy(const float4&, const float4&, int) const { return 1.0f; }

    // A triangle for P chosen in proportion to its energy: its record position, 1 / its
    // selection probability (1e12 below a probability of 1e-12) and its average emission.
    // The Phong form gives up (triangle 0, 0, black) where both children have no energy; the
    // diffuse form goes right there. Callers make sure the light has triangles.
    void selectLightDiffuse(const float4& P, const float4& N, int* triangle,
                            float* inverseProbability, float4& colour,
                            RenderContext& context) const;
    void selectLightPhong(const float4& P, const float4& N, const float4& axis, float exponent,
                          int* triangle, float* inverseProbability, float4& colour,
                          RenderContext& context) const;
    // A direction from P uniform inside the spherical triangle of (T0, T1, T2) for (u, v) of
    // the unit square, with its radiance (colour, fourth lane 1), the distance to the
    // triangle's plane × 0.9999 and the triangle's share f = Ω / 2π of the hemisphere. valid
    // is 0 (radiance (0, 0, 0, 1), distance 1e-12) for a degenerate or edge-on triangle, a
    // direction below N or one parallel to the plane; f is then written unless the triangle
    // subtends nothing, in which case direction is (0, 0, 1, 0).
    void radianceSamplefromUVForATriangluarLight(const float4& T0, const float4& T1,
                                                 const float4& T2, const float4& colour, float u,
                                                 float v, const float4& P, const float4& N,
                                                 float4* direction, float* distance,
                                                 float4* radiance, float* valid,
                                                 float* solidAngleFraction) const;
    // Arvo's uniform map of the unit square onto the spherical triangle of directions a, b,
    // c (not necessarily unit), in double precision: (0, 0) gives b, (0, 1) a, (1, 1) c.
    static void sampleSphericalTriangle(const double a[3], const double b[3], const double c[3],
                                        float u, float v, double out[4]);
    // Half the solid angle of the triangle seen from P (van Oosterom and Strackee), in
    // single precision; the solid angle Ω is twice this and f = this / π.
    static float HalfSolidAngle(const float4& T0, const float4& T1, const float4& T2,
                                const float4& P);

    int getNumberOfTriangles() const { return mMeshLightPrimitives.size(); }
    // Null for an index outside the list.
    const MeshLightPrimitive* getTriangle(int i) const;
    // The list position of the triangle that was inserted k-th; −1 outside the map.
    int getPrimitiveIndex(int insertionIndex) const;
    bool isBVHDirty() const { return mBVHDirty; }
    const BVH<MeshLightPrimitive>& getBVH() const { return mBVH; }
    const float4& getGridMin() const { return mGridMin; }
    const float4& getGridMax() const { return mGridMax; }
    // Base cells plus the sub-cell entries appended so far.
    int getGridEntryCount() const;
    int getNumCellSlots() const;
    // The energy and selection probability of node in slot; 0, after a report, for a slot
    // that is not computed or a node outside the tree.
    float getEnergy(int node, int slot) const;
    float getProbability(int node, int slot) const;
    const float4& getPosition() const { return mvPosition; }
    bool getEvaluateDiffuse() const { return mbEvaluateDiffuse; }
    bool getUseGather() const { return mbUseGather; }
    bool getUseVirtualLights() const { return mbUseVirtualLights; }

  private:
    // The values of one slot: energies of the nodes, then their probabilities.
    using SlotValues = std::unique_ptr<float[]>;

    int cellCount() const { return mGridDims[0] * mGridDims[1] * mGridDims[2]; }
    // Steps of getCellIndexBuildTree, under the grid mutex. computeSlot: a new slot filled
    // for the whole tree; −1 when its storage cannot be had.
    int computeCellEntry(int base, int ix, int iy, int iz, RenderContext& context) const;
    int computeSlot(RenderContext& context) const;
    float computeEnergyOfChildren(int node, float* energies, RenderContext& context) const;
    void computeProbabilityOfChildren(float probability, int node, const float* energies,
                                      float* probabilities) const;
    // The slot's values, null when the slot is not computed.
    const float* slotValues(int slot) const;
    // The chosen leaf's record, inverse probability and colour; the Phong form stops where
    // both children are black.
    void selectLight(const float4& P, bool stopWhereBlack, int* triangle, float* inverseProbability,
                     float4& colour, RenderContext& context) const;
    // p(t, s): the probability stored for record t's leaf in the slot of P's cell.
    float leafProbability(int t, int slot) const;
    // The emission of record t where the ray from P along d meets it, or false when it does
    // not; distanceAlong receives the ray parameter.
    bool emissionAlong(int t, const float4& P, const float4& d, RenderContext& context,
                       float4* emission, double* distanceAlong) const;
    void reportOutsidePoint() const;

    float4 mvPosition = float4(0.0f, 5.0f, 0.0f, 1.0f);
    bool mbEvaluateDiffuse = true;
    bool mbUseGather = true;
    bool mbUseVirtualLights = true;

    GrowableArray<MeshLightPrimitive> mMeshLightPrimitives;
    GrowableArray<int> mPrimitiveIndexMap;
    bool mBVHDirty = true;
    BVH<MeshLightPrimitive> mBVH;
    float4 mGridMin = float4::Splat(kBigValuef);
    float4 mGridMax = float4::Splat(-kBigValuef);
    int32_t mGridDims[3] = {1, 1, 1};

    // Entry i (a cell, or a sub-cell entry appended after the cells) holds 0 until computed,
    // then 1 + its slot, or for a split cell 1 + its sub-cell entry. Capacity: two entries a
    // cell, laid out by clearGrid. Written under mGridMutex with release, read with acquire.
    mutable std::unique_ptr<std::atomic<int32_t>[]> mGridIndices;
    mutable std::unique_ptr<std::atomic<int32_t>[]> mGridEntryIsSplit;
    int32_t mnGridCapacity = 0;
    mutable int32_t mnGridEntries = 0;  // under mGridMutex
    mutable int32_t mnCellSlots = 0;    // under mGridMutex
    // One per cell, each filled before the entry that names it is published.
    mutable std::vector<SlotValues> mSlots;
    mutable std::atomic<bool> mbReportedOutside{false};
    mutable std::mutex mGridMutex;
};

}  // namespace Quor
