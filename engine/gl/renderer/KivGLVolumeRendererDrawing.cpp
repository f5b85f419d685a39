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

constexpr double kFlatBoxVolume = 1e-15;
constexpr float kSliceReach = 0.65f;  // slices start this many diagonals behind the centre
constexpr float kNearlyParallel = 0.1f;
constexpr int kSlowSliceDivisor = 3;
constexpr float kSurfaceOpacityMultiplier = 10.0f;
constexpr int kFilterLinear = 0;
constexpr int kFilterNearest = 1;
constexpr uint16_t kCurveMaximum = 65535;

struct Vec3 {
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
Vec3 Normalized(Vec3 a) {
    const float length = Length(a);
    return length > 0.0f ? a * (1.0f / length) : Vec3{0.0f, 0.0f, 0.0f};
}

// A program that GL linked; a source that could not be loaded gives none, GLSL that does not
// build the no-object name.
bool Usable(const boost::shared_ptr<KivCgVolumeShader>& shader) {
    return shader && shader->Program() != kKivVolumeNoTexture &&
           glIsProgram(shader->Program()) == GL_TRUE;
}

bool VolumeOn(const KivRenderSettings* settings) {
    return settings != nullptr && settings->volumesOn != 0;
}

// Twice a curve value in the 16-bit range; values above half the range saturate.
uint16_t Doubled(uint16_t value) {
    return static_cast<uint16_t>(std::min<uint32_t>(2u * value, kCurveMaximum));
}

}  // namespace

float KivGLVolumeRenderer::smoothstep(float edge0, float edge1, float x) {
    const float t = (x - edge0) / (edge1 - edge0);
    return 3.0f * t * t - 2.0f * t * t * t;
}

const KivRenderSettings* KivGLVolumeRenderer::PrimarySettings() const {
    return fRenderState != nullptr ? &fRenderState->settings : nullptr;
}

const KivRenderSettings* KivGLVolumeRenderer::SecondSideSettings() const {
    if (fRenderState == nullptr || fRenderState->crossSection.on == 0) return nullptr;
    return &fRenderState->crossSection.secondSide;
}

int KivGLVolumeRenderer::FrameSliceCount(const KivRenderSettings& settings) const {
    int count = fBaseSliceCount;
    const uint64_t style = settings.volumeStyle;
    if (!fVolumeFromSurface) {
        if (settings.volumeShading != 0 &&
            (style == KivVolumeStyle::AlphaBlended || style == KivVolumeStyle::TransferFunction ||
             style == KivVolumeStyle::SolidShaded))
            count *= 2;
        const bool finalQuality = fRenderState != nullptr &&
                                  fRenderState->renderQuality != KivRenderQuality::InteractiveLow;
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
    const gml::Vector4f towardsViewer = inverse * gml::Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    const Vec3 direction = Normalized(Vec3{towardsViewer[0], towardsViewer[1], towardsViewer[2]});
    eye[0] = direction.x;
    eye[1] = direction.y;
    eye[2] = direction.z;
    if (Length(direction) == 0.0f) eye[2] = 1.0f;
}

void KivGLVolumeRenderer::DrawBoundingBoxEdges(const KivRenderSettings& settings, bool secondSide) {
    if (fGLRenderer == nullptr || fWholeVolume.mesh == nullptr) return;
    glDisable(GL_TEXTURE_3D);
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->EnableDepthWriteMask();
    KivActivateDefaultShader();
    if (secondSide) {
        KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 0.0f);
        if (fClipPlane != nullptr) fClipPlane->Flip();
    } else {
        const auto camera = fCamera.lock();
        glLineWidth(camera ? std::max(camera->GetPointScale(), 1.0f) : 1.0f);
        KivSetConstantColor4f(settings.edgeColor.red, settings.edgeColor.green,
                              settings.edgeColor.blue, 0.0f);
    }
    KivGLBoundingBoxes(*fGLRenderer).EmitBoundingBoxOutline(&fWholeVolume.mesh->untransformedBox);
    if (secondSide && fClipPlane != nullptr) fClipPlane->Flip();
    RCONTEXT()->DisableDepthTest();
    glLineWidth(1.0f);
}

void KivGLVolumeRenderer::DrawVolumeBrickRendering(KivGLVolumeBrick* bricks, int count) {
    const auto camera = fCamera.lock();
    const KivRenderSettings* primary = PrimarySettings();
    if (!camera || bricks == nullptr || count < 1 || primary == nullptr) return;
    writelog("Brick Array Count: Drawing %d bricks\n", count);
    RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 1.0f);
    RCONTEXT()->SetDepthBufferClearValue(1.0f);
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
    fDrawn = true;

    if (primary->edgesOn != 0) DrawBoundingBoxEdges(*primary, false);
    const KivRenderSettings* second = SecondSideSettings();
    if (second != nullptr && second->edgesOn != 0) DrawBoundingBoxEdges(*second, true);

    UpdateTransferFunctionTexture(fTransferTextures[0], fTransferStaging[0],
                                  primary->transferCurves);
    const KivRenderSettings& secondCurves = fRenderState->crossSection.secondSide;
    UpdateTransferFunctionTexture(fTransferTextures[1], fTransferStaging[1],
                                  secondCurves.transferCurves);

    float eye[3];
    ComputeEyeDirection(eye);
    const int sliceCount = FrameSliceCount(*primary);
    if (count == 1) DrawVolumeBrick(bricks[0], eye, sliceCount);
    if (fCurrentMain) fCurrentMain->Deactivate();
    KivActivateDefaultShader();
    // The composite and the rest of the frame blend with the add equation again.
    RCONTEXT()->SetDefaultBlendEquation();
}

void KivGLVolumeRenderer::DrawVolumeBrick(KivGLVolumeBrick& brick, const float (&eye)[3],
                                          int sliceCount) {
    const KivBoundingBox& box = brick.geometryBox;
    const double volume = std::fabs(static_cast<double>(box.xMax - box.xMin) *
                                    static_cast<double>(box.yMax - box.yMin) *
                                    static_cast<double>(box.zMax - box.zMin));
    if (volume < kFlatBoxVolume) return;
    UpdateBrick3DTexture(brick);
    if (!BrickTextureUsable(&brick, __LINE__)) return;
    const KivRenderSettings* primary = PrimarySettings();
    const KivRenderSettings* second = SecondSideSettings();
    if (fClipPlane != nullptr && fClipPlane->ClipsBehind()) {
        DrawVolumeSection(brick, eye, sliceCount, second, true);
        SelectShaderAndBlendMode(primary);
        DrawVolumeClipPlaneAvatar(brick, primary);
        DrawVolumeSection(brick, eye, sliceCount, primary, false);
    } else {
        DrawVolumeSection(brick, eye, sliceCount, primary, false);
        SelectShaderAndBlendMode(primary);
        DrawVolumeClipPlaneAvatar(brick, primary);
        DrawVolumeSection(brick, eye, sliceCount, second, true);
    }
    RCONTEXT()->EnableDepthWriteMask();
}

void KivGLVolumeRenderer::DrawVolumeSection(KivGLVolumeBrick& brick, const float (&eye)[3],
                                            int sliceCount, const KivRenderSettings* settings,
                                            bool flipped) {
    if (settings == nullptr || (!VolumeOn(settings) && !fVolumeFromSurface)) return;
    if (brick.textureID == kKivVolumeNoTexture) return;
    if (flipped && fClipPlane != nullptr) fClipPlane->Flip();
    SelectShaderAndBlendMode(settings);
    const bool crossSection = fRenderState != nullptr && fRenderState->crossSection.on != 0;
    GenerateClippedSlices(eye, sliceCount, brick, crossSection, fClipPlane);
    if (fSliceCount > 0) {
        const bool nearest = settings->volumeStyle == KivVolumeStyle::Normal || fVolumeFromSurface;
        SelectTextureFiltering(&brick, nearest ? kFilterNearest : kFilterLinear);
        ActivateVolumeShader(&brick, fCurrentMain, settings, flipped);
        DrawVolumeSlices(kKivStreamerTriangles, *settings);
    }
    if (flipped && fClipPlane != nullptr) fClipPlane->Flip();
}

void KivGLVolumeRenderer::GenerateClippedSlices(const float (&eye)[3], int sliceCount,
                                                const KivGLVolumeBrick& brick, bool useClipPlane,
                                                const KivClipPlane* plane) {
    fSliceCount = 0;
    if (sliceCount < 1) return;
    if (fSlices.size() < static_cast<size_t>(sliceCount))
        fSlices.resize(static_cast<size_t>(sliceCount));
    const KivBoundingBox& box = brick.geometryBox;
    const Vec3 low{box.xMin, box.yMin, box.zMin}, high{box.xMax, box.yMax, box.zMax};
    const float diagonal = Length(high - low);
    const Vec3 centre = (low + high) * 0.5f;
    const Vec3 view = Normalized(Vec3{eye[0], eye[1], eye[2]});
    if (diagonal <= 0.0f || Length(view) == 0.0f) return;
    Vec3 helper{0.5f, 0.5f, 0.5f};
    if (Length(Cross(helper, view)) < kNearlyParallel) helper = {0.5f, -0.5f, 0.5f};
    const Vec3 u = Normalized(Cross(view, helper));
    const Vec3 w = Normalized(Cross(view, u));
    Vec3 point = centre - view * (kSliceReach * diagonal);
    const float step = 2.0f * kSliceReach * diagonal / static_cast<float>(sliceCount);
    const float d = diagonal;
    for (int i = 0; i < sliceCount; ++i, point = point + view * step) {
        KivVolumeSlice& slice = fSlices[static_cast<size_t>(fSliceCount)];
        const Vec3 corners[4] = {point - u * d - w * d, point - u * d + w * d,
                                 point + u * d + w * d, point + u * d - w * d};
        for (int c = 0; c < 4; ++c) {
            slice.polygon[c][0] = corners[c].x;
            slice.polygon[c][1] = corners[c].y;
            slice.polygon[c][2] = corners[c].z;
        }
        slice.pointCount = 4;
        slice.ClipAgainsBoundingBox(&box);
        if (slice.pointCount > 0 && useClipPlane && plane != nullptr)
            slice.ClipAgainstSeventhClippingPlane(plane->fEquation);
        // A polygon of fewer than three points covers nothing.
        if (slice.pointCount < 3) continue;
        slice.PrepareVertexArray(&box, &brick.textureBox);
        ++fSliceCount;
    }
    const float thinnest =
        std::min({box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin});
    fDepthDensity = (box.zMax - box.zMin) / step;
    fThinnestDensity = thinnest / step;
}

void KivGLVolumeRenderer::DrawVolumeSlices(int mode, const KivRenderSettings& settings) {
    if (!fCurrentMain) return;
    const uint64_t style = settings.volumeStyle;
    glUseProgram(fCurrentMain->Program());
    if (style == KivVolumeStyle::MaximumIntensity && !fVolumeFromSurface) {
        SetVolumeColor(1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        const float density = style == KivVolumeStyle::Normal || fVolumeFromSurface
                                  ? fDepthDensity
                                  : fThinnestDensity;
        const float numerator = style == KivVolumeStyle::Normal || fVolumeFromSurface ? 2.0f : 1.0f;
        // A flat box has no density: nothing accumulates through it.
        float a = density > 0.0f ? numerator / density : 0.0f;
        const bool finalQuality = fRenderState != nullptr &&
                                  fRenderState->renderQuality != KivRenderQuality::InteractiveLow;
        if (finalQuality || style == KivVolumeStyle::SolidShaded) {
            SetVolumeColor(1.0f, 1.0f, 1.0f, a);
        } else {
            a /= 3.0f;
            SetVolumeColor(0.0f, 1.0f, 1.0f, a);
        }
    }
    writelog("VOLUME RENDERING> Emitting %d Slices...\n", fSliceCount);
    // Slices face either way, whichever side the triangulation wound them.
    RCONTEXT()->DisableFaceCull();
    KivGLVertexStreamer streamer(mode, kKivStreamUVWs);
    for (int i = 0; i < fSliceCount; ++i)
        fSlices[static_cast<size_t>(i)].AddVerticesToVertexEmitter(streamer, true);
    streamer.PushOntoGPU();
    streamer.Draw();
    streamer.ReleaseGPUResources();
    writelog("VOLUME RENDERING> Done!\n");
}

void KivGLVolumeRenderer::SelectShaderAndBlendMode(const KivRenderSettings* settings) {
    if (!VolumeOn(settings) && !fVolumeFromSurface) return;
    if (settings == nullptr) return;
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->DisableDepthWriteMask();
    if (!fShaderTablesBuilt) {
        // Tables with a program missing are built again by the next frame: the host may give
        // the sources then.
        bool whole = true;
        for (int color = 0; color < kKivVolumeColorModes; ++color) {
            for (int transfer = 0; transfer < 2; ++transfer) {
                for (int shading = 0; shading < 2; ++shading) {
                    KivVolumeSignature signature;
                    signature.colorMode = color;
                    signature.transferFunction = transfer;
                    signature.shadingGradient = shading;
                    auto& main = fMainShaders[color][transfer][shading];
                    auto& clipPlane = fClipPlaneShaders[color][transfer][shading];
                    if (!Usable(main)) main = GenerateShader(signature);
                    signature.fragmentFile = kKivVolumeClipPlaneFragmentSource;
                    if (!Usable(clipPlane)) clipPlane = GenerateShader(signature);
                    whole = whole && Usable(main) && Usable(clipPlane);
                }
            }
        }
        fShaderTablesBuilt = whole;
    }
    if (!Usable(fSimpleClipPlaneShader)) {
        KivVolumeSignature simple;
        simple.fragmentFile = kKivVolumeSimpleClipPlaneFragmentSource;
        simple.colorMode = 0;
        fSimpleClipPlaneShader = GenerateShader(simple);
    }
    const uint64_t style = settings->volumeStyle;
    const int shadingSwitch = settings->volumeShading == 1 ? 1 : 0;
    int color = kKivVolumeColorPlain, transfer = 0, shading = shadingSwitch;
    if (style == KivVolumeStyle::Normal) {
        color = kKivVolumeColorFromVolumeColor;
    } else if (style == KivVolumeStyle::TransferFunction) {
        transfer = 1;
    } else if (style == KivVolumeStyle::SolidShaded) {
        color = kKivVolumeColorGradientSolid;
        shading = 1;
    }
    if (fVolumeFromSurface && style != KivVolumeStyle::SolidShaded) color = transfer = shading = 0;
    fCurrentMain = fMainShaders[color][transfer][shading];
    fCurrentClipPlane = fClipPlaneShaders[color][transfer][shading];
    if (!Usable(fCurrentMain)) {
        KivVolumeSignature fallback;
        fCurrentMain = GenerateShader(fallback);
    }
    if (!Usable(fCurrentClipPlane)) {
        KivVolumeSignature fallback;
        fallback.fragmentFile = kKivVolumeClipPlaneFragmentSource;
        fCurrentClipPlane = GenerateShader(fallback);
    }
    // A volume drawn without its program would pass an empty frame for the volume.
    if (!Usable(fCurrentMain)) {
        writelog("VOLUME RENDERER ERROR: no volume program can be built\n");
        fFrameError = kKivErrFailure;
    }
    RCONTEXT()->AlphaBlendColorPremultipliedStoreTransparency();
    RCONTEXT()->SetDefaultBlendEquation();
    if (style == KivVolumeStyle::MaximumIntensity && !fVolumeFromSurface) {
        RCONTEXT()->OneOneBlendMode();
        RCONTEXT()->SetMaxMinBlendEquation();
    }
}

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
        if (!BrickTextureUsable(brick, __LINE__)) return;
        const float tw = static_cast<float>(brick->textureSize[0]);
        const float th = static_cast<float>(brick->textureSize[1]);
        const float td = static_cast<float>(brick->textureSize[2]);
        const float textureSteps[3] = {1.0f / tw, 1.0f / th, 1.0f / td};
        const float* scale = fRenderState->objectTransform.scale;
        // A zero scale along x would make the other two steps infinite: keep them even.
        const float sx = scale[0] != 0.0f ? scale[0] : 1.0f;
        const float objectSteps[3] = {1.0f, (scale[1] / sx) * tw / th, (scale[2] / sx) * tw / td};
        program->PassGradientEstimationParameters(textureSteps, objectSteps);
        program->PassVolumeTexture(brick->textureID, fSeparateOpacityTexture);
    }
    const uint64_t style = settings->volumeStyle;
    const float multiplier =
        fVolumeFromSurface ? kSurfaceOpacityMultiplier : settings->volumeOpacity;
    program->PassTransferFunctionParameters((style & KivVolumeStyle::TransferFunction) != 0,
                                            fTransferTextures[secondTransfer ? 1 : 0], multiplier,
                                            (style & KivVolumeStyle::MaximumIntensity) != 0);
    if (fRenderState != nullptr) program->PassClippingPlaneInfo(fRenderState->crossSection);
    glUseProgram(program->Program());
}

void KivGLVolumeRenderer::DrawVolumeClipPlaneAvatar(const KivGLVolumeBrick& brick,
                                                    const KivRenderSettings* settings) {
    if (settings == nullptr || fRenderState == nullptr || fRenderState->crossSection.on == 0 ||
        fClipPlane == nullptr)
        return;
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
    const KivCrossSection& section = fRenderState->crossSection;
    if (section.showOutline != 0 && fCurrentClipPlane) {
        ActivateVolumeShader(&brick, fCurrentClipPlane, settings, false);
        fClipPlane->glDrawVolumeClipPlaneAvatar(&brick.geometryBox, &brick.textureBox);
    }
    if (section.showAvatar != 0 && fSimpleClipPlaneShader) {
        ActivateVolumeShader(nullptr, fSimpleClipPlaneShader, settings, false);
        fClipPlane->glEmitClipPlaneAvatarQuad();
    }
    RCONTEXT()->SetDefaultBlendEquation();
}

void KivGLVolumeRenderer::UpdateTransferFunctionTexture(
    uint32_t& texture, std::unique_ptr<KivVolumeTransferStaging>& staging,
    const uint16_t (&curves)[4][kKivVolumeTransferEntries]) {
    if (!staging) staging = std::make_unique<KivVolumeTransferStaging>();
    KivVolumeTransferStaging& texels = *staging;
    for (int i = 0; i < kKivVolumeTransferEntries; ++i) {
        texels[4 * i + 0] = Doubled(curves[0][i]);
        texels[4 * i + 1] = Doubled(curves[1][i]);
        texels[4 * i + 2] = Doubled(curves[2][i]);
        texels[4 * i + 3] = curves[3][i];
    }
    glActiveTexture(GL_TEXTURE0);
    if (texture != kKivVolumeNoTexture && glIsTexture(texture) == GL_TRUE) {
        glBindTexture(GL_TEXTURE_1D, texture);
        glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kKivVolumeTransferTexels, GL_RGBA, GL_UNSIGNED_SHORT,
                        texels.data());
    } else {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture = name;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_1D, texture);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, kKivVolumeTransferTexels, 0, GL_RGBA,
                     GL_UNSIGNED_SHORT, texels.data());
    }
    glBindTexture(GL_TEXTURE_1D, 0);
    fTransferFunctionOutOfDate = false;
}

void KivGLVolumeRenderer::SetVolumeColor(float red, float green, float blue, float alpha) {
    if (!fCurrentMain) return;
    fCurrentMain->PassParameter4f(fCurrentMain->GetParameter("volumeColor"), red, green, blue,
                                  alpha);
}
