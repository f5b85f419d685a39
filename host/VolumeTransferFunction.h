#pragma once
// The host's transfer function for the built-in volume document, in the render settings'
// four curves of 4097 entries each, entry i for the density i / 4096 (0 to 1). The first
// three curves are red, green and blue, the fourth the opacity, each 0 to 32767 (full).
//
// It reads the document as a heat map: the faint inside of the sphere a thin, cool blue, the
// dense shell and core an opaque orange turning pale yellow at the densest, and densities
// below about 0.05 clear. The engine's default curves (every curve the identity ramp) would
// draw the document in its own greys, as Alpha Blended does. Since the engine spreads an
// opacity of about one over the volume's thinnest extent, a thin shell would stay a veil: the
// function comes with an opacity multiplier that makes it stand out.

#include <array>
#include <cstdint>

#include "state/source/KivRenderSettings.h"

namespace marvane_host {

using TransferCurve = std::array<uint16_t, kKivTransferCurveEntries>;
using TransferCurves = std::array<TransferCurve, kKivTransferCurveCount>;

struct TransferFunction {
    TransferCurves curves{};
    float opacityMultiplier = 1.0f;
};

const TransferFunction& HostTransferFunction();

void ApplyTransferFunction(const TransferFunction& function, KivRenderSettings& settings);

}  // namespace marvane_host
