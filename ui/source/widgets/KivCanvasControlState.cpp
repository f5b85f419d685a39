/*
 * Packs the red, green and blue of a face-ID colour into one integer, a byte each, and builds the
 * colour that carries a face-ID type in blue alone.
 */
#include "ui/source/widgets/KivCanvasControlState.h"

namespace {

constexpr float kChannelScale = 255.0f;

// The component × 255 truncated toward zero, low 8 bits.
uint32_t Channel(float component) {
    return static_cast<uint32_t>(static_cast<int32_t>(component * kChannelScale)) & 0xFFu;
}

}  // namespace

uint32_t ColorToControlCode(uint32_t& code, const gml::Vector4f& colour) {
    code = (Channel(colour.x()) << 16) | (Channel(colour.y()) << 8) | Channel(colour.z());
    return code;
}

gml::Vector4f KivFaceIDColorOfType(uint32_t faceIDType) {
    return gml::Vector4f(0.0f, 0.0f, static_cast<float>(faceIDType) / kChannelScale, 1.0f);
}
