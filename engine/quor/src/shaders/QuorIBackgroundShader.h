#pragma once
// The application's view of a background: a named-parameter collection and nothing else. The
// application creates one by type name (IContext::createBackgroundShader), sets its parameters
// by name and hands it to the scene; the renderer reaches everything else through the
// BackgroundShader behind the interface (QuorBackgroundShader.h).

#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IBackgroundShader : public virtual IParameterCollection {
  public:
    ~IBackgroundShader() override = default;
};

}  // namespace Quor
