#include "engine/shared/KivRayTracer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/source/KivLog.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "state/source/KivImageType.h"
#include "state/source/KivRenderStateMultiView.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderState.h"

// The host's background image behind the ray-traced scene: the ground-plane material's
// background map, shown by the eye background either as a flat picture pinned to the canvas
// (through the "Corner UVs" of the canvas corners) or as an environment looked up by
// direction. For stereo and multi-view renders the host image holds several source views side
// by side; each rendered view then gets an in-between view at its own normalised horizontal
// offset (view i of n at i / (n - 1), spread by the interpolation percentage).

namespace {

// The eye background's per-view maps "Environment Map 0" to "Environment Map 255".
constexpr int kPerViewMapCount = 256;

int BackgroundImageCount(const RenderState* state) {
    return state != nullptr ? state->backgroundImageCount : 0;
}

// The normalised offset of view i of the views that a pass renders. A pass of one view in
// stereo renders the current stereo view (an eye of a pair, or the one view the host asked
// for): view k of the background's own views, as the GL background picks it. In the kinds
// that number their views in reverse the camera's own views run from the rightmost eye,
// while the source views run from the left.
float ViewOffset(const RenderState* state, int i, int views) {
    if (state == nullptr) return 0.0f;
    const KivRenderSettings& settings = state->settings;
    const int current = settings.singleStereoView;
    if (views < 2 && settings.stereoOn != 0 && current >= 1)
        return CalculateNormalizedOffsetForImageInterpolation(state, current - 1,
                                                              BackgroundImageCount(state));
    const int view = KivStereoNumbersViewsInReverse(settings.stereoType) ? views - 1 - i : i;
    return CalculateNormalizedOffsetForImageInterpolation(state, view, views);
}

// The textures and offsets of one call: (background image count + views) entries.
struct BackgroundViews {
    BackgroundViews(const RenderState* state, int views)
        : capacity(std::max(0, BackgroundImageCount(state) + views)),
          textures(static_cast<size_t>(capacity)),
          offsets(static_cast<size_t>(std::max(capacity, views))) {
        for (int i = 0; i < views; ++i)
            offsets[static_cast<size_t>(i)] = ViewOffset(state, i, views);
    }
    int capacity;
    std::vector<Quor::Ref<Quor::ITexture2D>> textures;
    std::vector<float> offsets;
};

// The horizontal range [u0, u1] of source view i of n side-by-side views, each trimmed by
// deltaU on the side facing its pair: even views lose it on the right and odd views on the
// left when deltaU is positive, the other way round when it is not.
void SourceViewRange(int i, float ustep, float deltaU, float& u0, float& u1) {
    const bool even = i % 2 == 0;
    const float trim = std::fabs(deltaU);
    u0 = static_cast<float>(i) * ustep;
    u1 = static_cast<float>(i + 1) * ustep;
    if ((deltaU > 0.0f) == even)
        u1 -= trim;
    else
        u0 += trim;
}

void SetBool(Quor::IParameterCollection& shader, const char* name, bool value) {
    const int index = shader.getParamIndex(name);
    if (index != -1) shader.setParam(index, &value, 1);
}

void SetTexture(Quor::IParameterCollection& shader, const char* name,
                const Quor::Ref<Quor::ITexture2D>& texture) {
    const int index = shader.getParamIndex(name);
    if (index != -1) shader.setParam(index, texture);
}

void SetFloats(Quor::IParameterCollection& shader, const char* name, const float* values, int n) {
    const int index = shader.getParamIndex(name);
    if (index != -1) shader.setParam(index, values, n);
}

}  // namespace

int KivRayTracer::GetQuorBackgroundTextureSequence(Quor::Ref<Quor::ITexture2D>* out, int capacity,
                                                   float* offsets, int offsetCount) {
    const int n = BackgroundImageCount(fRenderStatePtr);
    if (n > capacity || out == nullptr) return 0;
    KivMarvaneTextureKey key;
    if (!KivGetBackgroundImageTextureKey(key, fDisplayListPtr)) return 0;

    if (offsets == nullptr || offsetCount == 0 || n == 1) {
        if (n <= 0) return n;
        for (int i = 0; i < n; ++i) {
            out[i] = GetQuorTexture(key);
            if (out[i] == nullptr) return 0;
        }
        return n;
    }
    if (n < 2) return n;
    if (offsetCount > capacity) return 0;

    // A key holds at most KivInterpolatedTextureKey::kMostViews views; a missing view ends
    // the pass with -1.
    KivInterpolatedTextureKey interpolated(static_cast<unsigned long>(n));
    const float ustep = 1.0f / static_cast<float>(n);
    const float deltaU = (fRenderStatePtr->settings.viewOffsetPercent / 100.0f) * 0.2f * ustep;
    for (int i = 0; i < n; ++i) {
        if (static_cast<size_t>(i) >= interpolated.fViews.size()) throw -1;
        float u0 = 0.0f;
        float u1 = 0.0f;
        SourceViewRange(i, ustep, deltaU, u0, u1);
        KivMarvaneTextureKey view(key);
        SetSubRect(view, gml::Vector4f(u0, u1, 0.0f, 1.0f));
        *interpolated.fViews[static_cast<size_t>(i)] = TulAbstractTextureKey(view);
    }
    interpolated.fLevel = 0;
    for (int j = 0; j < offsetCount; ++j) {
        interpolated.fOffset = offsets[j];
        out[j] = GetQuorInterpolatedTexture(interpolated);
        if (out[j] == nullptr) return 0;
    }
    return offsetCount;
}

Quor::Ref<Quor::ITexture2D> KivRayTracer::GetQuorBackgroundTexture() {
    const int views = fViewLayout.fHorizontalViews;
    BackgroundViews sequence(fRenderStatePtr, views);
    const int count = GetQuorBackgroundTextureSequence(sequence.textures.data(), sequence.capacity,
                                                       sequence.offsets.data(), views);
    if (count <= 0) return nullptr;
    if (fRenderStatePtr == nullptr || fRenderStatePtr->settings.stereoOn == 0)
        return sequence.textures[0];
    const int k = fRenderStatePtr->settings.singleStereoView;
    if (k >= 1 && k <= count) return sequence.textures[static_cast<size_t>(k - 1)];
    return sequence.textures[0];
}

void KivRayTracer::UpdateEyeBackgroundImages(Quor::Ref<Quor::IBackgroundShader> eye,
                                             const RenderDrawBuffer& buffer) {
    if (eye == nullptr) return;
    const int images = BackgroundImageCount(fRenderStatePtr);
    // With no background image the eye background goes constant even when the image-based
    // light's image was asked for as the backdrop.
    if (images == 0 || !fEnvironment.fGroundPlaneEnvironmentVisible ||
        fPrintPreview.f3DPrintPreview) {
        static constexpr float kTransparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        SetFloats(*eye, "Background Color", kTransparentBlack, 4);
        writelog("\tQUOR EYE: Removing env map as texture....\n");
        SetTexture(*eye, "Environment Map", nullptr);
        writelog("\tQUOR EYE: Enabling constant color...\n");
        SetBool(*eye, "Use Constant Color", true);
    }
    if (images <= 0 || !fEnvironment.fGroundPlaneEnvironmentVisible || IsMaterialPreview() ||
        fPrintPreview.f3DPrintPreview)
        return;

    const Quor::Ref<Quor::ITexture2D> texture = GetQuorBackgroundTexture();
    if (texture == nullptr) return;
    SetBool(*eye, "Derive Spherical Harmonics From Image", false);
    SetTexture(*eye, "Environment Map", texture);
    SetBool(*eye, "Use Constant Color", false);
    const bool regular =
        static_cast<KivImageType>(fRenderStatePtr->backgroundImageType) == KivImageType::Regular;
    SetBool(*eye, "Is a Regular Image", regular);
    if (regular) PinBackgroundImageToCanvas(*eye, *texture, buffer);

    BackgroundViews sequence(fRenderStatePtr, fViewLayout.fHorizontalViews);
    const int count =
        GetQuorBackgroundTextureSequence(sequence.textures.data(), sequence.capacity,
                                         sequence.offsets.data(), fViewLayout.fHorizontalViews);
    if (count <= 0) return;
    for (int i = 0; i < std::min(count, kPerViewMapCount); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Environment Map %d", i);
        const int index = eye->getParamIndex(name);
        if (index != -1 && sequence.textures[static_cast<size_t>(i)] != nullptr)
            eye->setParam(index, sequence.textures[static_cast<size_t>(i)]);
    }
    const int index = eye->getParamIndex("Multi Map Count");
    if (index != -1) eye->setParam(index, &count, 1);
}

void KivRayTracer::PinBackgroundImageToCanvas(Quor::IBackgroundShader& eye,
                                              const Quor::ITexture2D& texture,
                                              const RenderDrawBuffer& buffer) {
    const KivVRect& all = fRenderStatePtr->sceneRect;
    const KivVRect& canvas = buffer.documentRect;
    int32_t left = all.left;
    int32_t right = all.right;
    int32_t canvasLeft = canvas.left;
    int32_t canvasRight = canvas.right;
    float width = static_cast<float>(right) - static_cast<float>(left);
    // Side by side, the image spans one view: the views share the all-tiles width less the
    // gaps between them.
    const int32_t views = fViewLayout.fSideBySideViews;
    if (fViewLayout.fSideBySideActive && views >= 2) {
        const float gap = fRenderStatePtr->settings.sideBySideGap;
        width = (width - static_cast<float>(views - 1) * gap) / static_cast<float>(views);
        left /= views;
        right /= views;
        canvasLeft /= views;
        canvasRight /= views;
    }
    const float spanX = static_cast<float>(right) - static_cast<float>(left);
    const float spanY = static_cast<float>(all.bottom) - static_cast<float>(all.top);
    if (texture.getHeight() <= 1 || texture.getWidth() <= 1 || spanY <= 1.0f || width <= 1.0f ||
        spanX <= 0.0f) {
        SetBool(eye, "Is a Regular Image", false);
        return;
    }
    const float u0 = static_cast<float>(canvasLeft - left) / spanX;
    const float u1 = static_cast<float>(canvasRight - left) / spanX;
    const float t0 = static_cast<float>(canvas.top - all.top) / spanY;
    const float t1 = static_cast<float>(canvas.bottom - all.top) / spanY;
    // Top-left, bottom-left, bottom-right, top-right, with v counted up from the image's
    // bottom.
    const float corners[8] = {u0, 1.0f - t0, u0, 1.0f - t1, u1, 1.0f - t1, u1, 1.0f - t0};
    SetFloats(eye, "Corner UVs", corners, 8);
}
