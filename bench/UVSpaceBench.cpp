// Texture-space rendering and reverse projection, in one run on the offscreen context:
//   - ReverseProjection: 100,000 faces painted into a 2048 × 2048 texture by reverse
//     projection, without and with a face-ID list that names every face (ratio of medians);
//   - UVCaches: the face-ID layout of the same mesh, a frame that rebuilds the caches (stamp
//     0) and a warm frame with an unchanged positive stamp, each beside one draw of the
//     cached triangles alone (the warm ratio's target is at most 1.2; rebuilds are counted);
//   - ScratchBlock: the resident memory that the 268,500,992-byte texture scratch block adds
//     when it is allocated: it is never zero-filled, so it stays near zero.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/GLBenchKit.h"
#include "engine/gl/renderer/KivAcceleratedUVRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivReverseProjection.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "softraster/KivSimpleRasterizer.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

// Builds one flat grid mesh and measures texture-space work on it with its own rounds, reporting
// the results as counters. Median repeats a piece of work and Seconds brackets each repeat with
// glFinish, so the registered benchmarks need just one iteration. MakeGrid fixes the face
// numbering that ReverseProjection later recomputes for its face-ID map. The two rendering
// benchmarks must have a GL context before they create their renderers, and skip themselves when
// there is none.
constexpr int kRounds = 9;
constexpr int kColumns = 250, kRows = 200;  // 100,000 triangles
constexpr int kTexture = 2048;
constexpr int kScreen = 512;
constexpr float kViewHalfHeight = 1.1f;  // of the orthographic view

template <typename Work>
double Seconds(Work work) {
    // Drains commands queued earlier, so that they are not charged to this work. The second
    // glFinish makes the time include the GPU's share and not just the submission.
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    work();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Work>
double Median(Work work) {
    std::vector<double> times;
    // One untimed run first, so that one-off costs such as first uploads stay out of the rounds.
    work();
    for (int round = 0; round < kRounds; ++round)
        times.push_back(Seconds(work));
    // With 9 rounds the median is element 4, and nth_element puts it in place without a full sort.
    std::nth_element(times.begin(), times.begin() + kRounds / 2, times.end());
    return times[kRounds / 2];
}

// A grid over [-1, 1]² at z = 0 facing +z, u = (x + 1) / 2, v = (y + 1) / 2.
KivMesh* MakeGrid() {
    // Vertices are shared between cells: 251 × 201 = 50,451 of them for 100,000 triangles.
    const int nv = (kColumns + 1) * (kRows + 1), nf = 2 * kColumns * kRows;
    KivMesh* mesh = KivMesh::CreateAndInitializeMesh("grid", nv, nf, nv, nv, 0, 0);
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kColumns; ++i) {
            const int v = j * (kColumns + 1) + i;
            mesh->uvs[v][0] = float(i) / kColumns;
            mesh->uvs[v][1] = float(j) / kRows;
            mesh->vertices[v][0] = 2.0f * mesh->uvs[v][0] - 1.0f;
            mesh->vertices[v][1] = 2.0f * mesh->uvs[v][1] - 1.0f;
            mesh->normals[v][2] = 1.0f;
        }
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            // a and b are the lower corners of the cell, c and d the upper ones. Both triangles
            // run counterclockwise seen from +z and share the diagonal a-d: the first lies below
            // it, the second above.
            const int a = j * (kColumns + 1) + i, b = a + 1, c = a + kColumns + 1, d = c + 1;
            const int corners[2][3] = {{a, b, d}, {a, d, c}};
            for (int t = 0; t < 2; ++t) {
                // Cell (i, j) owns faces 2 * (j * kColumns + i) and the next one: i = 2, j = 1
                // gives 504 and 505. The face-ID map in ReverseProjection depends on this
                // numbering, so change both together.
                KivFace& face = mesh->faces[2 * (j * kColumns + i) + t];
                face.cornerCount = 3;
                face.flags = KivFaceFlags::Visible;
                face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), true));
                std::copy(corners[t], corners[t] + 3, face.vertexIndices);
            }
        }
    mesh->untransformedBox = {-1, 1, 0, -1, 1, 0, 0, 0, 0};
    mesh->boundingBox = mesh->untransformedBox;
    return mesh;
}

// The constructor body runs after the member initializers, so the mesh already exists when it is
// added. The record keeps the address of the host's list, so a Scene must stay where it was built.
// Members are destroyed in reverse order, the host last.
struct Scene {
    Scene() {
        host.AddMaterial();
        host.AddMesh(host.Root(), mesh.get());
        record.displayList = &host.List();
    }
    DisplayListBuilder host;
    std::unique_ptr<KivMesh> mesh{MakeGrid()};
    RenderRecord record;
};

void ReverseProjection(benchmark::State& state) {
    if (!glbench::MakeOffscreenContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    Scene scene;
    KivScene kivScene;
    auto adapter = boost::make_shared<KivSceneDataSourceAdapterImplementation>();
    adapter->UpdateWithKivDataStructures(&scene.host.List(), &kivScene, 0);
    RenderState& rs = scene.record.state;
    // White paint over the whole view, and after it the face-ID map of the view: the code
    // of the grid triangle under each pixel centre, so that every face paints.
    std::vector<uint8_t> paint(std::size_t(kScreen) * kScreen * 8, 255);
    // The buffer holds two planes of 512 × 512 × 4 bytes: the colour first, then one 32-bit code
    // per pixel. The 255 fill makes the colour opaque white, and the loop below overwrites the
    // whole second plane.
    auto* ids = reinterpret_cast<uint32_t*>(paint.data() + std::size_t(kScreen) * kScreen * 4);
    for (int r = 0; r < kScreen; ++r)
        for (int c = 0; c < kScreen; ++c) {
            const float x = ((c + 0.5f) / kScreen * 2 - 1) * kViewHalfHeight;
            // Row 0 is the top of the view, so y falls as r grows.
            const float y = (1 - (r + 0.5f) / kScreen * 2) * kViewHalfHeight;
            const float gx = (x + 1) / 2 * kColumns, gy = (y + 1) / 2 * kRows;
            // The view reaches 1.1 while the grid ends at 1, so the outer pixels miss the grid.
            // Clamping gives them the face of a border cell instead of an index out of range.
            const int i = std::clamp(int(gx), 0, kColumns - 1),
                      j = std::clamp(int(gy), 0, kRows - 1);
            // Compares the position within the cell with its diagonal. Pixel r = c = 256 gives gx
            // = 125.27 and gy = 99.79, so i = 125 and j = 99. As 0.79 is not below 0.27 the pixel
            // lies in the upper triangle, face 2 * (99 * 250 + 125) + 1 = 49,751.
            const int face = 2 * (j * kColumns + i) + ((gy - j) < (gx - i) ? 0 : 1);
            ids[std::size_t(r) * kScreen + c] = uint32_t(face) | kKivFaceIDMapOpaque;
        }
    rs.paintBuffer.pixels = paint.data();
    rs.paintBuffer.rowBytes = kScreen * 4;
    rs.paintBuffer.imageWidth = rs.paintBuffer.imageHeight = kScreen;
    rs.paintBuffer.tileRect = KivVRect{0, 0, kScreen, kScreen};
    rs.paintBuffer.bitsPerChannel = 8;
    rs.uvTexturePurpose = 0;
    rs.faceIDMaterialFilter = -1;
    std::vector<uint8_t> texture(std::size_t(kTexture) * kTexture * 4);
    RenderDrawBuffer target{};
    target.pixels = texture.data();
    target.rowBytes = kTexture * 4;
    target.imageWidth = target.imageHeight = kTexture;
    target.tileRect = KivVRect{0, 0, kTexture, kTexture};
    target.bitsPerChannel = 8;
    auto camera = boost::make_shared<TulCamera>();
    camera->AdjustBase3DLayerSize(KivVPoint{kScreen, kScreen});
    camera->AdjustTileRect(KivVRect{0, 0, kScreen, kScreen});
    float stereo = 0.0f;
    // The view height, 2.2, must match the extent used for the face-ID map above, or the codes
    // would no longer name the faces seen under the pixels.
    camera->UpdateCamera(adapter->SceneGeometries(), scene.mesh->boundingBox,
                         KivPosition{0, 0, 10, 0, 0, 0}, true, 2 * kViewHalfHeight, 40.0f, stereo,
                         1.0f, false);
    // The grid at z = 0 is 10 units from the camera, well between the two planes.
    camera->SetNearFarPlanes(1.0f, 30.0f);
    KivHardwareSupportFlags flags;
    KivGLRenderer renderer;
    renderer.BindEngineInfo(camera, &rs, &flags);
    renderer.fSceneDataSource = adapter;
    renderer.fReverseProjection.displayList = &scene.host.List();
    KivSimpleRasterizer rasterizer;
    renderer.BindPaintRasterizer(&rasterizer);
    std::vector<uint32_t> every(std::size_t(scene.mesh->faceCount));
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = uint32_t(i);
    auto pass = [&](bool list) {
        // list is captured by value because the outer call has returned by the time the work runs.
        // Everything else is captured by reference and outlives it.
        return [&, list] {
            rs.faceIDs = list ? every.data() : nullptr;
            // A count of -1 with a null pointer stands for no list, as distinct from a list of
            // length zero.
            rs.faceIDCount = list ? int32_t(every.size()) : -1;
            rasterizer.SetTargetDrawBuffer(&target);
            int error = 0;
            renderer.RenderSceneReverseProjection(error);
        };
    };
    for (auto _ : state) {
        const double plain = Median(pass(false));
        const double listed = Median(pass(true));
        state.counters["seconds_without_list"] = plain;
        state.counters["seconds_with_list"] = listed;
        state.counters["with_over_without"] = listed / plain;
        std::size_t painted = 0;
        // Looks at the alpha byte of each texel. The texture starts at zero and is not cleared
        // here between passes, so the share covers what all of them painted together.
        for (std::size_t i = 3; i < texture.size(); i += 4)
            painted += texture[i] > 127;
        state.counters["painted_texel_share"] = double(painted) / double(kTexture * kTexture);
    }
}
BENCHMARK(ReverseProjection)->Iterations(1)->Unit(benchmark::kMillisecond);

void UVCaches(benchmark::State& state) {
    if (!glbench::MakeOffscreenContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    Scene scene;
    RenderState& rs = scene.record.state;
    rs.settings.facesOn = 1;
    rs.settings.faceStyle = KivFaceStyle::FaceIDs;
    rs.uvTexturePurpose = 0;
    std::vector<uint8_t> pixels(std::size_t(kScreen) * kScreen * 4);
    RenderDrawBuffer output{};
    output.pixels = pixels.data();
    output.rowBytes = kScreen * 4;
    output.imageWidth = output.imageHeight = kScreen;
    output.tileRect = KivVRect{0, 0, kScreen, kScreen};
    output.bitsPerChannel = 8;  // drawn into the bound target, as the engine reads it back
    glViewport(0, 0, kScreen, kScreen);
    KivAcceleratedUVRenderer uv(&scene.record);
    uv.SetTargetDrawBuffer(&output);
    gml::Matrix4f projection = gml::Matrix4f::Identity();
    uv.SetUVProjectionMatrix(&projection);
    auto frame = [&] {
        int error = 0;
        uv.AcceleratedRenderUVFaces(error);
    };
    // Draws what the last frame left in the cache, so it has to run after frame().
    auto bareDraw = [&] { uv.UVTriangleCache().DrawTriangles(true); };
    for (auto _ : state) {
        rs.geometryStamp = 0.0;
        const double rebuild = Median(frame);
        rs.geometryStamp = 1.0;
        // Builds the caches under the new stamp before the count is read, so that builds excludes
        // this expected rebuild. The counter below then covers just the ten warm frames: one
        // untimed and nine timed.
        frame();
        const int builds = uv.BuildCount();
        const double warm = Median(frame);
        const double bare = Median(bareDraw);
        state.counters["rebuild_seconds"] = rebuild;
        state.counters["warm_seconds"] = warm;
        state.counters["rebuild_over_bare_draw"] = rebuild / bare;
        state.counters["warm_over_bare_draw"] = warm / bare;
        state.counters["rebuilds_in_warm_frames"] = uv.BuildCount() - builds;
    }
    uv.ReleaseUVRendererGPUResources();
}
BENCHMARK(UVCaches)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident bytes of the process (Linux statm, pages).
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    // The first two fields of statm are the total and the resident size in pages: 1000 resident
    // pages of 4096 bytes make 4,096,000. If the file can't be read both stay 0, and the
    // difference reported is 0 too.
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

void ScratchBlock(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        KivAcceleratedUVRenderer uv(&scene.record);
        // Read after the renderer is constructed, so that its own memory is not counted with the
        // block.
        const double before = ResidentBytes();
        uv.VerifyCustomScratchMemoryForTextureTransfer(kKivUVScratchTextureEdge);
        const double after = ResidentBytes();
        // Reports 0 when there is no block, which tells a failed allocation from one whose pages
        // were simply never touched.
        state.counters["block_bytes"] =
            uv.GetTextureTransferMemory() != nullptr ? double(kKivUVScratchBytes) : 0.0;
        state.counters["resident_bytes_added"] = after - before;
        uv.DestroyCustomScratchMemoryForTextureTransfer();
    }
}
BENCHMARK(ScratchBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
