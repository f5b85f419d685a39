// One frame of the volume: the transfer functions, view-aligned slices through the
// whole-volume brick from back to front, the program and blend mode of the volume style,
// and with a cross section both sides of the cut and the cut itself.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivCgVolumeShader.h"
#include "engine/gl/renderer/KivGLBoundingBoxes.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/shared/KivClipPlane.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"

namespace {

// Compared with the product of the three box edges, so a box with one zero edge counts as flat,
// and so does a cube of edge 1e-6, whose volume is 1e-18.
constexpr double kFlatBoxVolume = 1e-15;
// Interactive frames divide the slice count by this, trading smoothness for speed.
constexpr int kSlowSliceDivisor = 3;
constexpr float kSurfaceOpacityMultiplier = 10.0f;
constexpr int kFilterLinear = 0;
constexpr int kFilterNearest = 1;

// Null settings count as switched off, so callers can pass the second side's settings unchecked.
// Surface mode draws regardless of this answer, which is why callers test fVolumeFromSurface
// beside it.
bool VolumeOn(const KivRenderSettings* settings) {
    return settings != nullptr && settings->volumesOn != 0;
}

}  // namespace

// Cubic ease 3t² - 2t³ between the edges. t is not clamped, so x must lie between the edges for a
// result from 0 to 1, and the edges must differ. With edges 0 and 4, x = 1 gives t = 0.25 and
// 0.1875 - 0.03125 = 0.15625.
float KivGLVolumeRenderer::smoothstep(float edge0, float edge1, float x) {
    const float t = (x - edge0) / (edge1 - edge0);
    return 3.0f * t * t - 2.0f * t * t * t;
}

const KivRenderSettings* KivGLVolumeRenderer::PrimarySettings() const {
    return fBound.renderState != nullptr ? &fBound.renderState->settings : nullptr;
}

// Null means there is no cut and so no second side; DrawVolumeSection skips a side whose settings
// are null. The pointer refers into the bound render state and must not outlive it.
const KivRenderSettings* KivGLVolumeRenderer::SecondSideSettings() const {
    if (fBound.renderState == nullptr || fBound.renderState->crossSection.on == 0) return nullptr;
    return &fBound.renderState->crossSection.secondSide;
}

// Shading doubles the base count for three styles, and interactive frames take a third except for
// the solid shaded style. From a base of 300, a shaded alpha-blended volume gets 600 slices in a
// final frame and 200 in an interactive one, while a shaded solid volume gets 600 in both. Surface
// mode uses the base count unchanged.
int KivGLVolumeRenderer::FrameSliceCount(const KivRenderSettings& settings) const {
    int count = fVolume.BaseSliceCount();
    const uint64_t style = settings.volumeStyle;
    if (!fVolumeFromSurface) {
        if (settings.volumeShading != 0 &&
            (style == KivVolumeStyle::AlphaBlended || style == KivVolumeStyle::TransferFunction ||
             style == KivVolumeStyle::SolidShaded))
            count *= 2;
        // Without a render state the frame counts as interactive.
        const bool finalQuality =
            fBound.renderState != nullptr &&
            fBound.renderState->renderQuality != KivRenderQuality::InteractiveLow;
        // Integer division: a base count of 2 becomes 0 here, which the lower bound below lifts to
        // 1.
        if (!finalQuality && style != KivVolumeStyle::SolidShaded) count /= kSlowSliceDivisor;
    }
    // A small volume still gets a slice in interactive frames.
    return std::max(count, 1);
}

void KivGLVolumeRenderer::ComputeEyeDirection(float (&eye)[3]) const {
    // The slices cut the brick's box in the mesh's own space: the eye direction (from the
    // scene towards the viewer, +z of eye space) goes back through the whole modelview,
    // node matrix included, so that a turned node still composites back to front.
    gml::Matrix4f modelview;
    KivGetCurrentGLMatrix(modelview, kKivModelviewMatrixMode);
    const gml::Matrix4f inverse = gml::Inverse(modelview);
    // The fourth component is 0 because this is a direction: the modelview's translation must not
    // shift it.
    const gml::Vector4f towardsViewer = inverse * gml::Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    const float x = towardsViewer[0], y = towardsViewer[1], z = towardsViewer[2];
    const float length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length, as a degenerate matrix can give, also
    // takes the fallback direction +z instead of spreading into the slices.
    if (!(length > 0.0f)) {
        eye[0] = eye[1] = 0.0f;
        eye[2] = 1.0f;
        return;
    }
    const float scale = 1.0f / length;
    eye[0] = x * scale;
    eye[1] = y * scale;
    eye[2] = z * scale;
}

// Draws the box outline into the offscreen buffer before any slice. Depth writes are on here,
// while slices only test depth, so an edge hides the slices behind it and shows through those in
// front.
void KivGLVolumeRenderer::DrawBoundingBoxEdges(const KivRenderSettings& settings, bool secondSide) {
    if (fBound.glRenderer == nullptr || fVolume.Whole().mesh == nullptr) return;
    glDisable(GL_TEXTURE_3D);
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->EnableDepthWriteMask();
    KivActivateDefaultShader();
    if (secondSide) {
        // Alpha 0 means no transparency left in this buffer, so the edge is opaque. The same holds
        // for the edge colour of the first side.
        KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 0.0f);
        // The flipped plane keeps the other half of the outline. The second flip after the drawing
        // must stay paired with this one, or later drawing would cut away the wrong side.
        if (fBound.clipPlane != nullptr) fBound.clipPlane->Flip();
    } else {
        const auto camera = fBound.camera.lock();
        glLineWidth(camera ? std::max(camera->GetPointScale(), 1.0f) : 1.0f);
        KivSetConstantColor4f(settings.edgeColor.red, settings.edgeColor.green,
                              settings.edgeColor.blue, 0.0f);
    }
    KivGLBoundingBoxes(*fBound.glRenderer)
        .EmitBoundingBoxOutline(&fVolume.Whole().mesh->untransformedBox);
    if (secondSide && fBound.clipPlane != nullptr) fBound.clipPlane->Flip();
    // SelectShaderAndBlendMode turns the depth test on again for the slices.
    RCONTEXT()->DisableDepthTest();
    glLineWidth(1.0f);
}

void KivGLVolumeRenderer::DrawVolumeBrickRendering(KivGLVolumeBrick* bricks, int count) {
    const auto camera = fBound.camera.lock();
    const KivRenderSettings* primary = PrimarySettings();
    if (!camera || bricks == nullptr || count < 1 || primary == nullptr) return;
    writelog("Brick Array Count: Drawing %d bricks\n", count);
    // Has to precede the edges, which are drawn into the same buffer as the slices.
    fBuffer.Clear();

    if (primary->edgesOn != 0) DrawBoundingBoxEdges(*primary, false);
    const KivRenderSettings* second = SecondSideSettings();
    if (second != nullptr && second->edgesOn != 0) DrawBoundingBoxEdges(*second, true);

    // Both sides' textures are brought up to date before drawing, since ActivateVolumeShader only
    // picks one of them by side. The render state is not null here, because the primary settings
    // come from it.
    fTransfer.UpdateTransferFunctionTexture(0, primary->transferCurves);
    fTransfer.UpdateTransferFunctionTexture(
        1, fBound.renderState->crossSection.secondSide.transferCurves);

    float eye[3];
    ComputeEyeDirection(eye);
    // The primary settings decide the count for both sides of a cut, even when the second side has
    // another style.
    const int sliceCount = FrameSliceCount(*primary);
    if (count == 1) DrawVolumeBrick(bricks[0], eye, sliceCount);
    if (fShaders.CurrentMain()) fShaders.CurrentMain()->Deactivate();
    KivActivateDefaultShader();
    // The composite and the rest of the frame blend with the add equation again.
    RCONTEXT()->SetDefaultBlendEquation();
}

// Draws the two sides of the cut and the cut itself in depth order, because the "over" blend gives
// a wrong picture when nearer slices come first. The clip plane's ClipsBehind answer decides which
// side is farther and goes first; the cut is drawn between them. Without a cross section the
// second settings are null and only the primary side draws.
void KivGLVolumeRenderer::DrawVolumeBrick(KivGLVolumeBrick& brick, const float (&eye)[3],
                                          int sliceCount) {
    const KivBoundingBox& box = brick.geometryBox;
    const double volume = std::fabs(static_cast<double>(box.xMax - box.xMin) *
                                    static_cast<double>(box.yMax - box.yMin) *
                                    static_cast<double>(box.zMax - box.zMin));
    // Tested before the upload, so a flat box never loads its layers.
    if (volume < kFlatBoxVolume) return;
    // Does its work on the first draw only: it returns at once when the brick is already uploaded
    // or has no memory cache.
    UpdateBrick3DTexture(brick);
    if (!KivGLVolumeBricks::BrickTextureUsable(&brick, __LINE__)) return;
    const KivRenderSettings* primary = PrimarySettings();
    const KivRenderSettings* second = SecondSideSettings();
    if (fBound.clipPlane != nullptr && fBound.clipPlane->ClipsBehind()) {
        DrawVolumeSection(brick, eye, sliceCount, second, true);
        // The avatar uses the clip-plane program that the last selection left current. The second
        // side may have chosen for another style, so the primary style is selected again first.
        SelectShaderAndBlendMode(primary);
        DrawVolumeClipPlaneAvatar(brick, primary);
        DrawVolumeSection(brick, eye, sliceCount, primary, false);
    } else {
        DrawVolumeSection(brick, eye, sliceCount, primary, false);
        SelectShaderAndBlendMode(primary);
        DrawVolumeClipPlaneAvatar(brick, primary);
        DrawVolumeSection(brick, eye, sliceCount, second, true);
    }
    // SelectShaderAndBlendMode turned depth writes off for the blended slices; later drawing needs
    // them back.
    RCONTEXT()->EnableDepthWriteMask();
}

// Draws one side of the cut. Each call selects its own program and blend mode, so the sides may
// differ in style and do not depend on what was drawn before.
void KivGLVolumeRenderer::DrawVolumeSection(KivGLVolumeBrick& brick, const float (&eye)[3],
                                            int sliceCount, const KivRenderSettings* settings,
                                            bool flipped) {
    if (settings == nullptr || (!VolumeOn(settings) && !fVolumeFromSurface)) return;
    if (brick.textureID == kKivVolumeNoTexture) return;
    // The slicer cuts by the bound plane, so flipping it yields the slices of the other half. No
    // return may be added between this flip and the one at the end, or the plane would stay
    // reversed.
    if (flipped && fBound.clipPlane != nullptr) fBound.clipPlane->Flip();
    SelectShaderAndBlendMode(settings);
    const bool crossSection =
        fBound.renderState != nullptr && fBound.renderState->crossSection.on != 0;
    fSlicer.GenerateClippedSlices(eye, sliceCount, brick, crossSection, fBound.clipPlane);
    if (fSlicer.Count() > 0) {
        // The normal style and surface mode show texels unblended; the other styles interpolate
        // between them.
        const bool nearest = settings->volumeStyle == KivVolumeStyle::Normal || fVolumeFromSurface;
        KivGLVolumeBricks::SelectTextureFiltering(&brick, nearest ? kFilterNearest : kFilterLinear);
        // The flipped flag also picks the transfer function of the second side.
        ActivateVolumeShader(&brick, fShaders.CurrentMain(), settings, flipped);
        DrawVolumeSlices(kKivStreamerTriangles, *settings);
    }
    if (flipped && fBound.clipPlane != nullptr) fBound.clipPlane->Flip();
}

// Needs the slices already generated and the volume program activated, as DrawVolumeSection does;
// the densities read here belong to those slices.
void KivGLVolumeRenderer::DrawVolumeSlices(int mode, const KivRenderSettings& settings) {
    if (!fShaders.CurrentMain()) return;
    const uint64_t style = settings.volumeStyle;
    glUseProgram(fShaders.CurrentMain()->Program());
    if (style == KivVolumeStyle::MaximumIntensity && !fVolumeFromSurface) {
        // Maximum blending does not accumulate from slice to slice, so the weight needs no
        // correction for slice density.
        SetVolumeColor(1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        const float density = style == KivVolumeStyle::Normal || fVolumeFromSurface
                                  ? fSlicer.DepthDensity()
                                  : fSlicer.ThinnestDensity();
        // The weight of a slice falls as density rises, so that more slices do not make the volume
        // more opaque. With a density of 200 it is 2 / 200 = 0.01 for the normal style and 1 / 200
        // = 0.005 for the others, before the interactive division by 3.
        const float numerator = style == KivVolumeStyle::Normal || fVolumeFromSurface ? 2.0f : 1.0f;
        // A flat box has no density: nothing accumulates through it.
        float a = density > 0.0f ? numerator / density : 0.0f;
        const bool finalQuality =
            fBound.renderState != nullptr &&
            fBound.renderState->renderQuality != KivRenderQuality::InteractiveLow;
        if (finalQuality || style == KivVolumeStyle::SolidShaded) {
            SetVolumeColor(1.0f, 1.0f, 1.0f, a);
        } else {
            a /= 3.0f;
            SetVolumeColor(0.0f, 1.0f, 1.0f, a);
        }
    }
    writelog("VOLUME RENDERING> Emitting %d Slices...\n", fSlicer.Count());
    // Slices face either way, whichever side the triangulation wound them.
    RCONTEXT()->DisableFaceCull();
    fSlicer.Emit(mode);
    writelog("VOLUME RENDERING> Done!\n");
}

// Sets depth, program and blending for one side. Slices test depth against the edges but do not
// write it, so they cannot hide each other.
void KivGLVolumeRenderer::SelectShaderAndBlendMode(const KivRenderSettings* settings) {
    if (!VolumeOn(settings) && !fVolumeFromSurface) return;
    // Still needed after the test above, which lets null settings through in surface mode.
    if (settings == nullptr) return;
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->DisableDepthWriteMask();
    // Must run before Select, which chooses among the built programs.
    fShaders.BuildMissing();
    const uint64_t style = settings->volumeStyle;
    const bool usable = fShaders.Select(*settings, fVolumeFromSurface);
    // A volume drawn without its program would pass an empty frame for the volume.
    if (!usable) {
        writelog("VOLUME RENDERER ERROR: no volume program can be built\n");
        // Stays set until TakeFrameError collects it; a later side that succeeds does not clear
        // it.
        fFrameError = kKivErrFailure;
    }
    RCONTEXT()->AlphaBlendColorPremultipliedStoreTransparency();
    // The other side or the cut may have left the maximum and minimum equation set, so it is reset
    // before the style is looked at.
    RCONTEXT()->SetDefaultBlendEquation();
    if (style == KivVolumeStyle::MaximumIntensity && !fVolumeFromSurface) {
        RCONTEXT()->OneOneBlendMode();
        RCONTEXT()->SetMaxMinBlendEquation();
    }
}

// Binds a program with its matrix, volume texture, transfer function and clip plane. A null brick
// is allowed and leaves out the volume texture, as the plain clip-plane quad needs.
void KivGLVolumeRenderer::ActivateVolumeShader(const KivGLVolumeBrick* brick,
                                               const boost::shared_ptr<KivCgVolumeShader>& program,
                                               const KivRenderSettings* settings,
                                               bool secondTransfer) {
    if ((!VolumeOn(settings) && !fVolumeFromSurface) || settings == nullptr || !program) return;
    gTextureUnitManager.DeactivateAllGLSLTextures();
    program->Activate();
    program->CacheCgParameterHandlers();
    program->PassGLStateMatrix(program->ModelViewProjectionHandle(), kTulModelViewProjectionMatrix,
                               kTulMatrixIdentityTransform);
    if (brick != nullptr) {
        if (!KivGLVolumeBricks::BrickTextureUsable(brick, __LINE__)) return;
        const float tw = static_cast<float>(brick->textureSize[0]);
        const float th = static_cast<float>(brick->textureSize[1]);
        const float td = static_cast<float>(brick->textureSize[2]);
        // One texel in texture coordinates along each axis: 1/256 for a side of 256.
        const float textureSteps[3] = {1.0f / tw, 1.0f / th, 1.0f / td};
        const float* scale = fBound.renderState->objectTransform.scale;
        // A zero scale along x would make the other two steps infinite: keep them even.
        const float sx = scale[0] != 0.0f ? scale[0] : 1.0f;
        // Texel spacing in object space relative to x, so gradients stay right for uneven voxels.
        // A 512 x 512 x 128 texture at even scale gives 1, 1, 4; halving the z scale gives 1, 1,
        // 2.
        const float objectSteps[3] = {1.0f, (scale[1] / sx) * tw / th, (scale[2] / sx) * tw / td};
        program->PassGradientEstimationParameters(textureSteps, objectSteps);
        program->PassVolumeTexture(brick->textureID, fSeparateOpacityTexture);
    }
    const uint64_t style = settings->volumeStyle;
    const float multiplier =
        fVolumeFromSurface ? kSurfaceOpacityMultiplier : settings->volumeOpacity;
    // The style is tested by bits here, not by equality as in the other methods, so a style that
    // shares a bit with the constant also switches the flag on.
    program->PassTransferFunctionParameters((style & KivVolumeStyle::TransferFunction) != 0,
                                            fTransfer.Texture(secondTransfer ? 1 : 0), multiplier,
                                            (style & KivVolumeStyle::MaximumIntensity) != 0);
    if (fBound.renderState != nullptr)
        program->PassClippingPlaneInfo(fBound.renderState->crossSection);
    glUseProgram(program->Program());
}

// Draws the cut into the offscreen buffer: first the volume's content on the plane, then the plain
// quad over it, each by its own switch in the cross section.
void KivGLVolumeRenderer::DrawVolumeClipPlaneAvatar(const KivGLVolumeBrick& brick,
                                                    const KivRenderSettings* settings) {
    if (settings == nullptr || fBound.renderState == nullptr ||
        fBound.renderState->crossSection.on == 0 || fBound.clipPlane == nullptr)
        return;
    // Restores the saved state when it leaves scope, so the changes below do not reach the slices
    // drawn next.
    CStackSavedKivGLContextState saved(kKivSaveViewport | kKivSaveDepth | kKivSaveBlending |
                                       kKivSaveProgram);
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->DisableDepthWriteMask();
    RCONTEXT()->AlphaBlendColorPremultipliedStoreTransparency();
    RCONTEXT()->SetDefaultBlendEquation();
    if (settings->volumeStyle == KivVolumeStyle::MaximumIntensity) {
        RCONTEXT()->OneOneBlendMode();
        RCONTEXT()->SetMaxMinBlendEquation();
    }
    const KivCrossSection& section = fBound.renderState->crossSection;
    if (section.showOutline != 0 && fShaders.CurrentClipPlane()) {
        // The cut face uses the first side's transfer function, whichever side is drawn nearer.
        ActivateVolumeShader(&brick, fShaders.CurrentClipPlane(), settings, false);
        fBound.clipPlane->glDrawVolumeClipPlaneAvatar(&brick.geometryBox, &brick.textureBox);
    }
    if (section.showAvatar != 0 && fShaders.SimpleClipPlane()) {
        ActivateVolumeShader(nullptr, fShaders.SimpleClipPlane(), settings, false);
        fBound.clipPlane->glEmitClipPlaneAvatarQuad();
    }
    RCONTEXT()->SetDefaultBlendEquation();
}

// Sets the colour on the current main program only, not on the clip-plane programs, and does
// nothing while no main program is selected.
void KivGLVolumeRenderer::SetVolumeColor(float red, float green, float blue, float alpha) {
    const boost::shared_ptr<KivCgVolumeShader>& main = fShaders.CurrentMain();
    if (!main) return;
    main->PassParameter4f(main->GetParameter("volumeColor"), red, green, blue, alpha);
}
