// The tool-path preview and the ray-traced edges through the ray tracer bridge, measured as
// ratios in one run:
// - loading a tool path of 1,000,000 road segments (the primitives and their tree) against
//   one of 100,000, at most 12 times wanted, with a traced pass of each reported apart;
// - a traced pass of 100,000 road segments against one of a mesh of 100,000 triangles over
//   the same pixels, at most 3 times wanted;
// - what a camera move costs with pixel-sized edges, which rebuild the whole translated
//   scene on every move, against a pass 0 that rebuilds nothing.
// Every figure is the median of several rounds, each side timed in turn within a round.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/print/KivPrinterCode.h"
#include "engine/print/KivPrinterCodeMoveCommands.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/KivSurfaceDetailSettings.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

using BridgeSceneKit::HostFrame;
using BridgeSceneKit::HostScene;
using BridgeSceneKit::MeshShape;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr float kWallDepth = -8.0f;  // the floor of the print preview's Z-up scene
constexpr double kMillimetresPerUnit = 10.0;
constexpr float kSheetHalfMM = 20.0f;  // roads and triangles fill [-20, 20] mm squared
constexpr float kSheetHeightMM = 20.0f;

class LoadProbe : public BridgeProbe {
  public:
    using KivRayTracer::LoadToolPath;
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A flat sheet of rows of touching roads at 20 mm above the plate, rows along the
// printer's x: rows × segments road segments over the 40 mm square.
void FillSheet(KivPrinterCode& code, int rows, int segments) {
    for (int r = 0; r < rows; ++r) {
        auto* road = new KivPrinterCodeMoveSequenceCommandFDM(0);
        const float y = -kSheetHalfMM + (2.0f * kSheetHalfMM) * (r + 0.5f) / rows;
        for (int i = 0; i <= segments; ++i)
            road->AddPoint(gml::Vector3f(-kSheetHalfMM + 2.0f * kSheetHalfMM * i / segments, y,
                                         kSheetHeightMM));
        code.AddCommand(road);
    }
    // Roads as wide as the rows are apart: the first extent is half the spacing.
    const auto halfSpacing = static_cast<uint32_t>(1000.0f * kSheetHalfMM / rows);
    code.fPrintSettings.firstExtents[0] = halfSpacing;
    code.fPrintSettings.secondExtents[0] = halfSpacing;
}

// A Z-up scene whose only mesh, the wall at z = -8 facing the camera at the origin, carries
// the tool path, and a frame of a print preview at 10 mm a unit.
struct PrintPreviewScene {
    HostScene scene;
    HostFrame frame{kWidth, kHeight};
    KivPrintSettings settings;
    KivSurfaceDetailSettings detail;
    KivPrinterCode code;

    PrintPreviewScene(int rows, int segments) {
        scene.Scene()->up = kKivZUp;
        KivMesh* wall =
            scene.AddMesh(BridgeSceneKit::Quad(8.0f, 8.0f, kWallDepth), scene.AddMaterial("wall"));
        wall->toolPath = &code;
        settings.buildVolumeWidth = 200.0f;
        settings.buildVolumeDepth = 200.0f;
        settings.buildVolumeHeight = 100.0f;
        std::strcpy(settings.printerName, "gcode bench");
        settings.extruderCount = 1;
        FillSheet(code, rows, segments);
        settings.firstExtents[0] = code.fPrintSettings.firstExtents[0];
        settings.secondExtents[0] = code.fPrintSettings.secondExtents[0];
        scene.Finish();
        frame.state->printUnits.length = kMillimetresPerUnit;
        frame.state->printPreviewSurfaceDetail = &detail;
        frame.state->printerCode = 1;
        frame.printSettings = &settings;
    }
    ~PrintPreviewScene() { scene.Scene()->meshes[0]->toolPath = nullptr; }
};

// The same square as the sheet of roads, as a grid of cells × cells × 2 triangles, in a
// Y-up scene seen the same way.
struct MeshSheetScene {
    HostScene scene;
    HostFrame frame{kWidth, kHeight};

    explicit MeshSheetScene(int cells) {
        MeshShape grid;
        const float half = kSheetHalfMM / kMillimetresPerUnit;
        const float depth = kWallDepth + kSheetHeightMM / kMillimetresPerUnit;
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                grid.positions.push_back(
                    {-half + 2.0f * half * i / cells, -half + 2.0f * half * j / cells, depth});
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                const int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
                grid.triangles.push_back({a, b, d});
                grid.triangles.push_back({a, d, c});
            }
        }
        scene.AddMesh(grid, scene.AddMaterial("sheet"));
        scene.Finish();
    }
};

// Progressive passes after the first: the tracing alone.
double SecondsPerTracedPass(BridgeProbe& bridge, HostFrame& frame, HostScene& scene, int& pass) {
    frame.state->progressivePass = ++pass;
    return Seconds([&] { frame.Pass(bridge, scene); });
}

void ToolPathLoadGrowth() {
    // Square sheets, so that both trees split the same shape: 99,856 and 1,000,000 segments.
    PrintPreviewScene small(316, 316), large(1000, 1000);
    LoadProbe smallBridge, largeBridge;
    small.frame.Pass(smallBridge, small.scene);
    large.frame.Pass(largeBridge, large.scene);
    std::vector<double> smallLoad, largeLoad, smallTrace, largeTrace;
    int smallPass = 0, largePass = 0;
    for (int round = 0; round < 5; ++round) {
        smallLoad.push_back(Seconds([&] { smallBridge.LoadToolPath(); }));
        largeLoad.push_back(Seconds([&] { largeBridge.LoadToolPath(); }));
        smallTrace.push_back(
            SecondsPerTracedPass(smallBridge, small.frame, small.scene, smallPass));
        largeTrace.push_back(
            SecondsPerTracedPass(largeBridge, large.frame, large.scene, largePass));
    }
    const double s = Median(smallLoad), l = Median(largeLoad);
    std::printf(
        "Tool-path load: 99,856 segments %.1f ms, 1,000,000 segments %.1f ms, ratio %.2f "
        "(at most 12 wanted)\n"
        "Tool-path trace, a %d x %d pass: 99,856 segments %.2f ms, 1,000,000 segments %.2f ms\n",
        1e3 * s, 1e3 * l, l / s, kWidth, kHeight, 1e3 * Median(smallTrace),
        1e3 * Median(largeTrace));
}

void RoadsAgainstTriangles() {
    PrintPreviewScene roads(250, 400);
    MeshSheetScene mesh(224);  // 100,352 triangles
    BridgeProbe roadBridge, meshBridge;
    roads.frame.Pass(roadBridge, roads.scene);
    mesh.frame.Pass(meshBridge, mesh.scene);
    std::vector<double> roadPass, meshPass;
    int roadNumber = 0, meshNumber = 0;
    for (int round = 0; round < 7; ++round) {
        roadPass.push_back(SecondsPerTracedPass(roadBridge, roads.frame, roads.scene, roadNumber));
        meshPass.push_back(SecondsPerTracedPass(meshBridge, mesh.frame, mesh.scene, meshNumber));
    }
    const double r = Median(roadPass), m = Median(meshPass);
    int covered = 0;
    for (int i = 3; i < static_cast<int>(roads.frame.Image().size()); i += 4)
        covered += roads.frame.Image()[i] > 0.5f ? 1 : 0;
    std::printf(
        "A traced pass over %d covered pixels: 100,000 road segments %.2f ms, 100,352 "
        "triangles %.2f ms, ratio %.2f (at most 3 wanted)\n",
        covered, 1e3 * r, 1e3 * m, r / m);
}

void CameraMoveWithPixelSizedEdges() {
    MeshSheetScene mesh(224);
    KivRenderSettings& settings = mesh.frame.state->settings;
    settings.edgesOn = 1;
    settings.edgeWidth = 1.0f;
    BridgeProbe bridge;
    mesh.frame.Pass(bridge, mesh.scene);
    std::vector<double> still, moved;
    float x = 0.0f;
    for (int round = 0; round < 5; ++round) {
        still.push_back(Seconds([&] { mesh.frame.Pass(bridge, mesh.scene); }));
        // The host moves its camera a little: the projection of the edges changes.
        x += 0.01f;
        mesh.frame.state->camera.x = x;
        mesh.frame.PlaceCamera({x, 0.0f, 0.0f});
        moved.push_back(Seconds([&] { mesh.frame.Pass(bridge, mesh.scene); }));
    }
    const double s = Median(still), m = Median(moved);
    std::printf(
        "Pixel-sized edges of 100,352 triangles, a pass 0: camera still %.1f ms, camera moved "
        "(whole scene rebuilt) %.1f ms, ratio %.2f\n",
        1e3 * s, 1e3 * m, m / s);
}

}  // namespace

int main() {
    ToolPathLoadGrowth();
    RoadsAgainstTriangles();
    CameraMoveWithPixelSizedEdges();
    return 0;
}
