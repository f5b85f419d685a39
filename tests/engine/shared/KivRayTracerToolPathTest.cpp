// The tool-path preview: the visitor's choice of shader and its polylines, recorded by a
// stand-in collection, and whole ray-traced passes of a small tool path, whose roads land
// where the plate-centred millimetres put them, flattened to the height the extents give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/print/KivPrinterCode.h"
#include "engine/print/KivPrinterCodeMoveCommands.h"
#include "engine/print/KivPrinterCodeSetupCommands.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorRoundedCylinder.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/shared/KivPrinterCodeRaytracerTraverser.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/KivSurfaceDetailSettings.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

// Records the calls that build polylines.
class RecordingCollection final : public Quor::IPrimitiveCollection {
  public:
    struct Polyline {
        int shaderID;
        std::vector<Quor::PrimitivePointSpec> points;
    };
    std::vector<Polyline> polylines;
    int activeShader = 0;

    void setLightCollection(Quor::Ref<Quor::ILightCollection>) override {}
    void setVirtualLightCollection(Quor::Ref<Quor::ILightCollection>) override {}
    void beginCollectionConstruction() override {}
    void endCollectionConstruction() override {}
    void beginCylinderPolyline(bool closed) override {
        EXPECT_FALSE(closed);
        polylines.push_back({activeShader, {}});
    }
    void endCylinderPolyline() override {}
    void addCylinderPoint(const Quor::PrimitivePointSpec& point) override {
        polylines.back().points.push_back(point);
    }
    void addShader(int, Quor::Ref<Quor::IShader>) override {}
    void setActiveShaderId(int id) override { activeShader = id; }
    void setLineProperties(float, float) override {}
    void setSphereProperties(float) override {}
    void addSphere(const Quor::SphereSpec&) override {}
    void beginConePolyline(bool) override {}
    void endConePolyline() override {}
    void addConePolyPoint(const Quor::PrimitivePointSpec&) override {}
};

KivPrinterCodeMoveSequenceCommandFDM* Road(int moveType, int extruder,
                                           std::vector<gml::Vector3f> points) {
    auto* road = new KivPrinterCodeMoveSequenceCommandFDM(extruder);
    road->fMoveType = moveType;
    for (const gml::Vector3f& p : points)
        road->AddPoint(p);
    return road;
}

std::vector<QuorExtraShaderForPrimitives> ShadersWithIDs(std::vector<int> ids) {
    std::vector<QuorExtraShaderForPrimitives> shaders(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        shaders[i].fShaderID = ids[i];
    return shaders;
}

constexpr unsigned kAllMoveTypes = 1 | 2 | 4 | 8;

}  // namespace

TEST(KivPrinterCodeRaytracerTraverser, MoveTypesTakeTheirMaterialsAndOtherTypesTheirExtruder) {
    Quor::Ref<RecordingCollection> collection(new RecordingCollection);
    KivPrintSettings settings;
    settings.moveTypeMaterial[0] = 5;
    settings.moveTypeMaterial[1] = 6;
    settings.moveTypeMaterial[2] = 7;
    const auto shaders = ShadersWithIDs({10, 11});
    KivPrinterCodeRaytracerTraverser traverser(collection);
    traverser.InitFromSettings(settings, shaders, kAllMoveTypes & ~4u, 0.25f);

    KivPrinterCode code;
    const gml::Vector3f a(0, 0, 0), b(1, 0, 0);
    code.AddCommand(Road(1, 0, {a, b}));  // material 5
    code.AddCommand(Road(2, 0, {a, b}));  // its bit is clear: not drawn
    code.AddCommand(Road(3, 0, {a, b}));  // material 7
    code.AddCommand(Road(0, 1, {a, b}));  // extruder 1's shader
    code.AddCommand(Road(9, 0, {a}));     // one point, extruder 0
    code.AddCommand(Road(0, 0, {}));      // an empty polyline
    auto* hidden = Road(1, 0, {a, b});
    hidden->fDrawMode = KivPrinterCodeMoveSequenceCommandFDM::kNotDrawn;
    code.AddCommand(hidden);
    code.AddCommand(new KivPrinterCodeMoveCommandFDM(0));
    code.AddCommand(new KivPrinterCodeSetOriginCommandFDM(0.0, 0));
    code.TraverseCode(&traverser);

    std::vector<int> ids;
    std::vector<std::size_t> sizes;
    for (const auto& polyline : collection->polylines) {
        ids.push_back(polyline.shaderID);
        sizes.push_back(polyline.points.size());
    }
    EXPECT_EQ(ids, (std::vector<int>{5, 7, 11, 10, 10}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 2, 1, 0}));
    const Quor::PrimitivePointSpec& point = collection->polylines[0].points[1];
    EXPECT_EQ(point.radius, 0.25f);
    EXPECT_EQ(point.roundedEnd, 1);
    EXPECT_EQ(point.hasNormal, 0);
    EXPECT_EQ(point.position[0], 1.0f);
    EXPECT_EQ(point.color[3], 0.0f);
}

TEST(KivPrinterCodeRaytracerTraverser, ExtrudersWithoutAShaderAreRefusedAndOthersStillDrawn) {
    Quor::Ref<RecordingCollection> collection(new RecordingCollection);
    const KivPrintSettings settings;
    const auto twoTone = ShadersWithIDs({3, 4});  // three extruders, two tones
    KivPrinterCodeRaytracerTraverser traverser(collection);
    traverser.InitFromSettings(settings, twoTone, kAllMoveTypes, 1.0f);
    const gml::Vector3f a(0, 0, 0), b(1, 0, 0);
    std::unique_ptr<KivPrinterCodeMoveSequenceCommandFDM> third(Road(0, 2, {a, b}));
    std::unique_ptr<KivPrinterCodeMoveSequenceCommandFDM> negative(Road(0, -1, {a, b}));
    std::unique_ptr<KivPrinterCodeMoveSequenceCommandFDM> second(Road(0, 1, {a, b}));
    EXPECT_FALSE(third->ProcessTraverser(&traverser));
    EXPECT_FALSE(negative->ProcessTraverser(&traverser));
    EXPECT_TRUE(second->ProcessTraverser(&traverser));
    ASSERT_EQ(collection->polylines.size(), 1u);
    EXPECT_EQ(collection->polylines[0].shaderID, 4);
}

TEST(KivPrinterCodeRaytracerTraverser, SwappedAxesAndTheTransformationPlaceThePoints) {
    Quor::Ref<RecordingCollection> collection(new RecordingCollection);
    const KivPrintSettings settings;
    const auto shaders = ShadersWithIDs({0});
    gml::Matrix4f shift = gml::Matrix4f::Identity();
    shift(0, 3) = 10.0f;
    KivPrinterCodeRaytracerTraverser traverser(collection);
    traverser.InitFromSettings(settings, shaders, kAllMoveTypes, 1.0f);
    traverser.SetTransformation(&shift, true);
    std::unique_ptr<KivPrinterCodeMoveSequenceCommandFDM> road(
        Road(0, 0, {gml::Vector3f(1, 2, 3)}));
    road->ProcessTraverser(&traverser);
    const float* p = collection->polylines[0].points[0].position;
    EXPECT_EQ(p[0], 11.0f);
    EXPECT_EQ(p[1], 3.0f);
    EXPECT_EQ(p[2], -2.0f);
}

namespace {

using BridgeSceneKit::HostFrame;
using BridgeSceneKit::HostScene;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr float kFieldOfView = 40.0f;
const float kFocal = (kHeight / 2.0f) / std::tan(kFieldOfView / 2.0f * 0.017453292f);
constexpr float kMillimetresPerUnit = 10.0f;
constexpr float kFloor = -8.0f;  // the scene's only mesh, a wall at z = -8, is its floor
// A pixel of the wall that no road covers.
constexpr int kWallX = 30;
constexpr int kWallY = 100;

float ColumnOf(float x, float distance) {
    return kWidth / 2.0f + kFocal * x / distance - 0.5f;
}
float RowOf(float y, float distance) {
    return kHeight / 2.0f - kFocal * y / distance - 0.5f;
}

float Coverage(const HostFrame& frame, int x, int y) {
    if (x < 0 || y < 0 || x >= frame.Width() || y >= frame.Height()) return 0.0f;
    return frame.Pixel(x, y)[3];
}

// The covered extent and its centre across a road: along the columns (vertical) or rows
// from at - 15 to at + 15, within [from, to], averaged. One jittered sample a pixel makes a
// single line vary by a pixel; the roads run well past those lines on either side.
constexpr int kHalfLines = 15;
struct Extent {
    float length = 0.0f;
    float centre = 0.0f;
};
Extent Measure(const HostFrame& frame, bool vertical, int at, int from, int to) {
    Extent e;
    float moment = 0.0f;
    for (int line = at - kHalfLines; line <= at + kHalfLines; ++line) {
        for (int i = from; i <= to; ++i) {
            const float c = vertical ? Coverage(frame, line, i) : Coverage(frame, i, line);
            e.length += c;
            moment += c * static_cast<float>(i);
        }
    }
    if (e.length > 0.0f) e.centre = moment / e.length;
    e.length /= 2.0f * kHalfLines + 1.0f;
    return e;
}

// Where a road's sides show: the pinhole camera's tangents to the road's elliptic
// cross-section, whose centre lies c0 across the view axis at distance d, with half-extents
// across (a) and along (b) the axis. The span in pixels and its centre's pixel coordinate
// from the middle.
struct Silhouette {
    float span;
    float centre;
};
Silhouette RoadSilhouette(float c0, float a, float b, float d) {
    // Lines through the eye at slope t touch the ellipse where A t² + B t + C = 0.
    const double ia = 1.0 / (double(a) * a), ib = 1.0 / (double(b) * b);
    const double A = ia * (1.0 - double(d) * d * ib), B = 2.0 * c0 * ia * d * ib,
                 C = ib * (1.0 - double(c0) * c0 * ia);
    const double root = std::sqrt(B * B - 4.0 * A * C);
    const double t1 = (-B + root) / (2.0 * A), t2 = (-B - root) / (2.0 * A);
    return {static_cast<float>(kFocal * std::fabs(t1 - t2)),
            static_cast<float>(kFocal * 0.5 * (t1 + t2))};
}

// A scene with Z up whose box is the wall at z = -8 facing the camera at the origin, and a
// print preview of a 200 x 200 x 100 mm printer at 10 mm a world unit, with roads of first
// extent 4 mm (8 mm wide) and second extent 2 mm (4 mm high). The tool path hangs on the wall.
struct PrintPreview {
    HostScene scene;
    HostFrame frame{kWidth, kHeight, kFieldOfView};
    KivPrintSettings settings;
    KivSurfaceDetailSettings detail;
    KivPrinterCode code;

    PrintPreview() {
        scene.Scene()->up = kKivZUp;
        KivMesh* wall =
            scene.AddMesh(BridgeSceneKit::Quad(6.0f, 6.0f, kFloor), scene.AddMaterial("wall"));
        scene.AddMaterial("type 2");
        wall->toolPath = &code;
        settings.buildVolumeWidth = 200.0f;
        settings.buildVolumeDepth = 200.0f;
        settings.buildVolumeHeight = 100.0f;
        std::strcpy(settings.printerName, "gcode generic");
        settings.extruderCount = 1;
        settings.moveTypeMaterial[1] = 1;
        settings.extentSelection = 2;
        settings.firstExtents[2] = 4000;
        settings.secondExtents[2] = 2000;
        code.fPrintSettings = settings;
        frame.state->printUnits.length = kMillimetresPerUnit;
        frame.state->printPreviewSurfaceDetail = &detail;
        frame.state->printerCode = 1;
        frame.printSettings = &settings;
    }
    ~PrintPreview() {
        for (KivMesh* mesh : scene.Scene()->meshes)
            mesh->toolPath = nullptr;
    }
    void Finish() {
        scene.Finish();
        // The scene's box from its meshes: the wall alone.
        ASSERT_FLOAT_EQ(scene.Box().zMin, kFloor);
    }
};

}  // namespace

TEST(KivRayTracerToolPath, RoadsStandInTheBuildVolumeAtTheirHeightToWidth) {
    PrintPreview preview;
    // Printer z 20 mm: 2 units above the floor, at distance 6. Road A runs along the
    // printer's x at y = 10 mm, road B along its y at x = 15 mm.
    preview.code.AddCommand(Road(0, 0, {gml::Vector3f(-10, 10, 20), gml::Vector3f(10, 10, 20)}));
    preview.code.AddCommand(Road(0, 0, {gml::Vector3f(15, -15, 20), gml::Vector3f(15, 5, 20)}));
    preview.Finish();
    BridgeProbe bridge;
    ASSERT_TRUE(preview.frame.MeanOfPasses(bridge, preview.scene, 2));
    preview.frame.Keep("tool_path_roads.png");
    EXPECT_TRUE(bridge.fPrintPreview.fToolPathPreview);
    ASSERT_EQ(bridge.fPrimitives.ToolPathShaders().size(), 1u);
    EXPECT_EQ(bridge.fPrimitives.ToolPathShaders()[0].fShaderID,
              static_cast<int>(bridge.fMaterials.fShaders.size()));
    EXPECT_FLOAT_EQ(bridge.fPrimitives.ToolPathShaders()[0].fMaterial.diffuse.red, 0.7f);

    const float distance = -(kFloor + 20.0f / kMillimetresPerUnit);
    // Road A is 0.4 units high (flattened) and 0.8 deep; road B 0.8 wide and deep.
    const Silhouette expectedA = RoadSilhouette(1.0f, 0.2f, 0.4f, distance);
    const Silhouette expectedB = RoadSilhouette(1.5f, 0.4f, 0.4f, distance);
    const int rowA = static_cast<int>(RowOf(1.0f, distance));
    const Extent a = Measure(preview.frame, true, static_cast<int>(ColumnOf(0.0f, distance)),
                             rowA - 12, rowA + 12);
    EXPECT_NEAR(a.length, expectedA.span, 0.75f);
    EXPECT_NEAR(a.centre, kHeight / 2.0f - expectedA.centre - 0.5f, 0.75f);
    const int columnB = static_cast<int>(ColumnOf(1.5f, distance));
    const Extent b = Measure(preview.frame, false, static_cast<int>(RowOf(-0.5f, distance)),
                             columnB - 16, columnB + 16);
    EXPECT_NEAR(b.length, expectedB.span, 0.75f);
    EXPECT_NEAR(b.centre, kWidth / 2.0f + expectedB.centre - 0.5f, 0.75f);
    // Height to width: the second extent to the first.
    EXPECT_NEAR(a.length / b.length, expectedA.span / expectedB.span, 0.04f);
    EXPECT_NEAR(expectedA.span / expectedB.span, 2000.0f / 4000.0f, 0.03f);
    // The wall itself is not drawn in tool-path mode.
    EXPECT_EQ(Coverage(preview.frame, kWallX, kWallY), 0.0f);
}

TEST(KivRayTracerToolPath, OpaqueEnoughMaterialsShowTheirMoveTypes) {
    for (const float transparency : {0.6f, 0.5f, 0.49f}) {
        PrintPreview preview;
        preview.scene.Material(1)->transparency = transparency;
        preview.code.AddCommand(Road(2, 0, {gml::Vector3f(-10, 0, 20), gml::Vector3f(10, 0, 20)}));
        preview.Finish();
        BridgeProbe bridge;
        ASSERT_TRUE(preview.frame.Pass(bridge, preview.scene));
        const bool shown = transparency < 0.5f;
        EXPECT_EQ((bridge.fPrintPreview.fMoveTypeMask & 4u) != 0, shown) << transparency;
        EXPECT_EQ(Coverage(preview.frame, kWidth / 2, kHeight / 2) > 0.5f, shown) << transparency;
    }
}

TEST(KivRayTracerToolPath, SeveralExtrudersColourTheirRoads) {
    PrintPreview preview;
    // Several extruders alone make a print preview; the display list's lights shade it.
    preview.frame.state->printPreviewSurfaceDetail = nullptr;
    preview.settings.extruderCount = 2;
    preview.settings.extruderColors[0] = {255, 0, 0};
    preview.settings.extruderColors[1] = {0, 0, 255};
    preview.code.AddCommand(Road(0, 0, {gml::Vector3f(-10, 10, 20), gml::Vector3f(10, 10, 20)}));
    preview.code.AddCommand(Road(0, 1, {gml::Vector3f(-10, -10, 20), gml::Vector3f(10, -10, 20)}));
    preview.Finish();
    BridgeProbe bridge;
    ASSERT_TRUE(preview.frame.Pass(bridge, preview.scene));
    ASSERT_EQ(bridge.fPrimitives.ToolPathShaders().size(), 2u);
    const float distance = 6.0f;
    const float* top = preview.frame.Pixel(kWidth / 2, static_cast<int>(RowOf(1.0f, distance)));
    const float* bottom = preview.frame.Pixel(kWidth / 2, static_cast<int>(RowOf(-1.0f, distance)));
    EXPECT_GT(top[0], 2.0f * top[2]);
    EXPECT_GT(bottom[2], 2.0f * bottom[0]);
}

TEST(KivRayTracerToolPath, AnExtruderCountBeyondTheColourTableGetsATableOfShaders) {
    PrintPreview preview;
    preview.settings.extruderCount = 1000;
    preview.code.AddCommand(Road(0, 20, {gml::Vector3f(-10, 0, 20), gml::Vector3f(10, 0, 20)}));
    preview.code.AddCommand(Road(0, 3, {gml::Vector3f(-10, 5, 20), gml::Vector3f(10, 5, 20)}));
    preview.Finish();
    BridgeProbe bridge;
    ASSERT_TRUE(preview.frame.Pass(bridge, preview.scene));
    EXPECT_EQ(bridge.fPrimitives.ToolPathShaders().size(),
              static_cast<std::size_t>(kKivMaxExtruders));
    // Extruder 20 has no colour and is left out; extruder 3 is drawn.
    EXPECT_EQ(Coverage(preview.frame, kWidth / 2, static_cast<int>(RowOf(0.0f, 6.0f))), 0.0f);
    EXPECT_GT(Coverage(preview.frame, kWidth / 2, static_cast<int>(RowOf(0.5f, 6.0f))), 0.5f);
}

TEST(KivRayTracerToolPath, LeavingThePrintPreviewBringsTheMeshesBack) {
    PrintPreview preview;
    preview.code.AddCommand(Road(0, 0, {gml::Vector3f(-10, 0, 20), gml::Vector3f(10, 0, 20)}));
    preview.Finish();
    BridgeProbe bridge;
    ASSERT_TRUE(preview.frame.Pass(bridge, preview.scene));
    EXPECT_EQ(Coverage(preview.frame, kWallX, kWallY), 0.0f);

    preview.frame.state->printPreviewSurfaceDetail = nullptr;
    preview.frame.printSettings = nullptr;
    ASSERT_TRUE(preview.frame.Pass(bridge, preview.scene));
    EXPECT_FALSE(bridge.fPrintPreview.fToolPathPreview);
    EXPECT_EQ(Coverage(preview.frame, kWallX, kWallY), 1.0f);  // the wall
}

TEST(KivRayTracerToolPath, BadExtentsAndSelectionsLeaveThatToolPathOut) {
    struct Case {
        int32_t selection;
        uint32_t first, second;
    };
    for (const Case c :
         {Case{2, 0, 2000}, Case{2, 4000, 0}, Case{16, 4000, 2000}, Case{-1, 4000, 2000}}) {
        PrintPreview preview;
        preview.code.AddCommand(Road(0, 0, {gml::Vector3f(-10, 0, 20), gml::Vector3f(10, 0, 20)}));
        preview.code.fPrintSettings.extentSelection = c.selection;
        if (c.selection >= 0 && c.selection < kKivToolPathExtentEntries) {
            preview.code.fPrintSettings.firstExtents[c.selection] = c.first;
            preview.code.fPrintSettings.secondExtents[c.selection] = c.second;
        }
        preview.settings.extentSelection = c.selection;  // also the placement's, unchecked
        preview.Finish();
        BridgeProbe bridge;
        ASSERT_TRUE(preview.frame.Pass(bridge, preview.scene));
        EXPECT_TRUE(bridge.fPrintPreview.fToolPathPreview);
        for (const float v : preview.frame.Image())
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(Coverage(preview.frame, kWidth / 2, kHeight / 2), 0.0f) << c.selection;
    }
}
