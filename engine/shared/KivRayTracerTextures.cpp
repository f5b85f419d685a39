/*
 * Binds host texture maps to shader parameters and reacts when the host edits, hides or shows a
 * texture. On the binding path a material map is turned into a key, checked against the hidden
 * list, looked up in fTextures, made and kept if absent, then set on the shader. On the update
 * path a key is sorted into hiding, showing, a full rebuild or the clearing of changed tiles.
 * Rebuilds are not done on the spot: the update methods raise fRecreateTexturesAndShaders and
 * leave the textures in use alone.
 */
#include "engine/shared/KivRayTracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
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

// The host key of a material map: its layer id and the first 255 characters of its texture
// name, no sub-rectangle.
KivMarvaneTextureKey KeyOfMap(const KivTextureMatProp& map) {
    // One byte longer than the copy and zeroed, so the name stays terminated. A 300-character name
    // is cut to 255, so two names that first differ after that give the same key for one layer id.
    char name[kCompareNameLength + 1] = {};
    std::memcpy(name, map.textureName, strnlen(map.textureName, kCompareNameLength));
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(map.layerID, name);
    return key;
}

void SetTextureParameter(Quor::IShader& shader, const char* name,
                         const Quor::Ref<Quor::ITexture2D>& texture) {
    shader.setParam(shader.getParamIndex(name), texture);
}

// An all-zero rectangle names the whole texture; any other is limited to the texture.
KivVRect ChangedPartOfTexture(const KivVRect& changed, int32_t width, int32_t height) {
    if (changed.top == 0 && changed.left == 0 && changed.bottom == 0 && changed.right == 0)
        return KivVRect{0, 0, height, width};
    // On a 1024-wide texture a change from 900 to 1200 becomes 900 to 1024. Clamping does not
    // reorder the edges, so an inverted rectangle can remain; the caller turns its extents into
    // zero.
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
    // The path decides whether a map has an image at all, although the key is formed from the
    // texture name.
    if (map.layerID == kKivNoTextureLayerID || map.path[0] == '\0') return false;
    return !fTextures.IsHidden(TulAbstractTextureKey(key));
}

Quor::Ref<Quor::ITexture2D> KivRayTracer::GetQuorTexture(const KivMarvaneTextureKey& key) {
    const TulAbstractTextureKey wrapped(key);
    // Looking up first gives shaders that use the same map one shared texture. A null result below
    // is not kept, so the next request tries again.
    if (const InternalQuorTexture* found = fTextures.MadeFor(wrapped)) return found->fTexture;
    Quor::Ref<Quor::ITexture2D> texture =
        CreateQuorTextureHandlerForMarvaneTexture(wrapped, nullptr);
    if (texture == nullptr) return texture;
    writelog("\tQUOR: Adding texture to a list of QUOR textures....\n");
    fTextures.Keep(InternalQuorTexture{wrapped, false, {}, texture});
    return texture;
}

// Plain and in-between textures are both made through this call, which dereferences mpContext; the
// context must exist by then.
Quor::Ref<Quor::ITexture2D> KivRayTracer::CreateQuorTextureHandlerForMarvaneTexture(
    const TulAbstractTextureKey& key, const KivInterpolatedTextureKey* interpolatedKey) {
    return fTextures.Make(*mpContext, key, interpolatedKey, IsMaterialPreview());
}

Quor::Ref<Quor::ITexture2D> KivRayTracer::GetQuorInterpolatedTexture(
    const KivInterpolatedTextureKey& key) {
    if (const InternalQuorTexture* found = fTextures.FindInterpolatedTextureFromMarvaneId(key))
        return found->fTexture;
    Quor::Ref<Quor::ITexture2D> texture =
        CreateQuorTextureHandlerForMarvaneInterpolatedTexture(key);
    if (texture == nullptr) return texture;
    writelog("\tQUOR: Adding texture to a list of QUOR textures....\n");
    // The plain key is left at its default and the flag is set, so a search for a plain texture
    // passes over this record.
    fTextures.Keep(InternalQuorTexture{TulAbstractTextureKey(), true, key, texture});
    return texture;
}

Quor::Ref<Quor::ITexture2D> KivRayTracer::CreateQuorTextureHandlerForMarvaneInterpolatedTexture(
    const KivInterpolatedTextureKey& key) {
    // The first view supplies the size of the in-between texture, so it must be there before it is
    // dereferenced.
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
            // Both the image and the material name must match, so another material that uses the
            // same image still gets it bound.
            groundPlaneBackground =
                MatchesKey(groundKey, materialKey) &&
                std::strncmp(ground->name, material.name, kCompareNameLength) == 0;
        }
    }
    const KivTextureMatProp& map = material.maps[purpose];
    if (groundPlaneBackground || !ShouldUseTexture(map)) {
        // A null texture is set explicitly, so a shader that had an image there loses it; a failed
        // creation below leaves the parameter as it was.
        SetTextureParameter(*shader, parameterName, nullptr);
        return;
    }
    const Quor::Ref<Quor::ITexture2D> texture = GetQuorTexture(KeyOfMap(map));
    if (texture == nullptr) return;
    writelog("\tQUOR: Setting texture parameter for shader...\n");
    SetTextureParameter(*shader, parameterName, texture);
}

// Drops the set's references but leaves fMaterials.fShaders alone, so textures bound there live
// on; ClearTexturesAndShaders clears both.
void KivRayTracer::ReleaseTextures() {
    fTextures.DropMade();
    fEnvironment.fGroundPlaneEnvironmentVisible = false;
    fTexturesReleased = true;
    if (fEnvironment.fFallbackIBLTexture != nullptr) fEnvironment.fFallbackIBLTexture->Reset();
}

void KivRayTracer::ClearTexturesAndShaders() {
    if (mpContext != nullptr) mpContext->freeTemporaryMemory();
    fTextures.DropMade();
    fMaterials.fShaders.clear();
    if (fEnvironment.fFallbackIBLTexture != nullptr) fEnvironment.fFallbackIBLTexture->Reset();
    fEnvironment.fEyeBackgroundUsesIBLImage = false;
}

void KivRayTracer::TriggerTextureVisibilityChange() {
    fRecreateTexturesAndShaders = true;
}

// The mark is raised only when something was dropped, so an edit to an image that no in-between
// view uses costs no rebuild.
bool KivRayTracer::DropInterpolatedTexturesOf(const KivMarvaneTextureKey& key) {
    const size_t dropped = fTextures.DropInterpolatedViewsOf(key);
    if (dropped == 0) return false;
    writelog("\tQUOR: In-between views of an edited texture dropped\n");
    // The background shaders still hold the dropped textures.
    fRecreateTexturesAndShaders = true;
    return true;
}

// The tests run from the widest effect to the narrowest: hiding, ground-plane maps, the IBL
// texture, a texture shown again, and last the changed tiles. Each of the first four returns,
// because a rebuild makes the textures anew and leaves no tiles worth clearing.
void KivRayTracer::UpdateTexture(const KivMarvaneTextureKey& key, KivVRect& changedRect,
                                 RenderState*, KivDisplayList* displayList) {
    writelog("\tQUOR: Updating texture...\n");
    if (mpContext == nullptr || fUnusable) {
        writelog("\tQUOR: Updating texture bails!\n");
        return;
    }
    const GroundPlaneKeys ground(displayList);
    // A hidden texture arrives with the bitwise complement of its own id.
    if (key.layerID < 0) {
        // Id 7 arrives as -8, and ~(-8) gives 7 again. Id 0 arrives as -1, which a plain change of
        // sign could not mark.
        KivMarvaneTextureKey own(key);
        own.layerID = ~key.layerID;
        HideTexture(own, MatchesKey(own, ground.sphereEnvironment));
        return;
    }

    // No return follows: the environment image may also be the IBL texture or a hidden one, and
    // the tests below still have to see it.
    if (MatchesKey(key, ground.sphereEnvironment))
        fEnvironment.fGroundPlaneEnvironmentVisible = true;
    if (ground.MatchesSurfaceMap(key)) {
        fRecreateTexturesAndShaders = true;
        return;
    }
    const TulAbstractTextureKey wrapped(key);
    if (fEnvironment.fHasIBLTextureKey && MatchesKey(key, fEnvironment.fIBLTextureKey)) {
        // Spherical harmonics taken from the old pixels would be stale after this edit.
        ForgetIBLHarmonics();
        fRecreateTexturesAndShaders = true;
        while (fTextures.Show(wrapped)) {
        }
        return;
    }
    // Shaders built while the texture was hidden have nothing bound for it, so clearing tiles
    // would not bring it back; they have to be rebuilt.
    if (fTextures.Show(wrapped)) {
        fRecreateTexturesAndShaders = true;
        return;
    }
    ClearChangedTextureTiles(wrapped, changedRect);
}

void KivRayTracer::ForgetIBLHarmonics() {
    if (fEnvironment.fFallbackIBLTexture != nullptr)
        fEnvironment.fFallbackIBLTexture->InvalidateSphericalHarmonics();
}

void KivRayTracer::HideTexture(const KivMarvaneTextureKey& own, bool groundEnvironment) {
    writelog("\tQUOR: Hiding texture...\n");
    if (fEnvironment.fHasIBLTextureKey && MatchesKey(own, fEnvironment.fIBLTextureKey)) {
        ForgetIBLHarmonics();
        fRecreateTexturesAndShaders = true;
    }
    if (groundEnvironment) fEnvironment.fGroundPlaneEnvironmentVisible = false;
    // A repeated hide adds no second note and raises no mark here, though the IBL branch above may
    // have raised it already.
    if (fTextures.Hide(TulAbstractTextureKey(own))) {
        writelog("\tQUOR: Adding texture to fInvisibleMarvaneTexturesList.\n");
        fRecreateTexturesAndShaders = true;
    } else {
        writelog("\tQUOR: Texture already in fInvisibleMarvaneTexturesList, doing nothing.\n");
    }
}

void KivRayTracer::ClearChangedTextureTiles(const TulAbstractTextureKey& wrapped,
                                            const KivVRect& changedRect) {
    writelog("\tQUOR: Texture Rect has changed, we need to invalidate it.\n");
    InternalQuorTexture* record = fTextures.MadeFor(wrapped);
    if (record == nullptr) {
        writelog(
            "\tQUOR: Updated texture not found in QUOR texture list. Will be fully reloaded at a "
            "later time...\n");
        return;
    }
    RenderDrawBuffer size{};
    // The host is asked for its size now, to compare with the size the texture was made for; tiles
    // of another grid cannot be patched.
    record->fKey.DoGetTextureSizeFunction(&size);
    Quor::ITexture2D& texture = *record->fTexture;
    const int32_t width = texture.getWidth();
    const int32_t height = texture.getHeight();
    if (width != size.imageWidth || height != size.imageHeight) {
        writelog("\tQUOR: Some texture size changed, setting mark to re-create textures\n");
        fRecreateTexturesAndShaders = true;
        return;
    }
    // With height 1000, a change in host rows 100 to 300 starts at texture row 1000 - 300 = 700
    // and covers 200 rows. An inverted rectangle clears an area of zero size.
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
