#include "engine/shared/QuortoMarvaneTextureDispatch.h"

#include <algorithm>
#include <cmath>

#include "base/math/KivScalarFunctions.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "state/source/RenderState.h"

namespace {

// A UV frame whose spans differ from 1 by no more than this covers the whole document.
constexpr float kWholeDocumentSpanTolerance = 1e-7f;

// The texture-request flag of a render state that has not been initialised yet.
constexpr uint8_t kDefaultTextureRequestFlag = 1;

int32_t RoundedSpan(int32_t size, float span) {
    return static_cast<int32_t>(KivRoundF(static_cast<float>(size) * span));
}

bool CoversWholeDocument(const gml::Vector4f& uvFrame) {
    return std::fabs(uvFrame[1] - uvFrame[0] - 1.0f) <= kWholeDocumentSpanTolerance &&
           std::fabs(uvFrame[3] - uvFrame[2] - 1.0f) <= kWholeDocumentSpanTolerance;
}

// One axis of the sub-rectangle remap: [low, high) of the covered part, in its own pixels,
// into the document's pixels. The result keeps at least the extent asked for, so that the
// host delivers every texel the texture copies, and stays inside the document.
void RemapAxis(int32_t& low, int32_t& high, int32_t subSize, int32_t documentSize, float from,
               float span, int32_t minimumExtent) {
    const auto toDocument = [&](int32_t v) {
        return static_cast<int32_t>(
            KivRoundF(static_cast<float>(documentSize) *
                      (from + span * static_cast<float>(v) / static_cast<float>(subSize))));
    };
    const int32_t extent = high - low;
    int32_t mappedLow = toDocument(low);
    int32_t mappedHigh = toDocument(high);
    if (mappedHigh <= mappedLow) mappedHigh = mappedLow + minimumExtent;
    if (mappedHigh - mappedLow < extent) mappedHigh = mappedLow + extent;
    if (mappedHigh > documentSize) {
        const int32_t kept = mappedHigh - mappedLow;
        mappedHigh = documentSize;
        mappedLow = std::max(0, documentSize - kept);
    }
    low = mappedLow;
    high = mappedHigh;
}

}  // namespace

template <int kBits, int kChannels>
QuortoMarvaneTextureDispatch<kBits, kChannels>::QuortoMarvaneTextureDispatch(
    RenderState* const* currentRenderState, const TulAbstractTextureKey& key)
    : fCurrentRenderState(currentRenderState) {
    TakeKey(key);
    fInterpolated = false;
}

template <int kBits, int kChannels>
QuortoMarvaneTextureDispatch<kBits, kChannels>::QuortoMarvaneTextureDispatch(
    RenderState* const* currentRenderState, const KivInterpolatedTextureKey* key)
    : fCurrentRenderState(currentRenderState) {
    if (key == nullptr || key->fViews.empty() || key->fViews.front() == nullptr) throw -1;
    TakeKey(*key->fViews.front());
    fInterpolated = true;
    fInterpolatedKey = *key;
}

template <int kBits, int kChannels>
void QuortoMarvaneTextureDispatch<kBits, kChannels>::TakeKey(const TulAbstractTextureKey& key) {
    fKey = key;
    fRequest = RenderDrawBuffer{};
    fKey.DoGetTextureSizeFunction(&fRequest);
    fDocumentWidth = fRequest.imageWidth;
    fDocumentHeight = fRequest.imageHeight;
    const gml::Vector4f uv = fKey.GetSubRectUVFrame();
    fSubRectWidth = RoundedSpan(fDocumentWidth, uv[1] - uv[0]);
    fSubRectHeight = RoundedSpan(fDocumentHeight, uv[3] - uv[2]);
    fRequest.bitsPerChannel = kBits;
    for (int16_t c = 0; c < 4; ++c)
        fRequest.channelPositions[c] = c;
}

template <int kBits, int kChannels>
int QuortoMarvaneTextureDispatch<kBits, kChannels>::loadTile(
    Quor::ITexture2D::Rect* rect, Quor::ITexture2D::ICallbackHandler* handler, int flags) {
    if ((flags & 1) != 0 || rect == nullptr) return 0;
    // Only the low byte of the level counts: the texture asks for level 0 alone.
    const int m = rect->level & 0xFF;
    fRequest.imageHeight = fDocumentHeight >> m;
    fRequest.imageWidth = fDocumentWidth >> m;
    // The answer of the previous load may have changed the depth or the channel order.
    fRequest.bitsPerChannel = kBits;
    for (int16_t c = 0; c < 4; ++c)
        fRequest.channelPositions[c] = c;
    PrepareRequestRectangle(*rect, m);
    const bool delivered = fInterpolated ? FetchInBetweenView(m) : FetchFromHost();
    if (delivered && handler != nullptr) HandOver(*rect, handler);
    return 0;
}

template <int kBits, int kChannels>
void QuortoMarvaneTextureDispatch<kBits, kChannels>::PrepareRequestRectangle(
    const Quor::ITexture2D::Rect& rect, int m) {
    // Texture row y is host row (sub-rectangle height - 1 - y).
    KivVRect& r = fRequest.tileRect;
    r.bottom = ((fSubRectHeight >> m) << m) - (rect.y << m);
    r.top = std::max(0, r.bottom - (rect.height << m));
    r.left = rect.x << m;
    r.right = std::min(r.left + (rect.width << m), fSubRectWidth);
    fRequest.rowBytes = (rect.width << m) * kBytesPerTexel;
    if (!fInterpolated) MoveRectangleIntoDocument(m);
}

template <int kBits, int kChannels>
void QuortoMarvaneTextureDispatch<kBits, kChannels>::MoveRectangleIntoDocument(int m) {
    const gml::Vector4f uv = fKey.GetSubRectUVFrame();
    if (CoversWholeDocument(uv) || fSubRectWidth < 1 || fSubRectHeight < 1) return;
    // Minimum V is measured from the top of the document, like the request's rows.
    KivVRect& r = fRequest.tileRect;
    RemapAxis(r.left, r.right, fSubRectWidth, fDocumentWidth, uv[0], uv[1] - uv[0], 1 << m);
    RemapAxis(r.top, r.bottom, fSubRectHeight, fDocumentHeight, uv[2], uv[3] - uv[2], 1 << m);
    // The remap may round the rectangle a column wider: the host fills every column it is
    // asked for, so the rows must hold them all.
    fRequest.rowBytes = std::max(fRequest.rowBytes, (r.right - r.left) * kBytesPerTexel);
}

template <int kBits, int kChannels>
bool QuortoMarvaneTextureDispatch<kBits, kChannels>::FetchFromHost() {
    const RenderState* state = fCurrentRenderState != nullptr ? *fCurrentRenderState : nullptr;
    fRequest.specialDelivery = state != nullptr ? static_cast<uint8_t>(state->textureRequestFlag)
                                                : kDefaultTextureRequestFlag;
    // The host supplies the memory; a request it does not answer leaves no pointer behind.
    fRequest.pixelsLent = 0;
    fRequest.pixels = nullptr;
    Quor::quorlog("QUOR Texture Request!\n");
    fKey.DoGetTexturePixels(&fRequest);
    return fRequest.pixels != nullptr;
}

template <int kBits, int kChannels>
bool QuortoMarvaneTextureDispatch<kBits, kChannels>::FetchInBetweenView(int m) {
    // The view's own pixels: the rectangle stays inside the view, whose size is the request's.
    fInterpolatedKey.fLevel = static_cast<int16_t>(m);
    fRequest.imageWidth = fSubRectWidth;
    fRequest.imageHeight = fSubRectHeight;
    fRequest.pixels = nullptr;
    // Without an engine's interpolator nobody is asked. The interpolator's answer is read
    // from the request: it points the pixels at its tile buffer only when it delivered.
    KivImageInterpolator* interpolator = KivPublishedImageInterpolator();
    if (interpolator == nullptr) return false;
    interpolator->RequestInterpolatedPixels(&fInterpolatedKey, &fRequest);
    return fRequest.pixels != nullptr;
}

template <int kBits, int kChannels>
void QuortoMarvaneTextureDispatch<kBits, kChannels>::HandOver(
    const Quor::ITexture2D::Rect& rect, Quor::ITexture2D::ICallbackHandler* handler) const {
    const int32_t rowBytes = fRequest.rowBytes;
    const int32_t top = fRequest.tileRect.top;
    const int32_t bottom = fRequest.tileRect.bottom;
    // The texture copies rect.height rows of rect.width texels: never hand it fewer.
    const int64_t rowLength = int64_t{rect.width} * kBytesPerTexel;
    if (bottom - top < std::max(rect.height, 1) || std::abs(int64_t{rowBytes}) < rowLength) return;
    uint8_t* firstRow = fRequest.pixels + static_cast<ptrdiff_t>(bottom - 1 - top) * rowBytes;
    handler->submitData(kBytesPerTexel, -rowBytes, firstRow);
}

template class QuortoMarvaneTextureDispatch<32, 4>;
template class QuortoMarvaneTextureDispatch<32, 2>;
template class QuortoMarvaneTextureDispatch<32, 1>;
template class QuortoMarvaneTextureDispatch<8, 4>;
template class QuortoMarvaneTextureDispatch<8, 2>;
template class QuortoMarvaneTextureDispatch<8, 1>;
