/*
 * Makes and deletes the GL objects behind the shadow maps, decides whether the maps are stale, and
 * turns the attached light list into numbered shadow buffers. A GL name equal to
 * kKivNoShadowTexture means "not made", so creation fills in what is missing and deletion can be
 * repeated. CacheLightDataIntoShadowBufferDescriptors copies the lights into fCachedLights and
 * points each descriptor at its copy. The shadow data gathered in those copies goes back to the
 * list through UpdateExternalLightCacheWithShadowData. ShadowBuffersDirty later compares the live
 * records with the same copies, which makes them the memory of the last caching.
 */
#include "engine/gl/renderer/KivGLShadows.h"

#include <GL/glew.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <random>
#include <vector>

#include "base/source/KivLog.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLTextureInitializers.h"

namespace {

const char* const kSeparator =
    "***************************************************************************************\n";

// The noise seed: the current time in seconds within this period.
constexpr std::time_t kNoiseSeedPeriod = 100000000;

// A texture of the initializer's descriptor on the active unit, with its sampling set and
// unbound again. Throws through the GL checker.
int32_t MakeTexture(KivRTextureDataDescriptor& descriptor, bool withData, int32_t filter,
                    int32_t wrap) {
    KivR2DTextureInitializer& initializer = RCONTEXT()->texture2D;
    int32_t name = static_cast<int32_t>(kKivNoShadowTexture);
    initializer.GenerateNewTextureID(name);
    initializer.SetTextureDataDescriptor(descriptor);
    // With data, the descriptor's pixel pointer is read here, so the caller's pixels must live
    // until this function returns. Without data, only storage of the descriptor's size is wanted.
    if (withData)
        initializer.LoadTexture();
    else
        initializer.CreateTexture();
    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit();
    unit->Bind2DTexture(name);
    // Filter and wrap belong to the texture bound to the unit, so they are set between the bind
    // above and the unbind below.
    unit->Set2DTextureUnitState(filter, wrap);
    KIV_CHECK_GL_THROW();
    unit->Bind2DTexture(0);
    KIV_CHECK_GL_THROW();
    return name;
}

// Putting the marker back makes a second call do nothing and lets the creation code see that the
// texture has to be made again.
void DeleteIfMade(uint32_t& name) {
    if (name == kKivNoShadowTexture) return;
    int32_t texture = static_cast<int32_t>(name);
    DeleteTexture(texture);
    name = kKivNoShadowTexture;
}

}  // namespace

// Level 1 is the first table entry, hence the shift by one: quality 3 reads kSizes[2], 1024. The 0
// for other levels tells InitializeShadowDepthTexture to keep its present size.
int32_t KivShadowAtlasSizeForQuality(int32_t quality) {
    constexpr int32_t kSizes[] = {256, 512, 1024, 2048, 4096};
    if (quality < 1 || quality > 5) return 0;
    return kSizes[quality - 1];
}

bool LightCastsGLShadow(const KivLight& light) {
    return light.kind != KivLightKind::ImageBased && light.castsShadows != 0 && light.on != 0 &&
           light.intensity > 0.0f;
}

KivGLShadowManager::KivGLShadowManager(bool needsColorAttachment)
    : fAtlasSize(needsColorAttachment ? kKivShadowDefaultAtlasWithColor
                                      : kKivShadowDefaultAtlasWithoutColor),
      fNeedsColorAttachment(needsColorAttachment) {
    // The array's own initializer leaves zeros, while the tests for a missing texture compare with
    // kKivNoShadowTexture, so each entry gets that marker explicitly.
    fDepthTextures.fill(kKivNoShadowTexture);
}

KivGLShadowManager::~KivGLShadowManager() = default;

// The destruction must come before the creation steps: these skip whatever exists, so textures of
// the old size would otherwise survive a quality change. The stored quality starts at -1, so a
// first call with a level from 1 to 5 also takes that path and finds nothing to delete.
void KivGLShadowManager::InitializeGLObjects(int32_t quality) {
    writelog("%s", kSeparator);
    fShadowsSuspended = false;
    if (quality != fShadowQuality) {
        writelog(">>>>> Shadow Quality changes, destroying the GL objects...\n");
        DestroyGLObjects();
    }
    writelog(">>>>> Shadow Support initialization...\n");
    try {
        if (fShadowFBO == kKivNoShadowTexture) {
            writelog(">>>>> Creating Shadow FBO...\n");
            fShadowFBO = static_cast<uint32_t>(RCONTEXT()->GenerateNewRenderTargetID());
            // The thrown value carries no information; it only leads to the catch-all below, which
            // treats this like a failed GL check.
            if (fShadowFBO == kKivNoShadowTexture) throw kKivNoShadowTexture;
            // Binding once makes the name a framebuffer.
            { const StRestoreRenderTarget bound(static_cast<int32_t>(fShadowFBO)); }
            KIV_CHECK_GL_THROW();
        }
        if (fNoiseTexture == kKivNoShadowTexture) CreateNoiseTexture();
        InitializeShadowDepthTexture(0, quality);
        writelog("++++ Shadow Support OK, shadows will be supported!\n");
    } catch (...) {
        writelog("!!!!!!ERROR: Shadow support is busted, GL shadows will be disabled!\n");
        // Objects made before the failure are deleted too, so a half-built set never stays behind.
        DestroyGLObjects();
        fSupportBroken = true;
    }
    writelog("%s", kSeparator);
}

void KivGLShadowManager::CreateNoiseTexture() {
    writelog(">>>>> Creating Shadow Noise Texture...\n");
    // A generator of our own: the host process's C generator is not ours to reseed.
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        static_cast<uint64_t>(std::time(nullptr) % kNoiseSeedPeriod)));
    std::vector<uint8_t> pixels(static_cast<std::size_t>(kKivShadowNoiseSize) *
                                kKivShadowNoiseSize * 4);
    // One random byte fills red, green and blue, and alpha is opaque, so a shader reads the same
    // noise value from whichever colour channel it samples.
    for (std::size_t texel = 0; texel < pixels.size(); texel += 4) {
        const auto grey = static_cast<uint8_t>(random() & 0xFF);
        pixels[texel] = pixels[texel + 1] = pixels[texel + 2] = grey;
        pixels[texel + 3] = 255;
    }
    KivRTextureDataDescriptor descriptor;
    descriptor.Initialize2D(kKivFormatRGBA8, kKivShadowNoiseSize, kKivShadowNoiseSize,
                            kKivPixelRGBA, kKivTypeUnsignedByte, pixels.data());
    fNoiseTexture =
        static_cast<uint32_t>(MakeTexture(descriptor, true, kKivFilterLinear, kKivWrapRepeat));
}

// The size is settled before any texture is made, so the colour and depth textures made in one
// call match, as attachments of one framebuffer. A texture that already exists is not resized. The
// index must lie within fDepthTextures.
bool KivGLShadowManager::InitializeShadowDepthTexture(int32_t index, int32_t quality) {
    fShadowQuality = quality;
    if (const int32_t size = KivShadowAtlasSizeForQuality(quality); size > 0) {
        fAtlasSize = size;
    } else {
        writelog(
            "ERROR: Could not determine shadow quality from the preferences. Will use the "
            "default value of %d x %d\n",
            fAtlasSize, fAtlasSize);
    }
    if (fNeedsColorAttachment && fColorTexture == kKivNoShadowTexture) {
        KivRTextureDataDescriptor descriptor;
        descriptor.Initialize2DNoData(kKivFormatRGBA8, fAtlasSize, fAtlasSize);
        fColorTexture = static_cast<uint32_t>(
            MakeTexture(descriptor, false, kKivFilterLinear, kKivWrapClampToEdge));
    }
    uint32_t& depth = fDepthTextures[static_cast<std::size_t>(index)];
    if (depth != kKivNoShadowTexture) return true;
    KivRTextureDataDescriptor descriptor;
    descriptor.Initialize2DNoData(kKivFormatDepth24, fAtlasSize, fAtlasSize);
    depth = static_cast<uint32_t>(
        MakeTexture(descriptor, false, kKivFilterLinear, kKivWrapClampToEdge));
    return true;
}

void KivGLShadowManager::DestroyGLObjects() {
    if (fShadowFBO != kKivNoShadowTexture) {
        int32_t framebuffer = static_cast<int32_t>(fShadowFBO);
        RCONTEXT()->DeleteRenderTarget(framebuffer);
        fShadowFBO = kKivNoShadowTexture;
    }
    for (uint32_t& depth : fDepthTextures)
        DeleteIfMade(depth);
    DeleteIfMade(fColorTexture);
    DeleteIfMade(fNoiseTexture);
    // The display program is made elsewhere and is absent until then, so it has its own test. Its
    // marker is restored to keep a repeated call harmless.
    if (fDisplayProgram != kKivNoShadowTexture) DeleteGLSLProgram(fDisplayProgram);
    fDisplayProgram = kKivNoShadowTexture;
    fShadowsSuspended = false;
}

// Works on whichever render target is bound, so the caller binds the shadow framebuffer first. An
// incomplete target is logged and reported by the result, not thrown.
bool KivGLShadowManager::AttachShadowDepthTextureToCurrentFBO(int32_t index) {
    const uint32_t depth = fDepthTextures[static_cast<std::size_t>(index)];
    writelog("SHADOW FBO: Attaching Depth Texture %d to a shadow FBO\n", static_cast<int>(depth));
    RCONTEXT()->Attach2DTextureToCurrentRenderTargetAsDepth(static_cast<int32_t>(depth));
    KIV_CHECK_GL();
    if (fColorTexture != kKivNoShadowTexture) {
        writelog("SHADOW FBO: Attaching COLOR Texture %d to a shadow FBO\n",
                 static_cast<int>(fColorTexture));
        RCONTEXT()->Attach2DTextureToCurrentRenderTargetAsColor(
            static_cast<int32_t>(fColorTexture));
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        writelog("SHADOW FBO: NO COLOR Texture Used\n");
        // Draw and read buffers are state of the bound framebuffer. With no colour image they must
        // be off, since older GL versions call a framebuffer incomplete when its draw buffer names
        // an empty attachment.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    KIV_CHECK_GL();
    if (RCONTEXT()->IsCurrentRenderTargetOK()) {
        writelog("SHADOW FBO: FBO Status Complete!\n");
        return true;
    }
    writelog(">>>>>>> ERROR!!! Error Attaching Depth Texture to a Framebuffer! \n");
    return false;
}

bool KivGLShadowManager::ShadowBuffersDirty(const boost::weak_ptr<KivCachedLightList>& lights,
                                            int32_t quality) const {
    const boost::shared_ptr<KivCachedLightList> locked = lights.lock();
    if (locked == nullptr) return false;
    const KivCachedLightList list = *locked;
    // Lights past the cached ones cast no shadow, so only the first ones count.
    const auto looked =
        static_cast<int32_t>(std::min<std::size_t>(list.size(), kKivShadowMaxLights));
    // Missing descriptors mean that nothing was ever cached. The count is compared after capping:
    // a list growing from 70 to 80 lights gives 64 both times and is not stale for that reason.
    if (fDescriptors == nullptr || quality != fShadowQuality || looked != fCachedLightCount)
        return true;
    for (int32_t i = 0; i < looked; ++i) {
        const boost::shared_ptr<KivCachedLightParameters> current = list[i].lock();
        // An expired entry has nothing to compare and does not by itself make the maps stale.
        if (current == nullptr) continue;
        const KivCachedLightParameters& cached = fCachedLights[i];
        const bool changed = cached.DidShadowChange(*current) ||
                             current->shadow.shadowTexture == kKivNoShadowTexture;
        // The cached state counts as well as the current one: a light just switched off casts
        // nothing now, but its old shadow is still in the atlas and has to go.
        const bool castsOrCast =
            LightCastsGLShadow(current->light) || LightCastsGLShadow(cached.light);
        if (changed && castsOrCast) return true;
    }
    return false;
}

// The arrays are allocated once, at full size, and kept, so the light pointers in the descriptors
// stay valid between passes. The non-throwing new turns lack of memory into a false result.
bool KivGLShadowManager::EnsureArrays() {
    if (fDescriptors == nullptr)
        fDescriptors.reset(new (std::nothrow) KivShadowBufferDescriptor[kKivShadowMaxLights]);
    if (fCachedLights == nullptr)
        fCachedLights.reset(new (std::nothrow) KivCachedLightParameters[kKivShadowMaxLights]);
    return fDescriptors != nullptr && fCachedLights != nullptr;
}

// A return of -1 can leave both counts partly advanced, so the descriptors are usable only after a
// result of 0 or more. Zero means that the list was read and no light casts.
int32_t KivGLShadowManager::CacheLightDataIntoShadowBufferDescriptors() {
    if (!EnsureArrays()) return -1;
    fBufferCount = 0;
    fCachedLightCount = 0;
    const boost::shared_ptr<KivCachedLightList> list = fLightList.lock();
    if (list == nullptr) return -1;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const boost::shared_ptr<KivCachedLightParameters> record = (*list)[i].lock();
        if (record == nullptr) return -1;
        // The reset comes before the limit test so that lights past the limit also lose old shadow
        // data, and before the copy below so that the copy starts empty too.
        record->shadow.Reset();
        if (fCachedLightCount == kKivShadowMaxLights) {
            writelog("SHADOWS: light %d casts no shadow: only %d lights are looked at\n",
                     static_cast<int>(i), kKivShadowMaxLights);
            continue;
        }
        KivCachedLightParameters& copy = fCachedLights[fCachedLightCount++];
        copy = *record;
        // A light that casts nothing is still copied and counted. That keeps the position in
        // fCachedLights equal to the position in the list, which the copy back and the stale test
        // rely on.
        if (!LightCastsGLShadow(copy.light)) continue;
        // Ten point lights and two spot lights fill the atlas exactly: 10 * 6 + 2 = 62. With
        // eleven point lights, the last one starts at buffer 60, stores faces 0 and 1, and fails
        // at face 2.
        const int32_t faces = copy.light.kind == KivLightKind::Point ? kKivShadowFaceCount : 1;
        // Every face is tested, so the atlas never holds more than its buffers.
        for (int32_t face = 0; face < faces; ++face) {
            if (fBufferCount >= kKivShadowMaxBuffers) return -1;
            fDescriptors[fBufferCount++] = {static_cast<uint32_t>(i), &copy, face};
        }
    }
    return fBufferCount;
}

void KivGLShadowManager::UpdateExternalLightCacheWithShadowData() {
    const boost::shared_ptr<KivCachedLightList> list = fLightList.lock();
    if (list == nullptr || fCachedLights == nullptr) return;
    // Records are matched by position alone, so the list must keep its order between caching and
    // this call. The smaller count guards against a list that has shrunk since, and expired
    // entries are passed over.
    const auto count =
        std::min<std::size_t>(list->size(), static_cast<std::size_t>(fCachedLightCount));
    for (std::size_t i = 0; i < count; ++i)
        if (const auto record = (*list)[i].lock(); record != nullptr)
            record->shadow = fCachedLights[i].shadow;
}
