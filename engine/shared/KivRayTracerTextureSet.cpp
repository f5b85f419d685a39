/*
 * Turns host texture keys into ray-tracer textures and searches two lists, the textures made and
 * the host textures hidden. Make measures the host image, picks a texture type with a matching
 * tile callback, sizes the texture, caps its resolution to the cache and attaches the callback. It
 * does not record the result, so the caller must pass it to Keep before a lookup can find it.
 * Plain and in-between records share one list and are told apart by fIsInterpolated, which each
 * search tests before it compares keys.
 */
#include "engine/shared/KivRayTracerTextureSet.h"

#include <algorithm>
#include <cmath>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/quor/src/textures/QuorTexture2D.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/shared/QuortoMarvaneTextureDispatch.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "state/source/RenderState.h"

namespace {

// Two offsets of in-between views name the same view when they differ by no more than this.
constexpr float kSameOffsetTolerance = 0.0001f;

// A view key that is missing altogether cannot be compared.
const TulAbstractTextureKey& ViewKey(const boost::shared_ptr<TulAbstractTextureKey>& view) {
    if (view == nullptr) throw -1;
    return *view;
}

// The ray-tracer texture type and the tile callback of one texel depth and channel count.
struct TextureKind {
    const char* typeName;
    Quor::ITexture2D::ICallback* (*makeCallback)(RenderState* const*, const TulAbstractTextureKey&,
                                                 const KivInterpolatedTextureKey*);
};

// Gives the depth and channel combinations one function signature, so that TextureKind can hold
// any of them as a plain pointer. The object comes back as a raw pointer from new; Make wraps it
// in a Ref at once.
template <int kBits, int kChannels>
Quor::ITexture2D::ICallback* MakeDispatch(RenderState* const* state,
                                          const TulAbstractTextureKey& key,
                                          const KivInterpolatedTextureKey* interpolatedKey) {
    using Dispatch = QuortoMarvaneTextureDispatch<kBits, kChannels>;
    if (interpolatedKey != nullptr) return new Dispatch(state, interpolatedKey);
    return new Dispatch(state, key);
}

// Float textures for the ray-trace bridge, 8-bit ones for the material preview, whatever the
// host's depth; three channels and any other count become four.
TextureKind ChooseTextureKind(bool materialPreview, int channels) {
    if (materialPreview) {
        if (channels == 1) return {"Texture2D1ub", &MakeDispatch<8, 1>};
        if (channels == 2) return {"Texture2D2ub", &MakeDispatch<8, 2>};
        return {"Texture2D4ub", &MakeDispatch<8, 4>};
    }
    if (channels == 1) return {"Texture2D1f", &MakeDispatch<32, 1>};
    if (channels == 2) return {"Texture2D2f", &MakeDispatch<32, 2>};
    return {"Texture2D4f", &MakeDispatch<32, 4>};
}

// Serves both lists, whose records share the fKey and fIsInterpolated members. It returns an
// iterator rather than a pointer so that Show can erase what was found.
template <class List>
auto FindPlainTexture(const TulAbstractTextureKey& key, List& list) {
    return std::find_if(list.begin(), list.end(), [&](const auto& record) {
        return !record.fIsInterpolated && TulTextureKeysMatch(record.fKey, key);
    });
}

// A texture whose tiles the cache cannot hold would have them evicted and rebuilt in turn on
// every pass, with every worker waiting on the cache lock: it is read at the finest level
// whose tiles, with the coarser ones, fit.
void FitIntoTextureCache(const Quor::Ref<Quor::ITexture2D>& texture) {
    auto* tiled = dynamic_cast<Quor::Texture2D*>(texture.get());
    if (tiled == nullptr) return;
    const int finest = tiled->finestLevelThatFits(KivRayTracerTextureSet::kTextureCacheBytes);
    // Level 0 is the full resolution, so a result of 0 means the whole texture fits and nothing is
    // capped.
    if (finest == 0) return;
    tiled->setFinestLevel(finest);
    const Quor::Texture2D::LevelData* read = tiled->getLevel(finest);
    writelog("\tQUOR: Texture of %d x %d does not fit the texture cache, read at %d x %d\n",
             tiled->getWidth(), tiled->getHeight(), read->mnLevelWidth, read->mnLevelHeight);
}

}  // namespace

Quor::Ref<Quor::ITexture2D> KivRayTracerTextureSet::Make(
    Quor::IContext& context, const TulAbstractTextureKey& key,
    const KivInterpolatedTextureKey* interpolatedKey, bool materialPreview) const {
    writelog("\tQUOR: Creating QUOR Texture from Marvane...\n");
    if (*fCurrentRenderState == nullptr || (*fCurrentRenderState)->textureSizeCallback == nullptr) {
        writelog(
            "\tQUOR: ERROR: fRenderStatePtr->getTextureSizeFunction is NULL, loading texture "
            "aborted!\n");
        return nullptr;
    }
    RenderDrawBuffer size{};
    key.DoGetTextureSizeFunction(&size);
    const int32_t columns = size.imageWidth;
    const int32_t rows = size.imageHeight;
    // Depths up to 8 bits, zero included, count as one byte, so the divisor below takes its sign
    // from the column count alone. A 16-bit image 1024 columns wide with rows of 8192 bytes gives
    // 2 x 1024 = 2048 and 8192 / 2048 = 4 channels.
    const int32_t bytesPerChannel = size.bitsPerChannel <= 8 ? 1 : size.bitsPerChannel / 8;
    // The host's sizes may be anything: the row of channels is formed in 64 bits.
    const int64_t channelRow = int64_t{bytesPerChannel} * columns;
    if (channelRow <= 0) return nullptr;
    const auto channels = static_cast<int32_t>(size.rowBytes / channelRow);

    int32_t loggedDepth = size.bitsPerChannel == 32 ? 32 : 8;
    if (materialPreview) {
        writelog("\tQUOR: Material preview mode - all the textures will be 8-bit\n");
        loggedDepth = 8;
    }
    const TextureKind kind = ChooseTextureKind(materialPreview, channels);
    Quor::Ref<Quor::ITexture2D> texture =
        Quor::DynamicRefCast<Quor::ITexture2D>(context.createTexture(kind.typeName));
    // The callback is in a counted reference before the null test on the texture, so the throw
    // there does not leak it.
    const Quor::Ref<Quor::ITexture2D::ICallback> callback(
        kind.makeCallback(fCurrentRenderState, key, interpolatedKey));
    writelog("\tQUOR: Created dispatch and adapter for %d-bit %d-channel texture...\n", loggedDepth,
             channels);
    if (texture == nullptr) throw kKivErrOutOfMemory;

    int32_t width = columns;
    int32_t height = rows;
    const gml::Vector4f uv = key.GetSubRectUVFrame();
    // The frame holds the u range first and the v range second. A u range of 0.25 to 0.75 on 1000
    // columns gives a span of 0.5 and a width of 500.
    const float uSpan = uv[1] - uv[0];
    const float vSpan = uv[3] - uv[2];
    if (uSpan != 1.0f || vSpan != 1.0f) {
        width = static_cast<int32_t>(KivRoundF(uSpan * static_cast<float>(columns)));
        height = static_cast<int32_t>(KivRoundF(vSpan * static_cast<float>(rows)));
        writelog(
            "\tQUOR: Texture is actually a subrect of the original document!... Original size is "
            "%d x %d\n",
            columns, rows);
    }
    // The size must be set before the level count is tested and the finest level chosen, as both
    // depend on it.
    texture->setSize(width, height);
    writelog("\tQUOR: Set size of %d x %d...\n", width, height);
    // A texture whose tile grids could not be allocated has no levels: the pass fails for
    // want of memory instead of rendering the material without it.
    if (width > 0 && height > 0 && texture->getNumberOfLevels() == 0) throw kKivErrOutOfMemory;
    FitIntoTextureCache(texture);
    texture->setCallback(callback);
    return texture;
}

// The pointer leads into the vector, so a later Keep or drop can invalidate it; use it at once.
KivRayTracerTextureSet::MadeTexture* KivRayTracerTextureSet::MadeFor(
    const TulAbstractTextureKey& key) {
    const auto found = FindPlainTexture(key, fQuorTexturesList);
    return found != fQuorTexturesList.end() ? &*found : nullptr;
}

KivRayTracerTextureSet::MadeTexture* KivRayTracerTextureSet::FindInterpolatedTextureFromMarvaneId(
    const KivInterpolatedTextureKey& key) {
    const auto found = std::find_if(
        fQuorTexturesList.begin(), fQuorTexturesList.end(), [&](const MadeTexture& record) {
            if (!record.fIsInterpolated) return false;
            const KivInterpolatedTextureKey& other = record.fInterpolatedKey;
            if (other.fViews.size() != key.fViews.size()) return false;
            // Offsets 0.50000 and 0.50005 name the same view, 0.5000 and 0.5002 do not. A missing
            // view throws only once a record has passed the count and offset tests; with no such
            // record the search just returns null.
            if (std::abs(other.fOffset - key.fOffset) > kSameOffsetTolerance) return false;
            for (size_t i = 0; i < key.fViews.size(); ++i)
                if (!TulTextureKeysMatch(ViewKey(other.fViews[i]), ViewKey(key.fViews[i])))
                    return false;
            return true;
        });
    return found != fQuorTexturesList.end() ? &*found : nullptr;
}

// One matching view is enough to drop a record. Only the set's references go: a shader that binds
// such a texture keeps it alive until it is rebuilt, which the caller has to arrange when the
// count is not zero.
std::size_t KivRayTracerTextureSet::DropInterpolatedViewsOf(const KivMarvaneTextureKey& key) {
    return std::erase_if(fQuorTexturesList, [&](const MadeTexture& record) {
        if (!record.fIsInterpolated) return false;
        const auto& views = record.fInterpolatedKey.fViews;
        return std::any_of(views.begin(), views.end(), [&](const auto& view) {
            return view != nullptr && KeyNamesPartOf(*view, key);
        });
    });
}

bool KivRayTracerTextureSet::IsHidden(const TulAbstractTextureKey& key) const {
    return FindPlainTexture(key, fInvisibleMarvaneTexturesList) !=
           fInvisibleMarvaneTexturesList.end();
}

bool KivRayTracerTextureSet::Hide(const TulAbstractTextureKey& key) {
    if (IsHidden(key)) return false;
    fInvisibleMarvaneTexturesList.push_back(HiddenTexture{key, false, {}});
    return true;
}

// Erases one record per call; a caller that wants all notes of a key gone repeats the call until
// it returns false.
bool KivRayTracerTextureSet::Show(const TulAbstractTextureKey& key) {
    const auto found = FindPlainTexture(key, fInvisibleMarvaneTexturesList);
    if (found == fInvisibleMarvaneTexturesList.end()) return false;
    writelog("\tQUOR: Removing texture from fInvisibleMarvaneTexturesList.\n");
    fInvisibleMarvaneTexturesList.erase(found);
    return true;
}
