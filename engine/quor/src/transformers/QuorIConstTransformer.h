#pragma once
// The application's view of a transformer with one constant matrix. The matrix is four column
// vectors c0 … c3: a point p maps to p.x·c0 + p.y·c1 + p.z·c2 + c3 (in the host's row-vector
// terms, the rows of its matrix with the translation in elements 12 to 14). Every edit composes
// on the local side, M ← M·A: the new operation acts first, in the instance's own frame, and
// the previous matrix after it. Each edit stamps the transformer with the current clock.

#include "engine/quor/src/transformers/QuorITransformer.h"

namespace Quor {

class IConstTransformer : public virtual ITransformer {
  public:
    // transpose false: m[4i … 4i + 3] is column i. true: column i is (m[i], m[4+i], m[8+i],
    // m[12+i]).
    virtual void setMatrix(const float* m, bool transpose) = 0;
    // transpose true: m[4i + j] = column i, lane j. false: the transpose. The same flag in
    // setMatrix and getMatrix therefore gives back the transpose of what was set.
    virtual void getMatrix(float* m, bool transpose) = 0;
    virtual void setIdentity() = 0;
    // Replaces the matrix by its inverse; the old matrix becomes the cached inverse.
    virtual void invert() = 0;
    virtual void scale(float x, float y, float z) = 0;
    virtual void translate(float x, float y, float z) = 0;
    // Right-handed rotation by angle degrees about the axis (x, y, z), normalised here.
    virtual void rotate(float angle, float x, float y, float z) = 0;
    // The rotation of the quaternion (x, y, z, w), w the scalar part, normalised here.
    virtual void quaternionRotate(float x, float y, float z, float w) = 0;
};

}  // namespace Quor
