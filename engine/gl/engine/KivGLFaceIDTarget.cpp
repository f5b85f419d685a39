/*
 * Draws face codes offscreen and hands them to the host. ActivateFaceIDFBO borrows the engine's
 * colour texture, joins it with this object's own depth renderbuffer and clears both; the caller
 * then draws, and ReadbackFaceIDFBO copies the pixels out while the target is still bound. The
 * returned KivFaceIDBinding undoes the binding and the loan when it ends. GetSelectionLightTally
 * counts selected lights by kind, and KivFaceIDBackgroundColor turns such counts into the clear
 * colour.
 */
#include "engine/gl/engine/KivGLFaceIDTarget.h"

#include <GL/glew.h>

#include <cstring>
#include <vector>

#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivLight.h"
#include "state/source/KivOverlayRenderSettings.h"
#include "state/source/RenderDrawBuffer.h"

namespace {

constexpr unsigned kDepth24 = 0x81A6;  // GL_DEPTH_COMPONENT24
// Ids are compared as 36 raw bytes; no terminator is needed or looked for.
constexpr std::size_t kUniqueIDCharacters = 36;

}  // namespace

KivGLFaceIDTarget::KivGLFaceIDTarget() = default;

KivGLFaceIDTarget::~KivGLFaceIDTarget() = default;

void KivGLFaceIDTarget::ReleaseGPUResources() {
    fFaceIDDepthBuffer.reset();
    if (fFaceIDRenderTarget != static_cast<int32_t>(kInvalidGLName))
        RCONTEXT()->DeleteRenderTarget(fFaceIDRenderTarget);
}

void KivGLFaceIDTarget::ClearOffscreenFaceIDBuffer() {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    // A GL clear obeys the write masks, so both are opened first: with depth writes off, as
    // ActivateFaceIDFBO leaves them, the depth clear would do nothing. Both masks stay on
    // afterwards.
    gl->EnableColorWriteMask();
    gl->EnableDepthWriteMask();
    gl->SetDepthBufferClearValue(1.0f);
    gl->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
}

void KivGLFaceIDTarget::GiveBackTheExtraBuffer() {
    // fLender is null when no buffer was lent, as with a binding that is not Bound, and then there
    // is nothing to give back.
    if (fLender != nullptr) fLender->ReleaseReusableExtraBuffer();
    fLender = nullptr;
}

// The previous target is bound again before the buffer goes back.
KivFaceIDBinding::~KivFaceIDBinding() {
    if (fTarget == nullptr) return;
    writelog(">>>>> Restoring FBO %d...\n", fPrevious->Previous());
    // Reset by hand because members are destroyed only after the destructor's body, by which time
    // the buffer would already have been given back.
    fPrevious.reset();
    fTarget->GiveBackTheExtraBuffer();
}

KivFaceIDBinding KivGLFaceIDTarget::ActivateFaceIDFBO(KivIGLRendererEngine* engine,
                                                      const gml::Vector4f& background) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    glFlush();
    StRestoreRenderTarget previous;
    fPreviousRenderTarget = previous.Previous();
    writelog(">>>>> Binding On Canvas Control FaceID FBO, current FBO is %d\n",
             fPreviousRenderTarget);
    if (fFaceIDRenderTarget == static_cast<int32_t>(kInvalidGLName)) {
        writelog(">>>>> Creating On Canvas Control FaceID FBO...\n");
        fFaceIDRenderTarget = gl->GenerateNewRenderTargetID();
        writelog(">>>>> NEW On Canvas Control FaceID FBO is %d\n", fFaceIDRenderTarget);
    }
    const KivGLExtraBuffer* extra =
        engine != nullptr ? engine->AcquireReusableExtraBuffer() : nullptr;
    if (extra == nullptr) {
        writelog("ERROR: Cannot acquire extra rendering buffer.\n");
        return KivFaceIDBinding(*this, std::move(previous), false);
    }
    fLender = engine;
    // From here on the binding owns the lent buffer and the previous target: whatever throws
    // below (the depth buffer's storage, an incomplete target) leaves nothing bound or
    // borrowed behind.
    KivFaceIDBinding binding(*this, std::move(previous), true);
    // The depth buffer follows the borrowed texture's size: it is kept while both dimensions match
    // and replaced when either differs.
    if (!fFaceIDDepthBuffer || fFaceIDDepthBuffer->width() != extra->width ||
        fFaceIDDepthBuffer->height() != extra->height)
        fFaceIDDepthBuffer = std::make_unique<Renderbuffer>(kDepth24, extra->width, extra->height);
    gl->SetRenderTarget(fFaceIDRenderTarget);
    gl->Attach2DTextureToCurrentRenderTargetAsColor(static_cast<int32_t>(extra->texture));
    gl->AttachRenderBufferToCurrentRenderTargetAsDepth(
        static_cast<int32_t>(fFaceIDDepthBuffer->objectID()));
    const bool glError = gl->CheckGLErrorWarn();
    if (glError || !gl->IsCurrentRenderTargetOK()) {
        writelog(">>>>> ERROR! !!!!!!!!!!!!ALERT: Overlay FaceID:  color buffer error\n");
        throw kKivFaceIDTargetIncomplete;
    }
    gl->SetColorBufferClearValue(background.x(), background.y(), background.z(), background.w());
    ClearOffscreenFaceIDBuffer();
    _CHECK_GL(__FILE__, __LINE__);
    // This has to follow the clear, which switches depth writes on. While the mask stays off,
    // draws leave the stored depth at 1.
    gl->DisableDepthWriteMask();
    return binding;
}

void KivGLFaceIDTarget::ReadbackFaceIDFBO(const RenderDrawBuffer* host, int32_t limitWidth,
                                          int32_t limitHeight) {
    if (host == nullptr || host->pixels == nullptr) return;
    const KivVRect& r = host->documentRect;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // The edges are tested as well as the size: with limitWidth 100, a rectangle from 10 to 110 is
    // only 100 wide but ends outside, so nothing is read.
    if (r.top < 0 || r.left < 0 || r.bottom > limitHeight || r.right > limitWidth || width <= 0 ||
        height <= 0 || width > limitWidth || height > limitHeight)
        return;
    glFlush();
    writelog(">>>>> Pixel Readback - %d x %d \n", width, height);
    // A BGRA row takes 4 bytes per pixel, so an alignment of 4 adds no padding: 3 pixels make 12
    // bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(r.left, r.top, width, height, GL_BGRA, GL_UNSIGNED_BYTE, host->pixels);
    writelog(">>>>> Readback Finished!\n");
    ClearOffscreenFaceIDBuffer();
}

bool GetSelectionLightTally(const KivDisplayList* list, const KivOverlayRenderSettings& settings,
                            int& points, int& spots, int& infinites) {
    points = spots = infinites = 0;
    if (list == nullptr || settings.selectedLights == nullptr) return false;
    // An explicit stack replaces recursion, so a long sibling chain or a deep tree cannot exhaust
    // the call stack. The visiting order does not affect the counts.
    std::vector<const KivDisplayListNode*> stack;
    if (list->root != nullptr) stack.push_back(list->root);
    while (!stack.empty()) {
        const KivDisplayListNode* node = stack.back();
        stack.pop_back();
        if (node->firstChild != nullptr) stack.push_back(node->firstChild);
        if (node->nextSibling != nullptr) stack.push_back(node->nextSibling);
        if (node->kind != KivNodeKind::Light || node->light == nullptr) continue;
        for (int32_t i = 0; i < settings.selectedLightCount; ++i) {
            const KivLight* selected = settings.selectedLights[i];
            if (selected == nullptr ||
                std::memcmp(selected->uniqueID, node->light->uniqueID, kUniqueIDCharacters) != 0)
                continue;
            switch (node->light->kind) {
                case KivLightKind::Point:
                    ++points;
                    break;
                case KivLightKind::Spot:
                    ++spots;
                    break;
                case KivLightKind::Infinite:
                    ++infinites;
                    break;
                default:
                    break;
            }
            // Leaves the loop over the selection, so a light listed twice there is counted once
            // for its node.
            break;
        }
    }
    return points + spots + infinites != 0;
}

gml::Vector4f KivFaceIDBackgroundColor(bool lightingEffectsTool, int spots, int points) {
    // Spots win over points when both are selected. Code 32 goes into blue as 32/255 and is stored
    // as byte 32; read back as BGRA with alpha 1 it gives 0xFF000020, and the mask 0xFFFFFF leaves
    // 32.
    if (lightingEffectsTool && spots > 0)
        return gml::Vector4f(0, 0, kKivSpotSkirtBackgroundCode / 255.0f, 1);
    if (lightingEffectsTool && points > 0)
        return gml::Vector4f(0, 0, kKivPointCentreBackgroundCode / 255.0f, 1);
    return gml::Vector4f(0, 0, 0, 0);
}
