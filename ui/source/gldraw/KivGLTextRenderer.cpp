/*
 * Collects text labels as named drawables and draws them together. AddLocalizedString hands the
 * strings to a process-wide layout function, which receives this renderer's collection, and
 * DoRender then draws what the collection holds. The layout function, projection state and image
 * manager must be set beforehand, otherwise adding a string does nothing.
 */
#include "ui/source/gldraw/KivGLTextRenderer.h"

#include <array>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "ui/source/gldraw/KivGLTexturedTriangleCache.h"

namespace {

KivAlignedPlaneTextLayout gAlignedPlaneTextLayout = nullptr;

// Mipmap sampling of the label images for the scope's life, also when drawing throws.
class MipMapScope {
  public:
    MipMapScope() { gMipMap = true; }
    // Sets false instead of restoring the earlier value, so an inner scope would end mipmapping
    // for the outer one.
    ~MipMapScope() { gMipMap = false; }
    MipMapScope(const MipMapScope&) = delete;
    MipMapScope& operator=(const MipMapScope&) = delete;
};

}  // namespace

void KivSetAlignedPlaneTextLayout(KivAlignedPlaneTextLayout layout) {
    gAlignedPlaneTextLayout = layout;
}

KivAlignedPlaneTextLayout KivGetAlignedPlaneTextLayout() {
    return gAlignedPlaneTextLayout;
}

void KivGLTextRenderer::AddLocalizedString(const char* text, const gml::Vector4f& a,
                                           const gml::Vector4f& b, const gml::Vector4f& c, int size,
                                           gml::Vector4f* baselineEnds, bool depthTested) {
    const KivAlignedPlaneTextLayout layout = gAlignedPlaneTextLayout;
    // On this early return baselineEnds is left unwritten.
    if (mProjectionState == nullptr || mPNGResourceManager == nullptr || layout == nullptr) return;
    const MipMapScope mipmaps;
    const gml::Vector4f corners[3] = {a, b, c};
    const std::array<int32_t, 4> viewport = mProjectionState->Viewport();
    // The viewport pointer refers to a local array and is valid only during this call.
    layout(mTextCollection, text, corners, mProjectionState->ViewMatrix(),
           mProjectionState->ViewProjectionMatrix(),
           mProjectionState->InverseViewProjectionMatrix(), gml::Matrix4f::Identity(),
           viewport.data(), static_cast<float>(size), mPNGResourceManager,
           mProjectionState->DeviceScale(), baselineEnds, depthTested);
}

void KivGLTextRenderer::ReleaseCachedStringTexture(const char* text) {
    if (mProjectionState == nullptr || mPNGResourceManager == nullptr) return;
    // Images are looked up by text and device scale, so one cached at another scale is not
    // addressed.
    mPNGResourceManager->ReleaseResourceIfItIsCached(text, mProjectionState->DeviceScale());
}

void KivGLTextRenderer::DoRender() {
    const MipMapScope mipmaps;
    mTextCollection.DrawElementCollection();
}

// Also frees the collection's slots, so strings must be added again before DoRender draws
// anything.
void KivGLTextRenderer::ReleaseGPUResources() {
    mTextCollection.ReleaseGPUResources();
}
