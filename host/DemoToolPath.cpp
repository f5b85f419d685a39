/*
 * Generates a vase as printer commands and supplies the scene, settings and camera to preview it.
 * The constructor fills the print settings and then builds the whole path, in millimetres with z
 * as height, before any scene exists. AddToScene must run next, since it records the bed mesh's
 * index that AttachTo needs; AttachTo then gives the path away. The settings stay with the object,
 * and Preview lends them out.
 */
#include "host/DemoToolPath.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/print/KivPrinterCode.h"
#include "engine/print/KivPrinterCodeMoveCommands.h"
#include "engine/print/KivPrinterCodeSetupCommands.h"
#include "host/DemoScene.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivPrintSettings.h"

namespace marvane_host {

namespace {

constexpr double kMillimetresPerUnit = 10.0;
constexpr float kBedHalfSizeMM = 100.0f;
constexpr float kPrinterHeightMM = 180.0f;
constexpr const char* kPrinterName = "gcode demo printer";

// A coarse road, 1.2 mm wide and 0.8 mm high, so that the layers show: the first extent is
// half the width, the second half the height, in thousandths of a millimetre.
constexpr uint32_t kHalfRoadWidthUM = 600;
constexpr uint32_t kHalfLayerHeightUM = 400;
constexpr float kLayerMM = 2.0f * kHalfLayerHeightUM / 1000.0f;
constexpr float kRoadMM = 2.0f * kHalfRoadWidthUM / 1000.0f;

constexpr int kWallExtruder = 0;
constexpr int kBaseExtruder = 1;
constexpr int kExtrusionMove = 0;  // coloured by extruder
constexpr int kTravelMove = 1;     // the print settings' first move-type material

constexpr int kBaseLayers = 3;
constexpr float kVaseHeightMM = 52.0f;
constexpr int kPointsPerTurn = 120;
constexpr float kPi = 3.14159265f;
constexpr float kPrintSpeed = 1800.0f;   // mm a minute
constexpr float kTravelSpeed = 6000.0f;  // mm a minute

// The wall's radius at height z: a belly low down and a flared lip.
float VaseRadiusMM(float z) {
    const float t = z / kVaseHeightMM;
    return 16.0f + 7.0f * std::sin(kPi * (1.25f * t + 0.1f)) + 12.0f * t * t * t;
}

gml::Vector3f OnCircle(float radius, float angle, float z) {
    return gml::Vector3f(radius * std::cos(angle), radius * std::sin(angle), z);
}

// Returns a sequence without points. Callers add the points and then pass it to AddCommand;
// nothing here deletes it.
KivPrinterCodeMoveSequenceCommandFDM* Sequence(int moveType, int extruder, float speed) {
    auto* sequence = new KivPrinterCodeMoveSequenceCommandFDM(extruder);
    sequence->fMoveType = moveType;
    sequence->fSpeedData.fSpeed = speed;
    return sequence;
}

// Starting at the previous move's end keeps the path connected. Travels name the wall's extruder
// even between rings of the base.
void AddTravel(KivPrinterCode& code, const gml::Vector3f& from, const gml::Vector3f& to) {
    KivPrinterCodeMoveSequenceCommandFDM* travel =
        Sequence(kTravelMove, kWallExtruder, kTravelSpeed);
    travel->AddPoint(from);
    travel->AddPoint(to);
    code.AddCommand(travel);
}

}  // namespace

DemoToolPath::DemoToolPath()
    : mSettings(std::make_unique<KivPrintSettings>()), mCode(std::make_unique<KivPrinterCode>()) {
    KivPrintSettings& s = *mSettings;
    s.buildVolumeWidth = 2.0f * kBedHalfSizeMM;
    s.buildVolumeDepth = 2.0f * kBedHalfSizeMM;
    s.buildVolumeHeight = kPrinterHeightMM;
    std::strncpy(s.printerName, kPrinterName, sizeof s.printerName - 1);
    s.extruderCount = 2;
    s.extruderColors[kWallExtruder] = {232, 112, 38};
    s.extruderColors[kBaseExtruder] = {46, 110, 196};
    s.extentSelection = 0;
    s.firstExtents[0] = kHalfRoadWidthUM;
    s.secondExtents[0] = kHalfLayerHeightUM;
    // Must come last, because BuildVase copies the settings into the path.
    BuildVase();
}

// Defined here, where both held types are complete; the header only declares them, and unique_ptr
// needs the full type to delete.
DemoToolPath::~DemoToolPath() = default;

bool DemoToolPath::AddToScene(HostScene& scene, std::string& error) {
    HostMaterialData bed;
    bed.name = "Print Bed";
    bed.diffuse = {0.3f, 0.3f, 0.32f};
    HostMaterialData travel;
    travel.name = "Travel Moves";
    travel.diffuse = {0.85f, 0.85f, 0.8f};
    const int32_t bedMaterial = scene.AddMaterial(bed);
    mTravelMaterial = scene.AddMaterial(travel);
    if (bedMaterial < 0 || mTravelMaterial < 0) {
        error = "out of memory for the print preview's materials";
        return false;
    }
    // The count before adding is the index the bed is about to get.
    mBedMesh = scene.MeshCount();
    // The settings are in millimetres but the scene in world units: 100 mm / 10 = 10 units.
    const float half = kBedHalfSizeMM / static_cast<float>(kMillimetresPerUnit);
    if (!scene.AddMesh(GroundMesh("Print Bed", half, 0.0f, bedMaterial))) {
        error = "out of memory for the print bed";
        return false;
    }
    // All three move types share one material. This changes mSettings after the path took its
    // copy, so the preview must use the settings from Preview.
    for (int type = 0; type < 3; ++type)
        mSettings->moveTypeMaterial[type] = mTravelMaterial;

    HostLightData key;
    key.name = "Key Light";
    key.kind = KivLightKind::Point;
    key.position = {-6.0f, 14.0f, 9.0f};
    key.color = {1.0f, 0.97f, 0.92f};
    key.intensity = 1.1f;
    key.shadowSoftness = 4.0f;
    scene.AddLight(key);
    HostLightData fill;
    fill.name = "Fill Light";
    fill.kind = KivLightKind::Infinite;
    fill.position = {8.0f, 5.0f, -3.0f};
    fill.color = {0.6f, 0.66f, 0.78f};
    fill.intensity = 0.45f;
    scene.AddLight(fill);
    return true;
}

bool DemoToolPath::AttachTo(HostScene& scene) {
    // Fails before AddToScene has recorded a bed, and again once the path has been given away.
    if (mCode == nullptr || mBedMesh < 0) return false;
    return scene.AttachToolPath(mBedMesh, std::move(mCode));
}

// RenderFrame copies the settings for each frame, so a later change to them shows in the next one.
PrintPreview DemoToolPath::Preview() const {
    return PrintPreview{mSettings.get(), kMillimetresPerUnit};
}

// Aims near the middle of the vase, which is about 5.2 units tall, looking down at roughly 56
// degrees so that the inside shows.
HostCamera DemoToolPath::Camera() {
    HostCamera camera;
    camera.eye = {0.0f, 19.0f, 11.0f};
    camera.target = {0.0f, 2.4f, 0.0f};
    camera.fieldOfView = 30.0f;
    return camera;
}

void DemoToolPath::BuildVase() {
    KivPrinterCode& code = *mCode;
    code.fPrintSettings = *mSettings;
    code.AddCommand(new KivPrinterCodeHomingMoveCommand);
    code.AddCommand(new KivPrinterCodeAbsRelCoordinatesCommand);

    // The base: rings from the wall's foot inwards, a travel move between rings.
    const float foot = VaseRadiusMM(0.0f);
    gml::Vector3f last(0.0f, 0.0f, 0.0f);
    bool first = true;
    for (int layer = 0; layer < kBaseLayers; ++layer) {
        // Points lie on the middle of a road, half a layer up: 0.4, 1.2 and 2.0 mm for the three
        // base layers.
        const float z = kLayerMM * (static_cast<float>(layer) + 0.5f);
        // Steps of one road width lay the rings side by side. From 18.16 mm that gives 15 rings a
        // layer, the innermost at about 1.36 mm.
        for (float radius = foot; radius > kRoadMM; radius -= kRoadMM) {
            // Each layer starts 0.7 radians further round, so the ring seams do not stack up.
            const float start = 0.7f * static_cast<float>(layer);
            if (!first) AddTravel(code, last, OnCircle(radius, start, z));
            first = false;
            KivPrinterCodeMoveSequenceCommandFDM* ring =
                Sequence(kExtrusionMove, kBaseExtruder, kPrintSpeed);
            // Fewer points on smaller rings keep the spacing even, but at least 12 keep them
            // round: the innermost would get only 9.
            const int points = std::max(12, static_cast<int>(kPointsPerTurn * radius / foot));
            for (int i = 0; i <= points; ++i)
                ring->AddPoint(OnCircle(radius, start + 2.0f * kPi * i / points, z));
            // Read before the ring is handed over; the next travel starts here.
            last = ring->GetEndPosition();
            code.AddCommand(ring);
        }
    }

    // The wall: one spiral, a layer higher every turn.
    const float bottom = kLayerMM * (static_cast<float>(kBaseLayers) + 0.5f);
    // Only whole turns: (52 - 2.8) / 0.8 = 61.5 becomes 61, so the spiral ends at angle 0 and z =
    // 51.6 mm.
    const int turns = static_cast<int>((kVaseHeightMM - bottom) / kLayerMM);
    AddTravel(code, last, OnCircle(VaseRadiusMM(bottom), 0.0f, bottom));
    KivPrinterCodeMoveSequenceCommandFDM* wall =
        Sequence(kExtrusionMove, kWallExtruder, kPrintSpeed);
    for (int i = 0; i <= turns * kPointsPerTurn; ++i) {
        const float turn = static_cast<float>(i) / kPointsPerTurn;
        const float z = bottom + kLayerMM * turn;
        wall->AddPoint(OnCircle(VaseRadiusMM(z), 2.0f * kPi * turn, z));
    }
    // The length is final only after the last point, so the slower speed, 900 mm a minute, is set
    // after the loop.
    wall->fSpeedData.AddSpeedPoint(wall->GetMoveLength(), kPrintSpeed / 2.0f);
    // Lift off the lip and park the head beside the vase.
    const gml::Vector3f end = wall->GetEndPosition();
    code.AddCommand(wall);
    // Rising 6 mm straight up before moving sideways keeps the head from dragging across the lip.
    const gml::Vector3f lifted(end.x(), end.y(), end.z() + 6.0f);
    AddTravel(code, end, lifted);
    AddTravel(code, lifted, gml::Vector3f(end.x() + 22.0f, end.y() - 14.0f, lifted.z()));
    code.AddCommand(new KivPrinterCodeMoveToOriginCommand(true, true, false));
}

}  // namespace marvane_host
