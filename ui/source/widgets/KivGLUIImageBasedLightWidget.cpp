/*
 * Draws an image-based light as a small two-sphere scene and blends it over the canvas.
 * DrawLightWidget adjusts the widget scene's lights and materials, passes the scene to its engine
 * adapter, sets up a camera, borrows the extra buffer, renders into it, ends the loan and
 * composites the texture. That order matters, since each step uses what the one before left
 * behind. The canvas size and the main camera come from the engine's render state, and the light's
 * turn relative to that camera goes to the scene renderer beside the widget's own camera. A failed
 * precondition returns before the composite.
 */
#include "ui/source/widgets/KivGLUIImageBasedLightWidget.h"

#include <GL/glew.h>

#include <boost/pointer_cast.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivLog.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLTextureUnitState.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

namespace {

constexpr const char* kSourceFile = "KivGLUIImageBasedLightWidget";
constexpr const char* kOuterSphereMaterial = "outer_sphere_mat";
constexpr const char* kInnerSphereMaterial = "inner_sphere_mat";
constexpr const char* kOuterSpherePart = "outer_sphere";
constexpr const char* kInnerSphereMesh = "inner_sphere";
constexpr double kSmallestDeterminant = 1e-12;

// Matching is by case-sensitive substring, so a longer name such as "my_outer_sphere_mat_1" still
// counts as the outer sphere's material.
bool Contains(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr;
}

gml::Matrix4f WithoutTranslation(gml::Matrix4f m) {
    m.col[3] = gml::Point(0.0f, 0.0f, 0.0f);
    return m;
}

}  // namespace

// DrawLightWidget calls this at each draw. Repeating it gives the same result, because it writes
// fixed values and fills the path only while that is empty.
void KivPrepareImageBasedLightWidgetScene(KivScene& scene, KivDisplayList& displayList) {
    // A light's record begins with its list header.
    for (KivLight* light = scene.lights; light != nullptr;
         light = reinterpret_cast<KivLight*>(light->list.next))
        light->intensity = 0.0f;
    for (KivMaterial* material : displayList.materials) {
        if (material == nullptr) continue;
        // The outer name is tested first, so a name that holds both parts is treated as outer.
        if (Contains(material->name, kOuterSphereMaterial)) {
            char* path = material->maps[KivTexturePurpose::Diffuse].path;
            if (path[0] == '\0') std::strncpy(path, kOuterSpherePart, 2047);
            material->emissive = {0.0f, 0.0f, 0.0f};
            material->ambient = {1.0f, 1.0f, 1.0f};
        } else if (Contains(material->name, kInnerSphereMaterial)) {
            material->ambient = material->diffuse = material->specular =
                material->emissive = {0.0f, 0.0f, 0.0f};
            material->reflectivity = 1.0f;
        }
        material->transparency = 0.0f;
    }
    // The test counts list entries, not usable materials: a list with a single null entry still
    // turns the scene's ambient colour white.
    if (!displayList.materials.empty()) scene.ambient = {1.0f, 1.0f, 1.0f};
}

KivBoundingBox KivImageBasedLightWidgetCameraBox(const KivScene& scene) {
    for (const KivMesh* mesh : scene.meshes)
        if (mesh != nullptr && Contains(mesh->name, kInnerSphereMesh)) return mesh->boundingBox;
    return scene.boundingBox;
}

bool KivImageBasedLightWidgetTurn(gml::Matrix4f& out, const KivPosition& mainCamera,
                                  const KivLight& light) {
    gml::Matrix4f lightMatrix, cameraMatrix;
    KivConvertLegacyKivMatrixToSSEMatrix(lightMatrix, light.orientation);
    KivPositionToSSEMatrix(cameraMatrix, mainCamera);
    gml::Matrix4f cameraInverse;
    // Only the rotations are combined. If camera and light are both turned 30 degrees about y, the
    // product is the identity; with the light at 90 degrees it is a turn of 60. On failure out is
    // left unwritten.
    if (!KivSSEMatrixInvertDoublePrecision(cameraInverse, WithoutTranslation(cameraMatrix),
                                           kSmallestDeterminant))
        return false;
    out = cameraInverse * WithoutTranslation(lightMatrix);
    return true;
}

void KivImageBasedLightWidget::ReleaseGPUResources() {
    // The renderer gives up its GPU resources before it is destroyed. The null test lets this run
    // before the first draw, or twice in a row.
    if (mSceneRenderer != nullptr) mSceneRenderer->ReleaseGPUResources();
    mSceneRenderer.reset();
    KivOnCanvasWidget::ReleaseGPUResources();
}

namespace {

// The widget's own camera: the default one for the inner sphere, or a camera of the widget
// scene.
void TakeWidgetSceneCamera(RenderState& state, const KivScene& widgetScene,
                           const KivDisplayList& displayList) {
    // The default camera goes in first, so that it stands when the tree has no camera node.
    KivCalculateDefaultCamera(KivImageBasedLightWidgetCameraBox(widgetScene), state, false);
    std::vector<const KivDisplayListNode*> stack{displayList.root};
    while (!stack.empty()) {
        const KivDisplayListNode* node = stack.back();
        stack.pop_back();
        // The walk does not stop at a camera, so the last one visited wins. Children are pushed in
        // sibling order and popped in reverse: of two childless sibling cameras A and B, B is
        // applied first and A's settings remain.
        if (node->kind == KivNodeKind::Camera && node->camera != nullptr)
            KivCameraToRenderState(state, node->camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
        for (const KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            stack.push_back(child);
    }
    // Set after the walk, so that it holds whichever camera was taken.
    state.pixelAspectRatio = 1.0f;
}

// The buffer belongs to the caller, so the address given to the camera is still valid after this
// function returns.
boost::shared_ptr<TulCamera> WidgetCamera(RenderDrawBuffer& buffer, int32_t width, int32_t height,
                                          const RenderState& state, const KivBoundingBox& box,
                                          const boost::shared_ptr<TulISceneDataSource>& scene) {
    buffer.imageWidth = width;
    buffer.imageHeight = height;
    const auto camera = boost::make_shared<TulCamera>();
    camera->Initialize();
    camera->SetViewParameters(&buffer, true, 0, false, false, nullptr);
    float eyeOffset = 0.0f;
    camera->UpdateCamera(scene != nullptr ? scene->SceneGeometries() : nullptr, box, state.camera,
                         state.orthographic != 0, state.orthographicScale, state.fieldOfView,
                         eyeOffset, 1.0f, true);
    camera->SetStereoCameraWidthScaleCoefficient(1.0f);
    return camera;
}

// Opaque, depth-tested drawing over width x height from a clear target.
void StartWidgetTarget(int32_t width, int32_t height) {
    RCONTEXT()->SetViewport(0, 0, width, height);
    RCONTEXT()->EnableDepthTest();
    // Clearing obeys the depth and colour write masks, so both must be on before the clear below,
    // or old contents would remain.
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->DisableBlending();
    RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
    RCONTEXT()->SetDepthRange(0.0, 1.0);
    RCONTEXT()->SetDepthBufferClearValue(1.0f);
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
}

}  // namespace

void KivImageBasedLightWidget::DrawLightWidget() {
    if (mWidgetDisplayList == nullptr || mWidgetScene == nullptr ||
        mWidgetDisplayList->root == nullptr || mSceneServices == nullptr || mLight == nullptr)
        return;
    if (mSceneServices->CachedIBLTextureID() == kInvalidGLName) {
        writelog("Skipping the light widget, since it has no texture on it.\n");
        return;
    }
    const RenderState* engineState = mSceneServices->EngineRenderState();
    if (engineState == nullptr) return;

    // Comes before the adapter's update, so that the scene is updated from the adjusted records.
    KivPrepareImageBasedLightWidgetScene(*mWidgetScene, *mWidgetDisplayList);
    const boost::shared_ptr<TulISceneDataSource> scene =
        GetEngineScene(kKivImageBasedLightWidgetSceneName);
    const auto adapter =
        boost::dynamic_pointer_cast<KivSceneDataSourceAdapterImplementation>(scene);
    // A missing scene, or one of another type, gives a null adapter; the update is then skipped
    // and the draw goes on.
    if (adapter != nullptr)
        adapter->UpdateWithKivDataStructures(mWidgetDisplayList, mWidgetScene, 0);

    auto state = std::make_unique<RenderState>(kKivBlankRecord);
    TakeWidgetSceneCamera(*state, *mWidgetScene, *mWidgetDisplayList);
    const KivVRect& canvas = engineState->canvasRect;
    const int32_t width = canvas.right - canvas.left;
    const int32_t height = canvas.bottom - canvas.top;
    RenderDrawBuffer buffer;
    const boost::shared_ptr<TulCamera> camera =
        WidgetCamera(buffer, width, height, *state, mWidgetScene->boundingBox, scene);

    // The loan can change the framebuffer name through this variable. It is copied back before the
    // Lent test, so the name is kept even when no buffer is lent.
    auto framebuffer = static_cast<int32_t>(mFramebuffer);
    KivGLBufferLoan loan(*mSceneServices, framebuffer);
    mFramebuffer = static_cast<unsigned>(framebuffer);
    if (!loan.Lent()) return;
    // Read while the loan is open, because the composite needs the name after End.
    const uint32_t texture = loan.Texture();

    gml::Matrix4f turn;
    if (!KivImageBasedLightWidgetTurn(turn, engineState->camera, *mLight)) return;

    StartWidgetTarget(width, height);
    camera->SetOpenGLCamera(false, true);
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode,
                             camera->GetExtraGlobalSceneTransformationSSE());
    writelog(">>>>>RENDERING S-IMAGE-BASED LIGHT WIDGET!\n");
    mSceneServices->DrawImageBasedLightWidgetScene(mSceneRenderer, camera, turn, mWidgetDisplayList,
                                                   scene);
    // The quad drawn next must show whichever way its corners wind.
    RCONTEXT()->DisableFaceCull();
    // Ended before the composite, so that the quad goes to the canvas and not into the buffer it
    // samples.
    loan.End();
    CompositeOverTheCanvas(texture, width, height);
    _CHECK_GL(kSourceFile, __LINE__);
}

void KivImageBasedLightWidget::CompositeOverTheCanvas(uint32_t texture, int32_t width,
                                                      int32_t height) {
    RCONTEXT()->DisableDepthTest();
    RCONTEXT()->AlphaBlend();
    // With both matrices at identity and the 0-to-1 projection, the quad's corners (0, 0) and (1,
    // 1) span the whole viewport.
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    writelog("OK\n");
    if (mQuadProgram == kInvalidGLName) InitializeQuadShaderGLSL();
    int32_t bufferWidth = width, bufferHeight = height;
    // The buffer can be larger than the canvas. A canvas 800 wide in a buffer 1024 wide is sampled
    // from 0 to 0.78125, which leaves out the unused texels. The sizes start at the canvas size,
    // so the ratio is 1 if the call leaves them alone.
    mSceneServices->ReusableExtraBufferSize(bufferWidth, bufferHeight);
    if (ActivateQuadShadersGLSL(texture, kOpacity)) {
        writelog("Rendering GL quad...");
        KivGLQuad quad;
        quad.SetVerticesXYRect(0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
        quad.SetTextureCoordinatesRect(
            0.0f, 0.0f, static_cast<float>(width) / static_cast<float>(std::max(bufferWidth, 1)),
            static_cast<float>(height) / static_cast<float>(std::max(bufferHeight, 1)));
        quad.PushOntoGPU();
        quad.Draw();
        quad.ReleaseGPUResources();
        writelog("OK\n");
    }
    // The lent buffer's texture must not stay bound to unit 0 after the widget is done with it.
    glActiveTexture(GL_TEXTURE0);
    RCONTEXT()->TextureUnit(0)->Bind2DTexture(0);
    KivActivateDefaultShader();
}
