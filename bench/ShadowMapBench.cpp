// The cost of shadows in a warm frame, in the engine's offscreen context at 512 × 512: a
// caster of 100,000 triangles over a floor, lit by one infinite light through the generated
// surface shader, drawn without shadows, with hard shadows and with soft shadows. A warm frame
// asks the shadow manager whether the maps are stale and, the scene being unchanged, renders
// none (ShadowMapsRenderedInWarmFrames reports how many it did, expected 0); the frame that
// renders its map again every time is reported beside it. Each frame is timed to glFinish;
// ratios are of medians measured in one run.

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/GLBenchKit.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGeneratedShaderSource.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLShadows.h"
#include "engine/gl/renderer/KivIShadowPassRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/renderer/TulSceneRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivMaterial.h"
#include "state/source/RenderState.h"
#include "tests/engine/rendercore/source/camera/CameraTestScenes.h"
#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"

namespace {

// The camera's layer and tile, the GL viewport and the read-back buffer in KeepFrame take their
// size from this one value, so they change together.
constexpr int kViewportPixels = 512;
constexpr int kRounds = 21;
// The render state, the manager's GL objects and the ShadowBuffersDirty query must be given the
// same quality, which is why they share this constant.
constexpr int kShadowQuality = 3;  // a 1024-texel atlas

// A horizontal cols × rows grid (2·cols·rows triangles) over [-half, half]² at height y.
boost::shared_ptr<fake::Geometry> Sheet(const std::string& id, int cols, int rows, float half,
                                        float y, unsigned mask) {
    // The id doubles as the hash text and becomes the key in Scene::Add, so two sheets in one
    // scene need different ids.
    auto g = boost::make_shared<fake::Geometry>();
    g->SetUniqueIDText(id);
    g->SetHashText(id);
    g->mask = mask;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            // Index 0 maps to -half and index cols or rows to +half. The loops run one past the
            // cell count because a row of 250 cells needs 251 vertices.
            g->positions.insert(g->positions.end(), {half * (2.0f * i / cols - 1.0f), y,
                                                     half * (2.0f * j / rows - 1.0f)});
            g->normals.insert(g->normals.end(), {0.0f, 1.0f, 0.0f});
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            // Vertices are stored row by row, cols + 1 to a row. With cols = 250, cell i = 2, j =
            // 1 gives a = 253, b = 254, c = 504 and d = 505. Both triangles, (a, d, b) and (a, c,
            // d), wind counter-clockwise seen from above, so their faces agree with the upward
            // normals; swapping two indices would turn a face down.
            const int a = j * (cols + 1) + i, b = a + 1, c = a + cols + 1, d = c + 1;
            g->indices.insert(g->indices.end(), {a, d, b, a, c, d});
        }
    return g;
}

// Depth of the casters through the default program, as the shadow walk draws them.
class DepthSwitcher : public TulIMaterialSwitcher {
  public:
    void InitializeShadingState() override { KivActivateDefaultShader(); }
    bool SwitchMaterial(int) override {
        KivActivateShader(DefaultShader());
        return true;
    }
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>&) override {}
    bool IsMaterialSwitchNeeded() const override { return false; }
    bool IsFlatShadingMode() const override { return false; }
};

// One surface shader for the whole frame: lights, material and camera once, matrices per mesh.
class SurfaceSwitcher : public TulIMaterialSwitcher {
  public:
    // The program is made current before its parameters are passed. Frame must already have filled
    // the shader's Inputs with the light list and material, because this runs inside the walk that
    // Frame starts.
    void InitializeShadingState() override {
        shader->Activate();
        shader->CacheCgParameterHandlers();
        shader->SetCgLightingDL();
        shader->SetCgMaterial();
        shader->PassCameraSpecificMatrices(camera, nullptr, nullptr, nullptr);
    }
    // The material id is ignored because the scene has one material. The matrices are passed here,
    // so SwitchMesh can stay empty.
    bool SwitchMaterial(int) override {
        shader->PassCurrentOpenGLMatrices();
        return true;
    }
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>&) override {}
    bool IsMaterialSwitchNeeded() const override { return false; }
    bool IsFlatShadingMode() const override { return false; }

    // Both fields must be set before the walk starts: the shader is dereferenced without a null
    // test.
    boost::shared_ptr<KivCgSurfaceShader> shader;
    boost::shared_ptr<const TulCamera> camera;
};

// Holds a fixed scene, built once in the constructor, which Frame then redraws in one of three
// ways. It is also the shadow manager's pass renderer: Frame hands itself to RenderShadowMap, and
// the geometry for the map comes from the override below, over the same geometry cacher as the
// visible frame.
class Scene : public KivIShadowPassRenderer {
  public:
    // The numeric values matter: they index mShaders and are the benchmark arguments, so None = 0,
    // Hard = 1 and Soft = 2 must keep this order.
    enum class Shadows { None, Hard, Soft };

    // Needs a current OpenGL context, since shaders and shadow objects are made here. Geometry,
    // bounds and camera come first because the shadow frustums are computed from them.
    Scene() : mState(std::make_unique<RenderState>()) {
        mState->shadowQuality = kShadowQuality;
        Add(Sheet("floor", 1, 1, 1.0f, 0.0f, TulNodeVisibility::ReceivesShadows), true);
        // 250 × 200 cells at two triangles each make the 100,000 triangles. The sheet is half as
        // wide as the floor and hangs 0.5 above it, so its shadow has a surface to fall on.
        Add(Sheet("caster", 250, 200, 0.5f, 0.5f,
                  TulNodeVisibility::CastsShadows | TulNodeVisibility::ReceivesShadows),
            false);
        // The values run as low, high and middle for each axis: y goes from the floor at 0 to the
        // caster at 0.5, with its middle at 0.25. They are written by hand, so moving or resizing
        // a sheet means changing them too.
        mList->mSceneBoundingBox = KivBoundingBox{-1, 1, 0, 0, 0.5f, 0.25f, -1, 1, 0};
        // Comes after both Add calls, so that the two meshes are already in the cacher when it is
        // enumerated.
        mCacher->EnumerateCachedGeometryNodes();
        const KivPosition position = camtest::PositionLookingAt(gml::Point(0, 0, 0), 4.0f, 40, 30);
        // Layer and tile are the same rectangle, so the frame is drawn as a single tile.
        mCamera->AdjustBase3DLayerSize(KivVPoint{kViewportPixels, kViewportPixels});
        mCamera->AdjustTileRect(KivVRect{0, 0, kViewportPixels, kViewportPixels});
        float stereo = 0.0f;
        mCamera->UpdateShadowFrustums(mList, mList->mSceneBoundingBox, position, false, 10.0f,
                                      50.0f, stereo, 1.0f);

        KivLight sun;
        sun.kind = KivLightKind::Infinite;
        sun.position[0] = 0.4f, sun.position[1] = 3.0f, sun.position[2] = 0.3f;
        sun.color[0] = sun.color[1] = sun.color[2] = 1.0f;
        sun.shadowSoftness = 20.0f;
        // The orientation is worked out from the light as filled in so far, so the position must
        // be set before this call, and UpdateLightParameters must follow it to receive the
        // finished light.
        KivGenerateCoordinateSystemForLightSource(&sun, sun.orientation);
        mLight = boost::make_shared<KivCachedLightParameters>();
        UpdateLightParameters(mLight, &sun);
        mLights->push_back(mLight);

        // Pushed in enum order, because Frame picks the shader by casting the kind to an index.
        // Hard and soft frames share the light, its softness and the shadow manager; they differ
        // only in the shader chosen here.
        for (Shadows kind : {Shadows::None, Shadows::Hard, Shadows::Soft})
            mShaders.push_back(MakeShader(kind));
        mManager.InitializeGLObjects(kShadowQuality);
        mManager.AttachKivCamera(mCamera);
        mManager.AttachLightData(mLights);
    }
    // Releases GL objects, so the context they were made in must still be current.
    ~Scene() override { mManager.DestroyGLObjects(); }

    bool Ready() const {
        for (const auto& s : mShaders)
            if (s == nullptr || !s->IsValid()) return false;
        return !mManager.SupportBroken();
    }

    // One frame; with shadows the maps are drawn when stale, or always when forced.
    void Frame(Shadows kind, bool forceShadowMap = false) {
        // An unshadowed frame never queries the manager, so the baseline does not pay for the
        // staleness check. A forced frame skips the query as well and goes straight to rendering;
        // forcing has no effect with None.
        if (kind != Shadows::None &&
            (forceShadowMap || mManager.ShadowBuffersDirty(mLights, kShadowQuality))) {
            ++shadowMapsRendered;
            mManager.RenderShadowMap(*this);
        }
        // Target, viewport, depth state and matrices are set after the shadow pass and on each
        // frame, so the visible frame does not rely on what that pass left behind.
        RCONTEXT()->SetRenderTarget(0);
        RCONTEXT()->SetViewport(0, 0, kViewportPixels, kViewportPixels);
        RCONTEXT()->EnableDepthTest();
        // Must precede the clear: OpenGL leaves the depth buffer untouched by a clear while depth
        // writes are masked off.
        RCONTEXT()->EnableDepthWriteMask();
        RCONTEXT()->SetColorBufferClearValue(0, 0, 0, 1);
        RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode,
                             mCamera->GetFullViewportProjectionMatrixSSE());
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, mCamera->GetModelViewMatrixSSE());
        auto switcher = boost::make_shared<SurfaceSwitcher>();
        switcher->shader = mShaders[static_cast<std::size_t>(kind)];
        switcher->camera = mCamera;
        // The inputs are assigned again on each frame, before the walk reads them. The material is
        // passed by address, so it has to stay a member that outlives the draw.
        switcher->shader->Inputs().lightList = mLights;
        switcher->shader->Inputs().material = &mMaterial;
        TulSceneRenderer(mCacher, switcher).WalkDisplayListTreeStreamGeometry(false, 4, nullptr);
    }

    // The matrix argument is not used here; the cached meshes are walked with the depth-only
    // switcher.
    void StreamTrianglesForShadowBufferRendering(const gml::Matrix4f*) override {
        TulSceneRenderer(mCacher, boost::make_shared<DepthSwitcher>())
            .StreamTrianglesForShadowBufferRendering();
    }
    const RenderState* ShadowPassRenderState() const override { return mState.get(); }
    void ZeroGLState() override { KivActivateDefaultShader(); }

    // Counts forced renders as well as stale ones and is never reset, so a caller interested in
    // one stretch of frames must take a difference.
    int shadowMapsRendered = 0;

  private:
    void Add(const boost::shared_ptr<fake::Geometry>& g, bool ground) {
        g->groundPlane = ground;
        auto mesh = fake::MakeMesh(g);
        mList->mMeshes[g->UniqueID()] = mesh;
        // These locals only satisfy the parameter list; their values are not read afterwards.
        bool a = false, b = false, c = false, d = false;
        int e = 0;
        mCacher->CacheGeometryNode(mesh, a, b, c, d, e);
        mMeshes.push_back(mesh);
    }
    // The tally describes the one light of the scene. The last varying flags are (false, false)
    // for None, (true, false) for Hard and (true, true) for Soft. The result may be null or
    // invalid, which Ready checks.
    static boost::shared_ptr<KivCgSurfaceShader> MakeShader(Shadows kind) {
        KivShaderSignature signature;
        signature.vertexShaderFile = "main_vertex.glsl";
        signature.fragmentShaderFile = "main_smooth_fragment.glsl";
        signature.lightSignature.tally.CountTheLight(true, false, false, kind != Shadows::None,
                                                     kind == Shadows::Soft, false);
        return KivGenerateSurfaceShader(signature);
    }

    std::unique_ptr<RenderState> mState;
    boost::shared_ptr<TulITransformedMeshDataSourceList> mList =
        boost::make_shared<TulITransformedMeshDataSourceList>();
    boost::shared_ptr<TulGeometryCacher> mCacher = boost::make_shared<TulGeometryCacher>();
    boost::shared_ptr<TulCamera> mCamera = boost::make_shared<TulCamera>();
    std::vector<boost::shared_ptr<TulITransformedMeshDataSource>> mMeshes;
    boost::shared_ptr<KivCachedLightParameters> mLight;
    boost::shared_ptr<KivCachedLightList> mLights = boost::make_shared<KivCachedLightList>();
    std::vector<boost::shared_ptr<KivCgSurfaceShader>> mShaders;
    KivMaterial mMaterial;
    // Declared last and therefore destroyed first, while the camera and light list attached to it
    // are still held by the scene.
    KivGLShadowManager mManager{true};
};

// Writes the frame as a PNG named name into MARVANE_LOOK_DIR, when set, to look at.
void KeepFrame(const std::string& name) {
    // Reads whatever framebuffer is bound, so it belongs directly after a Frame call. Without the
    // variable, or if the file cannot be opened, the benchmark goes on without a picture.
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    std::vector<png_byte> pixels(static_cast<std::size_t>(kViewportPixels) * kViewportPixels * 4);
    glReadPixels(0, 0, kViewportPixels, kViewportPixels, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (file == nullptr) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kViewportPixels, kViewportPixels, 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // glReadPixels returns the bottom row first and PNG stores the top row first, so rows are
    // written from 511 down to 0.
    for (int y = kViewportPixels - 1; y >= 0; --y)
        png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * kViewportPixels * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Returns null after marking the benchmark as skipped, so callers only have to return. The context
// comes first because the Scene constructor already makes GL objects.
Scene* SharedScene(benchmark::State& state) {
    if (!glbench::MakeOffscreenContext()) {
        state.SkipWithError("no offscreen OpenGL context");
        return nullptr;
    }
    // Built on the first call and reused by the later benchmarks. It is never deleted, so no GL
    // objects are released during program exit, when the context may be gone.
    static auto* scene = new Scene();  // lives as long as the context
    if (!scene->Ready()) {
        state.SkipWithError("a surface shader or the shadow objects could not be made");
        return nullptr;
    }
    return scene;
}

void ShadowedWarmFrameOverUnshadowed(benchmark::State& state) {
    Scene* scene = SharedScene(state);
    if (scene == nullptr) return;
    const auto kind = static_cast<Scene::Shadows>(state.range(0));
    scene->Frame(kind);  // the first frame draws the map
    KeepFrame(kind == Scene::Shadows::Hard ? "shadow_frame_hard.png" : "shadow_frame_soft.png");
    // Taken after the first frame, so a map drawn there is not counted as a warm one.
    const int before = scene->shadowMapsRendered;
    double ratio = 0.0;
    // One iteration is a whole comparison of kRounds rounds, so the time in the table is that of
    // the comparison; the result to read is the ratio counter.
    for (auto _ : state)
        ratio = glbench::MedianRatio([&] { scene->Frame(kind); },
                                     [&] { scene->Frame(Scene::Shadows::None); }, kRounds);
    state.counters["ratio"] = ratio;
    state.counters["shadow maps rendered in warm frames"] =
        static_cast<double>(scene->shadowMapsRendered - before);
    state.SetLabel(kind == Scene::Shadows::Hard ? "hard" : "soft");
}
// The arguments are Shadows::Hard and Shadows::Soft; None is left out because it is the
// denominator of the ratio.
BENCHMARK(ShadowedWarmFrameOverUnshadowed)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A frame that draws its shadow map again every time, against the unshadowed frame.
void RerenderedShadowFrameOverUnshadowed(benchmark::State& state) {
    Scene* scene = SharedScene(state);
    if (scene == nullptr) return;
    double ratio = 0.0;
    for (auto _ : state)
        ratio = glbench::MedianRatio([&] { scene->Frame(Scene::Shadows::Hard, true); },
                                     [&] { scene->Frame(Scene::Shadows::None); }, kRounds);
    state.counters["ratio"] = ratio;
}
BENCHMARK(RerenderedShadowFrameOverUnshadowed)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
