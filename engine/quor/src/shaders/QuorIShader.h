#pragma once
// The application's view of a surface shader: a named-parameter collection and nothing else.
// The application creates a shader by type name (IContext::createShader), sets its parameters
// by name and attaches it to geometry instances or primitive collections; only the ray tracer
// calls the shading operations, on the Shader behind the interface (QuorShader.h).

#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IShader : public virtual IParameterCollection {
  public:
    ~IShader() override = default;
};

}  // namespace Quor
