#pragma once
// The light part of a shader signature: the scene's light tally.

#include <string>

#include "engine/rendercore/source/signatures/KivLightTally.h"

class KivLightSignature {
  public:
    KivLightSignature() = default;
    virtual ~KivLightSignature() = default;
    KivLightSignature(const KivLightSignature&) = default;
    KivLightSignature& operator=(const KivLightSignature&) = default;

    // The tally's MakeHash.
    std::string ComputeHash() const { return tally.MakeHash(); }

    KivLightTally tally;
};
