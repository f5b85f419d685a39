#pragma once
// Small questions the engine's frame code asks of a settings record or a box, and the two
// channel orders it reports in a host buffer's channel positions (for red, green, blue and alpha,
// the index of the channel inside a pixel).

#include <cstdint>

#include "base/math/KivValueTypes.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderDrawBuffer.h"

// The settings draw faces, edges or vertices.
inline bool KivDrawsAnything(const KivRenderSettings& s) {
    return s.facesOn || s.edgesOn || s.verticesOn;
}

// The settings draw faces in exactly this style.
inline bool KivFacesInStyle(const KivRenderSettings& s, uint64_t style) {
    return s.facesOn && s.faceStyle == style;
}

// The minimum or the maximum of some axis differs by more than 0.0001 (in double precision).
bool KivBBoxChanged(const KivBoundingBox& a, const KivBoundingBox& b);

// One of the three side-by-side stereo kinds.
inline bool KivIsSideBySideStereo(KivStereoType kind) {
    return kind == KivStereoType::SideBySideParallel ||
           kind == KivStereoType::SideBySideCrossEyed ||
           kind == KivStereoType::SideBySideMirrorSplit;
}

// The row bytes of width pixels of four bytes, packed: what readback leaves in a buffer.
inline int32_t KivPackedRowBytes(int32_t width) {
    return 4 * width;
}

struct KivChannelOrder {
    int16_t red, green, blue, alpha;
};
inline constexpr KivChannelOrder kKivChannelOrderBGRA = {2, 1, 0, 3};  // GL readback, the host's
inline constexpr KivChannelOrder kKivChannelOrderRGBA = {0, 1, 2, 3};

inline void KivSetChannelOrder(RenderDrawBuffer& buffer, const KivChannelOrder& order) {
    buffer.channelPositions[0] = order.red;
    buffer.channelPositions[1] = order.green;
    buffer.channelPositions[2] = order.blue;
    buffer.channelPositions[3] = order.alpha;
}
