#pragma once
// The tile callback of every ray-tracer texture made from a host texture. A ray-tracer
// texture holds no pixels at first; when a shading thread samples a tile that its texture
// cache lacks, the texture asks this callback for one level-0 rectangle. The dispatch turns
// the rectangle into a host tile request (the texture counts rows from the bottom, the host
// from the top; a texture that covers only part of the host document is moved into the
// document's pixels), lets the host fill its one request buffer (or, for an in-between view
// of a multi-view sequence, the engine's image interpolator) and hands the rows to the
// texture bottom row first.
//
// One template over the bits per channel asked for (32: float channels, 8: bytes) and the
// channel count (4, 2 or 1); the six instances are the only ones built. The request always
// asks for the instance's depth, whatever the host document's own depth.
//
// The render state is not kept: the dispatch holds the address of its bridge's current
// render state pointer and reads that pointer at every load, so that each tile goes out with
// the texture-request flag of the pass that asks for it. The bridge outlives its textures'
// loads (they happen only while it renders).
//
// Threads: made and destroyed on the host's calling thread while nothing renders. loadTile
// runs on ray-tracer workers, one call at a time under the texture cache's lock, which is
// what makes the single request buffer, the host's pixels callback and the interpolator safe
// to use without a lock of our own. A load allocates nothing.

#include <cstdint>

#include "engine/imageinterpolator/KivInterpolatedTextureKey.h"
#include "engine/quor/src/textures/QuorITexture2D.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "state/source/RenderDrawBuffer.h"

struct RenderState;

template <int kBits, int kChannels>
class QuortoMarvaneTextureDispatch final : public Quor::ITexture2D::ICallback {
    static_assert(kBits == 8 || kBits == 32);
    static_assert(kChannels == 1 || kChannels == 2 || kChannels == 4);

  public:
    static constexpr int kBytesPerTexel = kChannels * kBits / 8;

    // A plain host texture. Asks the host for the texture's size through the key.
    QuortoMarvaneTextureDispatch(RenderState* const* currentRenderState,
                                 const TulAbstractTextureKey& key);
    // An in-between view: size and key come from the key's first view. Throws the integer
    // -1 for a key without views or with a null first view.
    QuortoMarvaneTextureDispatch(RenderState* const* currentRenderState,
                                 const KivInterpolatedTextureKey* key);

    // Always 0. Bit 0 of flags skips the load (nothing asked, nothing handed over).
    int loadTile(Quor::ITexture2D::Rect* rect, Quor::ITexture2D::ICallbackHandler* handler,
                 int flags) override;

    // The request buffer as the last load left it.
    const RenderDrawBuffer& Request() const { return fRequest; }
    int32_t DocumentWidth() const { return fDocumentWidth; }
    int32_t DocumentHeight() const { return fDocumentHeight; }
    // The part of the document that the texture covers, in level-0 pixels.
    int32_t SubRectWidth() const { return fSubRectWidth; }
    int32_t SubRectHeight() const { return fSubRectHeight; }
    bool IsInterpolated() const { return fInterpolated; }
    const KivInterpolatedTextureKey& InterpolatedKey() const { return fInterpolatedKey; }

  private:
    void TakeKey(const TulAbstractTextureKey& key);
    // The request rectangle of a texture rectangle at shift m, in the host's top-down
    // level-0 pixels of the document.
    void PrepareRequestRectangle(const Quor::ITexture2D::Rect& rect, int m);
    void MoveRectangleIntoDocument(int m);
    bool FetchFromHost();
    bool FetchInBetweenView(int m);
    void HandOver(const Quor::ITexture2D::Rect& rect,
                  Quor::ITexture2D::ICallbackHandler* handler) const;

    RenderState* const* fCurrentRenderState;
    TulAbstractTextureKey fKey;
    RenderDrawBuffer fRequest{};
    int32_t fSubRectHeight = 0;
    int32_t fSubRectWidth = 0;
    int32_t fDocumentWidth = 0;
    int32_t fDocumentHeight = 0;
    bool fInterpolated = false;
    KivInterpolatedTextureKey fInterpolatedKey;
};

extern template class QuortoMarvaneTextureDispatch<32, 4>;
extern template class QuortoMarvaneTextureDispatch<32, 2>;
extern template class QuortoMarvaneTextureDispatch<32, 1>;
extern template class QuortoMarvaneTextureDispatch<8, 4>;
extern template class QuortoMarvaneTextureDispatch<8, 2>;
extern template class QuortoMarvaneTextureDispatch<8, 1>;
