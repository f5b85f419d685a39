// The shadow pass: every buffer drawn into its tile of the atlas, and the lights' shadow data
// filled and written back to the light cacher; and the debug display of the atlas.

#include <GL/glew.h>

#include <cmath>
#include <string>

#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivGLShadows.h"
#include "engine/gl/renderer/KivIShadowPassRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/shadersources/KivShaderLoading.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"

namespace {

const char* const kRule = "---------------------------------------------------------------------\n";

// A reciprocal determinant this small (or not finite) leaves the light without a shadow.
constexpr float kSmallestReciprocalDeterminant = 1e-16f;
// Softness 0..100 to the penumbra's half angle: softness x 4 / 100 of 45 degrees, halved.
constexpr double kSoftnessToAngle = 4.0 / 100.0 * 0.7853982 * 0.5;

// Both sources are read by DoTestDisplayShadowMap on its first successful call; the shadow pass
// itself doesn't use them.
const char* const kDisplayVertex = "shadowmap_display_vertex.glsl";
const char* const kDisplayFragment = "shadowmap_display_fragment.glsl";

// Preview counts only when the face style asks for it and a mesh ID is set; with the style alone
// the pass runs as usual.
bool InGeometryPreview(const RenderState& state) {
    return state.settings.faceStyle == KivFaceStyle::GeometryPreview &&
           state.geometryPreviewMeshID[0] != '\0';
}

// The tile matrix: a buffer's own (s, t) in 0..1 to ((x0 + s (tile - 1)) / size,
// (y0 + t (tile - 1)) / size), z and w unchanged.
gml::Matrix4f TileMatrix(int32_t x0, int32_t y0, int32_t tile, int32_t size) {
    const float inverseSize = 1.0f / static_cast<float>(size);
    // The span is one texel short of the tile, matching the viewport of tile - 1 texels that
    // RenderOneBuffer draws into. With x0 = 1024, tile = 1024 and size = 2048, s = 0 maps to 0.5
    // and s = 1 to 2047 / 2048, about 0.9995.
    const float span = static_cast<float>(tile - 1) * inverseSize;
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = span;
    m(1, 1) = span;
    m(0, 3) = static_cast<float>(x0) * inverseSize;
    m(1, 3) = static_cast<float>(y0) * inverseSize;
    return m;
}

// The shadow framebuffer bound for the scope. At its end the GL state is zeroed and the
// target bound before comes back, checked (the shadow framebuffer's attachments let go, the
// context's own target when that name is no framebuffer any more), also when drawing throws.
class ShadowTargetBinding {
  public:
    ShadowTargetBinding(KivIShadowPassRenderer& renderer, uint32_t framebuffer)
        : fRenderer(renderer),
          fTarget(static_cast<int32_t>(framebuffer), "SHADOW FBO: Unbinding textures!\n",
                  StRestoreCheckedRenderTarget::DetachOrder::kDepthFirst) {
        KIV_CHECK_GL();
    }
    // The state is zeroed while the shadow framebuffer is still the target, and only then does the
    // earlier target come back.
    ~ShadowTargetBinding() {
        fRenderer.ZeroGLState();
        fTarget.Restore();
    }
    ShadowTargetBinding(const ShadowTargetBinding&) = delete;
    ShadowTargetBinding& operator=(const ShadowTargetBinding&) = delete;

  private:
    KivIShadowPassRenderer& fRenderer;
    StRestoreCheckedRenderTarget fTarget;
};

}  // namespace

// Runs the checks that need no GL drawing first, then clears the atlas, collects the buffers and
// draws them. Each early return after the clear leaves an empty atlas. The light cacher is updated
// only when the pass gets as far as drawing.
void KivGLShadowManager::RenderShadowMap(KivIShadowPassRenderer& renderer) {
    if (fShadowsSuspended) return;
    if (fSupportBroken) {
        writelog("ERROR: Attempted to render shadow buffers when shadow support is busted!..\n");
        return;
    }
    const uint32_t atlas = fDepthTextures[0];
    if (atlas == kKivNoShadowTexture || glIsTexture(atlas) != GL_TRUE) return;
    const RenderState* state = renderer.ShadowPassRenderState();
    if (state == nullptr) return;

    writelog("%s>>>>>>>>>>>>>> STARTING SHADOW MAP RENDER...\n", kRule);
    writelog("%s", kRule);
    // The clear comes before the preview, light and caster checks, so a pass cancelled by one of
    // them doesn't leave the depths of an earlier frame in the atlas.
    if (!PrepareAtlas()) return;

    // Zeroed before the remaining checks, so a return from the preview or empty-light branch
    // reports no buffers rather than the count of the last pass.
    fBufferCount = 0;
    if (InGeometryPreview(*state)) {
        writelog(
            ">>>>>>>>>>>>>> SHADOW MAP RENDER CANCELED! (Geometry preview render mode) "
            "<<<<<<<<<<<<<<<<<<<<<<<<\n");
        return;
    }
    const boost::shared_ptr<KivCachedLightList> lights = fLightList.lock();
    if (lights == nullptr || lights->empty()) return;
    fBufferCount = CacheLightDataIntoShadowBufferDescriptors();
    if (fBufferCount < 1) return;
    if (!UpdateFrustumCulledBBoxes(fCastersBoxes[0], fReceiversBoxes[0])) {
        fBufferCount = 0;
        writelog(
            " --- CANCELED: Either no shadow casters or no shadow catchers - shadow map render "
            "canceled!\n");
        writelog(">>>>>>>>>>>>>> END SHADOW MAP RENDER...\n");
        return;
    }
    // The locked pointer is held until the method returns, so the camera can't be destroyed
    // partway through the pass.
    const boost::shared_ptr<TulCamera> camera = fCamera.lock();
    if (camera == nullptr) return;
    CalculateZRangesForPointLights();

    {
        // These guards unwind in reverse order: first the render target, then the viewport, then
        // the matrices. The block ends before the depth range is reset and the totals are logged.
        const StSavedMatrices matrices;
        const CStackSavedKivGLContextState viewport(kKivSaveViewport);
        const ShadowTargetBinding atlas(renderer, fShadowFBO);
        RCONTEXT()->SetViewport(0, 0, fAtlasSize, fAtlasSize);
        RCONTEXT()->SetDepthRange(kKivShadowDepthRangeNear, 1.0);
        RCONTEXT()->DisableFaceCull();
        KIV_CHECK_GL();

        RenderBuffers(renderer);
        // Has to run before the write-back on the next line, since it edits the cached copies from
        // which the light cacher is updated.
        if (fBufferCount >= 1) GiveAtlasToLightsWithoutShadows();
        UpdateExternalLightCacheWithShadowData();
        KIV_CHECK_GL();
        glDisable(GL_POLYGON_OFFSET_FILL);
        KIV_CHECK_GL();
    }
    KIV_CHECK_GL();
    // The pass narrowed the depth range to start at kKivShadowDepthRangeNear; the full 0..1 range
    // is set again explicitly for the drawing that follows.
    RCONTEXT()->SetDepthRange(0.0, 1.0);
    writelog(">>>>> Total shadow buffers rendered: %d\n", fRenderedBufferCount);
    writelog(">>>>>>>>>>>>>> END SHADOW MAP RENDER...\n");
    OptionalGLFlush();
    fShadowQuality = state->shadowQuality;
}

// Makes the atlas an empty depth target. Returns false, with nothing cleared, when the depth
// texture can't be attached; RenderShadowMap then gives up before any buffer is counted.
bool KivGLShadowManager::PrepareAtlas() {
    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit();
    // The current unit's textures are unbound first, because sampling a texture that is also
    // attached to the bound framebuffer gives undefined results.
    unit->Bind2DTexture(0);
    unit->Bind2DRectTexture(0);
    const StRestoreRenderTarget atlas(static_cast<int32_t>(fShadowFBO));
    KIV_CHECK_GL();
    if (!AttachShadowDepthTextureToCurrentFBO(0)) return false;
    RCONTEXT()->SetDepthBufferClearValue(1.0f);
    // glClear honours the depth mask, so writes must be on before the clear or the old depths
    // would survive. Cleared to 1.0 and tested with GL_LESS, each texel ends up with the depth
    // nearest the light.
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->SetDepthTestFunction(GL_LESS);
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearDepth);
    return true;
}

// Needs fBufferCount of at least 1, which RenderShadowMap has checked; at zero the grid would be
// zero and the tile division invalid. Five buffers give ceil(2.236) = 3, so an atlas of 4096 has
// nine tiles of 1365 and four of them stay empty.
void KivGLShadowManager::RenderBuffers(KivIShadowPassRenderer& renderer) {
    fRenderedBufferCount = 0;
    // The layout is fixed: g = ceil(sqrt(n)) in single precision, square tiles of size / g.
    const auto grid = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(fBufferCount))));
    const int32_t tile = fAtlasSize / grid;
    for (int32_t i = 0; i < fBufferCount; ++i)
        RenderOneBuffer(renderer, i, grid, tile);
}

// Draws one buffer into its tile and, if that worked, records in the light's copy what is needed
// to look it up. Entries indexed by face belong to this buffer; the others are shared by all the
// faces of the light, so the last face drawn sets them.
void KivGLShadowManager::RenderOneBuffer(KivIShadowPassRenderer& renderer, int32_t index,
                                         int32_t grid, int32_t tile) {
    const KivShadowBufferDescriptor& descriptor = fDescriptors[index];
    KivCachedLightParameters& copy = *descriptor.light;
    gml::Matrix4f view = gml::Matrix4f::Identity();
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    CalculateLightModelViewMatrix(view, descriptor);
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, view);

    // Tiles fill row by row: index 4 in a grid of 3 is column 1, row 1, so with tiles of 1365 its
    // corner is (1365, 1365).
    const int32_t x0 = (index % grid) * tile;
    const int32_t y0 = (index / grid) * tile;
    const gml::Matrix4f tileMatrix = TileMatrix(x0, y0, tile, fAtlasSize);

    gml::Matrix4f projection = gml::Matrix4f::Identity();
    float cropScale[2] = {0.0f, 0.0f};
    bool projected = false;
    // Each split overwrites the projection, the crop scale and the result, so the drawing below
    // uses those of the last split. With no splits the flag stays false and nothing is drawn.
    for (int32_t split = 0; split < fSplitCount; ++split) {
        projected = CalculateCroppedProjectionMatrix(projection, fCastersBoxes[split],
                                                     fReceiversBoxes[split], view, copy.light,
                                                     cropScale, copy);
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, projection);
    }
    // The tile of a skipped buffer stays empty: the grid was fixed from the full count, so the
    // later buffers don't move up.
    if (!projected || copy.light.castsShadows == 0) return;

    // One texel less than the tile on each side, which leaves an undrawn column and row between
    // neighbouring tiles.
    RCONTEXT()->SetViewport(x0, y0, tile - 1, tile - 1);
    renderer.StreamTrianglesForShadowBufferRendering(&view);
    KIV_CHECK_GL();
    OptionalGLFlush();
    KIV_CHECK_GL();
    ++fRenderedBufferCount;

    const auto face = static_cast<std::size_t>(descriptor.face);
    KivCachedShadowParameters& shadow = copy.shadow;
    // The map ends in the buffer's own space; the tile's place in the atlas is kept apart in
    // localToGlobalUV.
    shadow.worldToShadowMap[face] = projection * view;
    float reciprocal = 0.0f;
    shadow.shadowMapToWorld[face] = gml::Inverse(shadow.worldToShadowMap[face], &reciprocal);
    if (!(std::isfinite(reciprocal) && std::fabs(reciprocal) > kSmallestReciprocalDeterminant)) {
        writelog("ERROR: cannot invert a shadow buffer matrix!\n");
        // Reset comes first, so the identity matrix and the missing texture name written after it
        // stand whatever it leaves behind.
        shadow.Reset();
        shadow.shadowMapToWorld[face] = gml::Matrix4f::Identity();
        shadow.shadowTexture = kKivNoShadowTexture;
        return;
    }
    shadow.shadowTexture = fDepthTextures[0];
    shadow.tileFraction = 1.0f / static_cast<float>(grid);
    shadow.localToGlobalUV[face] = tileMatrix;
    shadow.shadowMapWidth = fAtlasSize;
    shadow.shadowMapHeight = fAtlasSize;
    shadow.shadowQuality = fShadowQuality;
    shadow.bufferCount = fBufferCount;
    const gml::Vector4f low = tileMatrix * gml::Point(0.0f, 0.0f, 0.0f);
    const gml::Vector4f high = tileMatrix * gml::Point(1.0f, 1.0f, 0.0f);
    const float halfTexel = 1.0f / (2.0f * static_cast<float>(fAtlasSize));
    // The bounds are the centres of the outermost drawn texels. In an atlas of 4096 with tiles of
    // 2048, the tile at x0 = 2048 runs from 2048.5 / 4096 to 4094.5 / 4096.
    shadow.uvBoundaries[face] = gml::Vector4f(low.x() + halfTexel, low.y() + halfTexel,
                                              high.x() - halfTexel, high.y() - halfTexel);
    // A softness of 25 gives an angle of about 0.393 radians and a tangent of about 0.414, so the
    // penumbra extent is 0.414 of the crop scale on each axis.
    const double k = std::tan(static_cast<double>(copy.light.shadowSoftness) * kSoftnessToAngle);
    shadow.penumbraExtent[0] = static_cast<float>(cropScale[0] * k);
    shadow.penumbraExtent[1] = static_cast<float>(cropScale[1] * k);
}

// Lights that cast no shadow still get the atlas name, its size and the buffer count, with a tile
// fraction of 1 for the whole atlas. Their matrices and UV bounds aren't touched.
void KivGLShadowManager::GiveAtlasToLightsWithoutShadows() {
    for (int32_t i = 0; i < fCachedLightCount; ++i) {
        KivCachedLightParameters& copy = fCachedLights[i];
        if (copy.light.castsShadows != 0) continue;
        copy.shadow.tileFraction = 1.0f;
        copy.shadow.shadowTexture = fDepthTextures[0];
        copy.shadow.shadowMapWidth = fAtlasSize;
        copy.shadow.shadowMapHeight = fAtlasSize;
        copy.shadow.shadowQuality = fShadowQuality;
        copy.shadow.bufferCount = fBufferCount;
    }
}

void KivGLShadowManager::DoTestDisplayShadowMap(const KivVRect& rect) const {
    uint32_t texture = kKivNoShadowTexture;
    // The last name in the array that is in use wins.
    for (uint32_t name : fDepthTextures)
        if (name != kKivNoShadowTexture) texture = name;
    if (texture == kKivNoShadowTexture) {
        writelog("No shadow map to render!!\n");
        return;
    }
    // The program is built on first use and kept for later calls. If a source can't be loaded or
    // the build fails, nothing is drawn and the next call tries again.
    if (fDisplayProgram == kKivNoShadowTexture) {
        std::string vertex, fragment;
        if (KivLoadShader(vertex, kDisplayVertex) != 0 ||
            KivLoadShader(fragment, kDisplayFragment) != 0)
            return;
        AttachGLSLVersionSpecificationToShaderString(vertex);
        AttachGLSLVersionSpecificationToShaderString(fragment);
        fDisplayProgram = CreateGLSLProgram(vertex, fragment);
        if (fDisplayProgram == kKivNoShadowTexture) return;
    }
    const StSavedMatrices matrices;
    const CStackSavedKivGLContextState saved(kKivSaveViewport | kKivSaveDepth | kKivSaveBlending |
                                             kKivSaveProgram);
    const StRestoreCachedRecord<&GlobalRendererContextStateSingleton::triangleFill> fill;
    const StRestoreCachedRecord<&GlobalRendererContextStateSingleton::faceCulling> culling;
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    RCONTEXT()->DisableDepthTest();
    RCONTEXT()->DisableFaceCull();
    RCONTEXT()->DisableBlending();
    RCONTEXT()->SetTriangleRasterizationToFill();
    KivActivateShader(fDisplayProgram);
    // glUniform calls act on the program in use, so they must follow its activation. Sampler 0
    // matches texture unit 0, bound below, and the uniform called layer receives the atlas side in
    // texels.
    glUniform1i(glGetUniformLocation(fDisplayProgram, "tex"), 0);
    glUniform1f(glGetUniformLocation(fDisplayProgram, "layer"), static_cast<float>(fAtlasSize));
    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit(0);
    unit->Bind2DTexture(static_cast<int32_t>(texture));
    KivGLQuad quad;
    quad.SetVerticesFillClipSpaceRect();
    quad.SetTextureCoordinatesRect(0.0f, 0.0f, 1.0f, 1.0f);
    quad.PushOntoGPU();
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    for (int32_t split = 0; split < fSplitCount; ++split) {
        // Views stand side by side, each as wide as the rectangle: for left = 10 and right = 210,
        // split 1 starts at x = 210, outside the rectangle given.
        RCONTEXT()->SetViewport(rect.left + split * width, rect.top, width, height);
        quad.Draw();
    }
    // Unbound so that the depth texture isn't left on unit 0 after the display.
    unit->Bind2DTexture(0);
    quad.ReleaseGPUResources();
    KivActivateDefaultShader();
}
