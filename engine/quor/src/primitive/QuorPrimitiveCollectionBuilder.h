#pragma once
// The construction state of a primitive collection, made by its first beginCollectionConstruction
// and kept for the collection's life: the point buffer that cylinder and cone polylines share, the
// closed flag of the polyline being collected, the active shader id and the table of pre-shaders by
// shader id. It turns buffered polylines into rounded cylinders or rounded cones, one per segment,
// and sphere descriptions into spheres, and hands each to its collection.
//
// Segments: an open polyline of n points gives (0, 1) … (n − 2, n − 1), a closed one adds (n − 1,
// 0). The first end of every segment is capped; the second only on the last segment of an open
// polyline, so every joint is rounded once and an open chain at both ends.
//
// A primitive that cannot be allocated stops construction by throwing the integer −1; the point
// buffer is emptied all the same. The builder lives in a block of the C heap and belongs to the
// application's thread.

#include <memory>
#include <vector>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/primitive/QuorPrimitiveSpecs.h"
#include "engine/quor/src/primitive/QuorRoundedCone.h"

namespace Quor {

class IShader;
class PreShader;
class PrimitiveCollection;
class PrimitiveCollectionPreShader;

class PrimitiveCollectionBuilder : public MallocAlignedObject<> {
  public:
    explicit PrimitiveCollectionBuilder(PrimitiveCollection* owner);
    // Deletes every pre-shader.
    virtual ~PrimitiveCollectionBuilder();
    PrimitiveCollectionBuilder(const PrimitiveCollectionBuilder&) = delete;
    PrimitiveCollectionBuilder& operator=(const PrimitiveCollectionBuilder&) = delete;

    // Store the closed flag; the buffer keeps its points.
    void beginCylinderPoly(bool closed) { mbClosed = closed; }
    void beginConePoly(bool closed) { mbClosed = closed; }
    // Append a copy of the point to the shared buffer.
    void addCylinderPoint(const PrimitivePointSpec& point);
    void addConePolyPoint(const PrimitivePointSpec& point);
    // Make the buffered polyline's segments with the active pre-shader, then empty the buffer.
    void endCylinderPoly();
    void endConePoly();

    // A pre-shader for shader (which must be a Shader) under id ≥ 0; false when nothing was stored,
    // with a report when the id is taken.
    bool addShader(int id, Ref<IShader> shader);
    void setActiveShader(int id) { mnActiveShaderId = id; }
    void addSphere(const SphereSpec& sphere);
    // Two sizes that nothing reads.
    void setLineParams(float width, float height) {
        mfLineWidth = width;
        mfLineHeight = height;
    }

    // The table entry at the active id, or null.
    PreShader* activePreShader() const;
    int pointCount() const { return mPoints.size(); }
    int shaderTableSize() const { return static_cast<int>(mPreShaders.size()); }
    const PrimitiveCollectionPreShader* preShaderAt(int id) const;

    // The cone of a segment from a to b (the end with the smaller radius becomes the first, the
    // first point on a tie), with its apex, half-angle and quadric when they are finite.
    static void SetUpCone(RoundedCone& cone, const PrimitivePointSpec& a,
                          const PrimitivePointSpec& b);

  private:
    void appendPoint(const PrimitivePointSpec& point);
    void generateRoundedCylinderPrimitivesFromPolyline();
    void generateRoundedConePrimitivesFromPolyline();
    void generateSpherePrimitiveFromSphereSpec(const SphereSpec& sphere);

    bool mbClosed = false;
    GrowableArray<PrimitivePointSpec> mPoints;
    int mnActiveShaderId = 0;
    PrimitiveCollection* mpOwner;
    std::vector<std::unique_ptr<PrimitiveCollectionPreShader>> mPreShaders;  // by id; null if unset
    float mfLineWidth = 0.0f;
    float mfLineHeight = 0.0f;
};

}  // namespace Quor
