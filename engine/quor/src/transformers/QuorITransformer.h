#pragma once
// The application's view of a transformer, the object that places a geometry instance or a
// camera in its parent's space. The application creates one by name (createTransformer with
// "ConstTransformer", "ConstVelocityTransformer" or "QuantumTransformer") and hands it to
// setTransformer of an instance or a camera. Transformers register no named parameters.

#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class ITransformer : public virtual IParameterCollection {
  public:
    // A stored value of the application's; nothing in the ray tracer reads it.
    virtual void setFlag(bool flag) = 0;
};

}  // namespace Quor
