#pragma once
// The bridge's textures: one ray-tracer texture per host texture (or per in-between view of a
// multi-view sequence), each with a tile callback that fetches its pixels on demand, kept in
// creation order and shared by every shader that binds it; and the host textures that the
// host has hidden, which no shader binds.
//
// Ownership: the set holds a counted reference to every texture it made and owns each
// texture's callback through it; the shaders that bind a texture hold it too, so a texture
// lives on until the last shader releases it. The callbacks read the bridge's current render
// state through the slot given at construction, which must outlive the set.
//
// Threads: the host's calling thread only; the ray tracer's workers call only the textures'
// callbacks, while a tile renders. Errors: Make throws the engine's error code 3 when the
// ray tracer makes no texture or cannot allocate its tile tables; the lookups of in-between
// views throw the integer -1 for a key that is missing a view.

#include <cstddef>
#include <vector>

#include "engine/imageinterpolator/KivInterpolatedTextureKey.h"
#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/textures/QuorITexture2D.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"

class KivMarvaneTextureKey;
struct RenderState;

class KivRayTracerTextureSet {
  public:
    // A host texture the host has hidden.
    struct HiddenTexture {
        TulAbstractTextureKey fKey;
        bool fIsInterpolated = false;
        KivInterpolatedTextureKey fInterpolatedKey;
    };
    // A texture made for a host texture (fKey) or an in-between view (fInterpolatedKey).
    struct MadeTexture {
        TulAbstractTextureKey fKey;
        bool fIsInterpolated = false;
        KivInterpolatedTextureKey fInterpolatedKey;
        Quor::Ref<Quor::ITexture2D> fTexture;
    };

    // The bytes of the ray tracer's texture cache that every bridge asks for (4 GiB). A texture
    // whose tiles would not fit is read at the finest level whose tiles do.
    static constexpr unsigned long kTextureCacheBytes = 1ul << 32;

    explicit KivRayTracerTextureSet(RenderState* const* currentRenderState)
        : fCurrentRenderState(currentRenderState) {}

    // A new texture for the host texture key (or, with interpolatedKey, for that in-between
    // view, key being its first view), sized from the host and not yet kept: 8-bit for the
    // material preview, float otherwise; capped at the finest level that the texture cache
    // can hold whole. Null when the host gives no size or the render
    // state has no texture-size callback.
    Quor::Ref<Quor::ITexture2D> Make(Quor::IContext& context, const TulAbstractTextureKey& key,
                                     const KivInterpolatedTextureKey* interpolatedKey,
                                     bool materialPreview) const;
    void Keep(MadeTexture texture) { fQuorTexturesList.push_back(std::move(texture)); }

    // The kept record of the plain host texture key, or null.
    MadeTexture* MadeFor(const TulAbstractTextureKey& key);
    // The kept record of the in-between view that key names (same view count, offsets
    // within a tolerance, pairwise equal view keys; the level is not compared), or null.
    MadeTexture* FindInterpolatedTextureFromMarvaneId(const KivInterpolatedTextureKey& key);
    // Drops the in-between views made from the host texture that key names; how many went.
    std::size_t DropInterpolatedViewsOf(const KivMarvaneTextureKey& key);
    // Drops every kept texture.
    void DropMade() { fQuorTexturesList.clear(); }

    bool IsHidden(const TulAbstractTextureKey& key) const;
    // Notes key as hidden; false when it already was.
    bool Hide(const TulAbstractTextureKey& key);
    // Forgets the first note that key is hidden; false when there was none.
    bool Show(const TulAbstractTextureKey& key);

    // The lists as they stand, in creation and hiding order.
    std::vector<MadeTexture>& Made() { return fQuorTexturesList; }
    const std::vector<MadeTexture>& Made() const { return fQuorTexturesList; }
    std::vector<HiddenTexture>& Hidden() { return fInvisibleMarvaneTexturesList; }
    const std::vector<HiddenTexture>& Hidden() const { return fInvisibleMarvaneTexturesList; }

  private:
    RenderState* const* fCurrentRenderState;
    std::vector<MadeTexture> fQuorTexturesList;
    std::vector<HiddenTexture> fInvisibleMarvaneTexturesList;
};
