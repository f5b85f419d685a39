#pragma once
// The abstract transformer through which the ray tracer reads every transformer: the matrix at a
// time, its inverse, the box that a box becomes, and whether the matrix moves with time. The
// render tree bakes the time-0 matrix of every transformer that is not animated; the cameras
// read the time-0 matrix and its inverse. The ray tracer only ever asks at time 0.
//
// Matrices follow the convention of QuorIConstTransformer.h. Boxes: of the input box only x, y
// and z are read.
//
// The change stamp is the clock() reading of the last change, already set by construction.
// Transformers are read on the thread that prepares a frame, never by the render workers; the
// inverse may be cached inside a query, so queries on one object must not run on two threads.

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/transformers/QuorITransformer.h"

namespace Quor {

class Transformer : public virtual ITransformer,
                    public Asset,
                    public TimeStampedObject,
                    public ParameterCollection {
  public:
    struct type_t : AbstractAssetType<Transformer, Asset, "Transformer"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ~Transformer() override;

    // Writes nothing here; the constant-matrix transformers write their matrix.
    virtual void getMatrix(float* m, bool transpose);
    virtual gml::Matrix4f getMatrixAt(float time) const = 0;
    virtual gml::Matrix4f getInverseMatrixAt(float time) const = 0;
    // A box around the image of in under getMatrixAt(time).
    virtual BBox getBoundingBoxAt(const BBox& in, float time) const = 0;
    void setFlag(bool flag) override { mbFlag = flag; }
    virtual bool isAnimated() const = 0;

    bool getFlag() const { return mbFlag; }

  protected:
    // Name empty, no parameters, flag true, stamped now.
    Transformer();
    Transformer(const Transformer&) = delete;
    Transformer& operator=(const Transformer&) = delete;

    // The box of the eight transformed corners of in under m, all four lanes of each image.
    static BBox TransformedBox(const gml::Matrix4f& m, const BBox& in);

  private:
    bool mbFlag = true;
};

}  // namespace Quor
