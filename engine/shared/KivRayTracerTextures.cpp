#include "engine/shared/KivRayTracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/shared/QuortoMarvaneTextureDispatch.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "scene/source/KivTextureMatProp.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderState.h"

// The bridge's textures: one ray-tracer texture per host texture (or per in-between view of a
// multi-view sequence), each with a tile callback that fetches pixels on demand, kept in
// creation order and shared by every shader that binds it; and the host's texture
// visibility, which raises a mark that rebuilds textures and shaders at the next first pass.

namespace {

// Material names and map texture names are compared and copied over this many characters.
constexpr size_t kCompareNameLength = 255;

// Two offsets of in-between views name the same view when they differ by no more than this.
constexpr float kSameOffsetTolerance = 0.0001f;

// The host key of a material map: its layer id and the first 255 characters of its texture
// name, no sub-rectangle.
KivMarvaneTextureKey KeyOfMap(const KivTextureMatProp& map) {
    char name[kCompareNameLength + 1] = {};
    std::memcpy(name, map.textureName, strnlen(map.textureName, kCompareNameLength));
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(map.layerID, name);
    return key;
}

// A view key that is missing altogether cannot be compared.
const TulAbstractTextureKey& ViewKey(const boost::shared_ptr<TulAbstractTextureKey>& view) {
    if (view == nullptr) throw -1;
    return *view;
}

// The first record of list showing the in-between view that key names: same view count,
// offsets within kSameOffsetTolerance and pairwise equal view keys (the level is not
// compared). Throws -1 for a missing view key on either side.
template <class List, class Record = typename List::value_type>
typename List::iterator FindInterpolatedTextureFromMarvaneId(const KivInterpolatedTextureKey& key,
                                                             List& list) {
    return std::find_if(list.begin(), list.end(), [&](const Record& record) {
        if (!record.fIsInterpolated) return false;
        const KivInterpolatedTextureKey& other = record.fInterpolatedKey;
        if (other.fViews.size() != key.fViews.size()) return false;
        if (std::abs(other.fOffset - key.fOffset) > kSameOffsetTolerance) return false;
        for (size_t i = 0; i < key.fViews.size(); ++i)
            if (!TulTextureKeysMatch(ViewKey(other.fViews[i]), ViewKey(key.fViews[i])))
                return false;
        return true;
    });
}

template <class List>
typename List::iterator FindPlainTexture(const TulAbstractTextureKey& key, List& list) {
    return std::find_if(list.begin(), list.end(), [&](const auto& record) {
        return !record.fIsInterpolated && TulTextureKeysMatch(record.fKey, key);
    });
}

// The ray-tracer texture type and the tile callback of one texel depth and channel count.
struct TextureKind {
    const char* typeName;
    Quor::ITexture2D::ICallback* (*makeCallback)(RenderState* const*, const TulAbstractTextureKey&,
                                                 const KivInterpolatedTextureKey*);
};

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

void SetTextureParameter(Quor::IShader& shader, const char* name,
                         const Quor::Ref<Quor::ITexture2D>& texture) {
    shader.setParam(shader.getParamIndex(name), texture);
}

// An all-zero rectangle names the whole texture; any other is limited to the texture.
KivVRect ChangedPartOfTexture(const KivVRect& changed, int32_t width, int32_t height) {
    if (changed.top == 0 && changed.left == 0 && changed.bottom == 0 && changed.right == 0)
        return KivVRect{0, 0, height, width};
    return KivVRect{std::clamp(changed.top, 0, height), std::clamp(changed.left, 0, width),
                    std::clamp(changed.bottom, 0, height), std::clamp(changed.right, 0, width)};
}

// The ground-plane material's keys that an update is compared with.
struct GroundPlaneKeys {
    KivMarvaneTextureKey diffuse;
    KivMarvaneTextureKey opacity;
    KivMarvaneTextureKey specular;
    KivMarvaneTextureKey reflectivity;
    KivMarvaneTextureKey sphereEnvironment;

    explicit GroundPlaneKeys(const KivDisplayList* list) {
        const KivMaterial* ground = KivGetGroundPlaneMaterialFromDisplayList(list);
        GetTextureKeyFromMaterialMap(diffuse, ground, KivTexturePurpose::Diffuse);
        GetTextureKeyFromMaterialMap(opacity, ground, KivTexturePurpose::Opacity);
        GetTextureKeyFromMaterialMap(specular, ground, KivTexturePurpose::Specular);
        GetTextureKeyFromMaterialMap(reflectivity, ground, KivTexturePurpose::Reflectivity);
        GetTextureKeyFromMaterialMap(sphereEnvironment, ground,
                                     KivTexturePurpose::SphereEnvironment);
    }
    bool MatchesSurfaceMap(const KivMarvaneTextureKey& key) const {
        return MatchesKey(key, diffuse) || MatchesKey(key, opacity) || MatchesKey(key, specular) ||
               MatchesKey(key, reflectivity);
    }
};

}  // namespace

bool KivRayTracer::ShouldUseTexture(const KivTextureMatProp& map) {
    const KivMarvaneTextureKey key = KeyOfMap(map);
    if (map.layerID == kKivNoTextureLayerID || map.path[0] == '\0') return false;
    const TulAbstractTextureKey wrapped(key);
    return FindPlainTexture(wrapped, fInvisibleMarvaneTexturesList) ==
           fInvisibleMarvaneTexturesList.end();
}

Quor::Ref<Quor::ITexture2D> KivRayTracer::GetQuorTexture(const KivMarvaneTextureKey& key) {
    const TulAbstractTextureKey wrapped(key);
    const auto found = FindPlainTexture(wrapped, fQuorTexturesList);
    if (found != fQuorTexturesList.end()) return found->fTexture;
    Quor::Ref<Quor::ITexture2D> texture =
        CreateQuorTextureHandlerForMarvaneTexture(wrapped, nullptr);
    if (texture == nullptr) return texture;
    writelog("\tQUOR: Adding texture to a list of QUOR textures....\n");
    fQuorTexturesList.push_back(InternalQuorTexture{wrapped, false, {}, texture});
    return texture;
}

Quor::Ref<Quor::ITexture2D> KivRayTracer::CreateQuorTextureHandlerForMarvaneTexture(
    const TulAbstractTextureKey& key, const KivInterpolatedTextureKey* interpolatedKey) {
    writelog("\tQUOR: Creating QUOR Texture from Marvane...\n");
    if (fRenderStatePtr == nullptr || fRenderStatePtr->textureSizeCallback == nullptr) {
        writelog(
            "\tQUOR: ERROR: fRenderStatePtr->getTextureSizeFunction is NULL, loading texture "
            "aborted!\n");
        return nullptr;
    }
    RenderDrawBuffer size{};
    key.DoGetTextureSizeFunction(&size);
    const int32_t columns = size.imageWidth;
    const int32_t rows = size.imageHeight;
    const int32_t bytesPerChannel = size.bitsPerChannel <= 8 ? 1 : size.bitsPerChannel / 8;
    // The host's sizes may be anything: the row of channels is formed in 64 bits.
    const int64_t channelRow = int64_t{bytesPerChannel} * columns;
    if (channelRow <= 0) return nullptr;
    const auto channels = static_cast<int32_t>(size.rowBytes / channelRow);

    const bool materialPreview = IsMaterialPreview();
    int32_t loggedDepth = size.bitsPerChannel == 32 ? 32 : 8;
    if (materialPreview) {
        writelog("\tQUOR: Material preview mode - all the textures will be 8-bit\n");
        loggedDepth = 8;
    }
    const TextureKind kind = ChooseTextureKind(materialPreview, channels);
    Quor::Ref<Quor::ITexture2D> texture =
        Quor::DynamicRefCast<Quor::ITexture2D>(mpContext->createTexture(kind.typeName));
    const Quor::Ref<Quor::ITexture2D::ICallback> callback(
        kind.makeCallback(&fRenderStatePtr, key, interpolatedKey));
    writelog("\tQUOR: Created dispatch and adapter for %d-bit %d-channel texture...\n", loggedDepth,
             channels);
    if (texture == nullptr) throw kKivErrOutOfMemory;

    int32_t width = columns;
    int32_t height = rows;
    const gml::Vector4f uv = key.GetSubRectUVFrame();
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
    texture->setSize(width, height);
    writelog("\tQUOR: Set size of %d x %d...\n", width, height);
    // A texture whose tile grids could not be allocated has no levels: the pass fails for
    // want of memory instead of rendering the material without it.
    if (width > 0 && height > 0 && texture->getNumberOfLevels() == 0) throw kKivErrOutOfMemory;
    texture->setCallback(callback);
    return texture;
}

Quor::Ref<Quor::ITexture2D> KivRayTracer::GetQuorInterpolatedTexture(
    const KivInterpolatedTextureKey& key) {
    const auto found = FindInterpolatedTextureFromMarvaneId(key, fQuorTexturesList);
    if (found != fQuorTexturesList.end()) return found->fTexture;
    Quor::Ref<Quor::ITexture2D> texture =
        CreateQuorTextureHandlerForMarvaneInterpolatedTexture(key);
    if (texture == nullptr) return texture;
    writelog("\tQUOR: Adding texture to a list of QUOR textures....\n");
    fQuorTexturesList.push_back(InternalQuorTexture{TulAbstractTextureKey(), true, key, texture});
    return texture;
}

Quor::Ref<Quor::ITexture2D> KivRayTracer::CreateQuorTextureHandlerForMarvaneInterpolatedTexture(
    const KivInterpolatedTextureKey& key) {
    if (key.fViews.empty() || key.fViews.front() == nullptr) throw -1;
    return CreateQuorTextureHandlerForMarvaneTexture(*key.fViews.front(), &key);
}

void KivRayTracer::CreateQuorTextureFromMarvane(Quor::Ref<Quor::IShader> shader,
                                                const KivMaterial& material, int purpose,
                                                const char* parameterName) {
    if (shader == nullptr || purpose < 0 || purpose >= KivTexturePurpose::SlotCount) return;
    // The ground plane's own background image is shown by the eye background, not bound.
    bool groundPlaneBackground = false;
    if (purpose == KivTexturePurpose::SphereEnvironment) {
        const KivMaterial* ground = KivGetGroundPlaneMaterialFromDisplayList(fDisplayListPtr);
        if (ground != nullptr) {
            KivMarvaneTextureKey groundKey;
            KivMarvaneTextureKey materialKey;
            GetTextureKeyFromMaterialMap(groundKey, ground, purpose);
            GetTextureKeyFromMaterialMap(materialKey, &material, purpose);
            groundPlaneBackground =
                MatchesKey(groundKey, materialKey) &&
                std::strncmp(ground->name, material.name, kCompareNameLength) == 0;
        }
    }
    const KivTextureMatProp& map = material.maps[purpose];
    if (groundPlaneBackground || !ShouldUseTexture(map)) {
        SetTextureParameter(*shader, parameterName, nullptr);
        return;
    }
    const Quor::Ref<Quor::ITexture2D> texture = GetQuorTexture(KeyOfMap(map));
    if (texture == nullptr) return;
    writelog("\tQUOR: Setting texture parameter for shader...\n");
    SetTextureParameter(*shader, parameterName, texture);
}

void KivRayTracer::ReleaseTextures() {
    fQuorTexturesList.clear();
    fGroundPlaneEnvironmentVisible = false;
    fTexturesReleased = true;
    if (fFallbackIBLTexture != nullptr) fFallbackIBLTexture->Reset();
}

void KivRayTracer::ClearTexturesAndShaders() {
    if (mpContext != nullptr) mpContext->freeTemporaryMemory();
    fQuorTexturesList.clear();
    fShaders.clear();
    if (fFallbackIBLTexture != nullptr) fFallbackIBLTexture->Reset();
    fEyeBackgroundUsesIBLImage = false;
}

void KivRayTracer::TriggerTextureVisibilityChange() {
    fRecreateTexturesAndShaders = true;
}

bool KivRayTracer::DropInterpolatedTexturesOf(const KivMarvaneTextureKey& key) {
    const size_t dropped = std::erase_if(fQuorTexturesList, [&](const InternalQuorTexture& record) {
        if (!record.fIsInterpolated) return false;
        const auto& views = record.fInterpolatedKey.fViews;
        return std::any_of(views.begin(), views.end(), [&](const auto& view) {
            return view != nullptr && KeyNamesPartOf(*view, key);
        });
    });
    if (dropped == 0) return false;
    writelog("\tQUOR: In-between views of an edited texture dropped\n");
    // The background shaders still hold the dropped textures.
    fRecreateTexturesAndShaders = true;
    return true;
}

void KivRayTracer::UpdateTexture(const KivMarvaneTextureKey& key, KivVRect& changedRect,
                                 RenderState*, KivDisplayList* displayList) {
    writelog("\tQUOR: Updating texture...\n");
    if (mpContext == nullptr || fUnusable) {
        writelog("\tQUOR: Updating texture bails!\n");
        return;
    }
    const GroundPlaneKeys ground(displayList);
    const auto forgetIBLHarmonics = [this] {
        if (fFallbackIBLTexture != nullptr) fFallbackIBLTexture->InvalidateSphericalHarmonics();
    };
    const auto removeFromHidden = [this](std::vector<MarvaneTexture>::iterator at) {
        writelog("\tQUOR: Removing texture from fInvisibleMarvaneTexturesList.\n");
        return fInvisibleMarvaneTexturesList.erase(at);
    };

    // A hidden texture arrives with the bitwise complement of its own id.
    if (key.layerID < 0) {
        writelog("\tQUOR: Hiding texture...\n");
        KivMarvaneTextureKey own(key);
        own.layerID = ~key.layerID;
        if (fHasIBLTextureKey && MatchesKey(own, fIBLTextureKey)) {
            forgetIBLHarmonics();
            fRecreateTexturesAndShaders = true;
        }
        if (MatchesKey(own, ground.sphereEnvironment)) fGroundPlaneEnvironmentVisible = false;
        const TulAbstractTextureKey wrapped(own);
        if (FindPlainTexture(wrapped, fInvisibleMarvaneTexturesList) ==
            fInvisibleMarvaneTexturesList.end()) {
            writelog("\tQUOR: Adding texture to fInvisibleMarvaneTexturesList.\n");
            fInvisibleMarvaneTexturesList.push_back(MarvaneTexture{wrapped, false, {}});
            fRecreateTexturesAndShaders = true;
        } else {
            writelog("\tQUOR: Texture already in fInvisibleMarvaneTexturesList, doing nothing.\n");
        }
        return;
    }

    if (MatchesKey(key, ground.sphereEnvironment)) fGroundPlaneEnvironmentVisible = true;
    if (ground.MatchesSurfaceMap(key)) {
        fRecreateTexturesAndShaders = true;
        return;
    }
    const TulAbstractTextureKey wrapped(key);
    if (fHasIBLTextureKey && MatchesKey(key, fIBLTextureKey)) {
        forgetIBLHarmonics();
        fRecreateTexturesAndShaders = true;
        for (auto at = FindPlainTexture(wrapped, fInvisibleMarvaneTexturesList);
             at != fInvisibleMarvaneTexturesList.end();
             at = FindPlainTexture(wrapped, fInvisibleMarvaneTexturesList))
            removeFromHidden(at);
        return;
    }
    const auto hidden = FindPlainTexture(wrapped, fInvisibleMarvaneTexturesList);
    if (hidden != fInvisibleMarvaneTexturesList.end()) {
        removeFromHidden(hidden);
        fRecreateTexturesAndShaders = true;
        return;
    }

    writelog("\tQUOR: Texture Rect has changed, we need to invalidate it.\n");
    const auto record = FindPlainTexture(wrapped, fQuorTexturesList);
    if (record == fQuorTexturesList.end()) {
        writelog(
            "\tQUOR: Updated texture not found in QUOR texture list. Will be fully reloaded at a "
            "later time...\n");
        return;
    }
    RenderDrawBuffer size{};
    record->fKey.DoGetTextureSizeFunction(&size);
    Quor::ITexture2D& texture = *record->fTexture;
    const int32_t width = texture.getWidth();
    const int32_t height = texture.getHeight();
    if (width != size.imageWidth || height != size.imageHeight) {
        writelog("\tQUOR: Some texture size changed, setting mark to re-create textures\n");
        fRecreateTexturesAndShaders = true;
        return;
    }
    const KivVRect r = ChangedPartOfTexture(changedRect, width, height);
    writelog("\tQUOR: Clearing cached tiles in area (%d,%d)-(%d,%d) [%d mip levels]....\n", r.left,
             r.top, r.right, r.bottom, texture.getNumberOfLevels());
    // The texture counts rows from the bottom, the host from the top.
    texture.clearCachedTiles(static_cast<unsigned>(r.left),
                             static_cast<unsigned>(height - r.bottom),
                             static_cast<unsigned>(std::max(0, r.right - r.left)),
                             static_cast<unsigned>(std::max(0, r.bottom - r.top)));
    writelog("\tQUOR: Clearing cached tiles OK\n");
}
