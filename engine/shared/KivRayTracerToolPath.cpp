// The tool-path preview: in tool-path mode the first pass loads, instead of the meshes,
// every mesh's printer tool path as flattened filament roads standing in the printer's
// build volume on the floor of the scene, coloured by move type (the print settings'
// materials) or by extruder (the bridge's own tool-path shaders).
//
// Road widths come from the print settings' extent tables, in thousandths of a millimetre;
// the collection's line properties flatten the roads along the world's y axis by the ratio
// of the second extent to the first, and the placement scales y by the inverse of that
// ratio, so a road's height to width is the second extent to the first.

#include "engine/shared/KivRayTracerPrimitiveTranslator.h"

#include <algorithm>

#include "base/source/KivErrorCodes.h"
#include "engine/print/KivPrintVolume.h"
#include "engine/print/KivPrinterCode.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/shared/KivPrinterCodeRaytracerTraverser.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/RenderState.h"

namespace {

constexpr const char* kToolPathShaderType = "MarvaneUberShader";
constexpr double kMicrometresPerMillimetre = 1000.0;
constexpr float kMinimumUnitMM = 1e-12f;
constexpr float kUnextrudedGrey = 0.7f;

// The selected entry of the two extent tables, in thousandths of a millimetre; false when
// the selection lies outside the tables.
bool SelectedExtents(const KivPrintSettings& settings, double& first, double& second) {
    const int32_t selection = settings.extentSelection;
    if (selection < 0 || selection >= kKivToolPathExtentEntries) return false;
    first = settings.firstExtents[selection];
    second = settings.secondExtents[selection];
    return true;
}

KivMaterial ToolPathMaterial(float red, float green, float blue) {
    KivMaterial material;
    KivInitializeDefaultMaterial(&material);
    material.diffuse = {red, green, blue};
    return material;
}

}  // namespace

void KivRayTracerPrimitiveTranslator::AddToolPathShaders(
    const KivRayTracerPrimitiveInputs& in, const KivRayTracerPrintPreviewState& print,
    Quor::Ref<Quor::IPrimitiveCollection>& collection) {
    const KivPrintSettings& settings = *print.fPrintSettingsPtr;
    const auto addShader = [&](int entryNumber, const KivMaterial& material) {
        QuorExtraShaderForPrimitives entry;
        entry.fMaterial = material;
        CreateExtraShaderForPrimitives(in, entry, collection, kToolPathShaderType, entryNumber);
        fToolPathShaders.push_back(entry);
    };
    if (print.fTwoTone) {
        addShader(0, ToolPathMaterial(0.0f, 0.0f, 0.0f));
        addShader(1, ToolPathMaterial(1.0f, 1.0f, 1.0f));
    } else if (print.fSeveralExtruders) {
        // The colour table holds kKivMaxExtruders entries; extruders past it get none.
        const int extruders = std::min(settings.extruderCount, kKivMaxExtruders);
        for (int u = 0; u < extruders; ++u) {
            const KivExtruderColor& c = settings.extruderColors[u];
            addShader(u, ToolPathMaterial(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f));
        }
    } else {
        addShader(0, ToolPathMaterial(kUnextrudedGrey, kUnextrudedGrey, kUnextrudedGrey));
    }
}

Quor::Ref<Quor::IPrimitiveCollection> KivRayTracerPrimitiveTranslator::LoadToolPath(
    const KivRayTracerPrimitiveInputs& in, const KivRayTracerPrintPreviewState& print) {
    if (print.fPrintSettingsPtr == nullptr) return {};
    const KivPrintSettings& settings = *print.fPrintSettingsPtr;
    Quor::Ref<Quor::IPrimitiveCollection> collection = in.context.createPrimitiveCollection();
    if (!collection) throw kKivErrOutOfMemory;
    collection->beginCollectionConstruction();
    for (std::size_t i = 0; i < in.materialShaders.size(); ++i)
        collection->addShader(static_cast<int>(i), in.materialShaders[i]);

    fToolPathShaders.clear();
    if (print.fSeveralExtruders && settings.extruderCount < 1) return {};
    AddToolPathShaders(in, print, collection);

    const RenderState* state = in.renderState;
    const KivScene* scene = in.scene;
    const KivBoundingBox fallback = state != nullptr ? state->groundPlaneBox : KivBoundingBox{};
    const KivUnitProperties units = state != nullptr ? state->printUnits : KivUnitProperties{};
    const KivUpDirection up = scene != nullptr ? scene->up : kKivYUp;
    double a = 0.0;
    double b = 0.0;
    SelectedExtents(settings, a, b);  // a selection outside the tables leaves the y scale out
    gml::Matrix4f toWorld;
    KivBoundingBox volume{};
    CalculateMatrixFromPlateCenteredMillimeterGCODEToWorldSpace(
        toWorld, &volume, fallback, scene != nullptr ? &scene->boundingBox : nullptr, up, units,
        gml::Vector4f(settings.buildVolumeWidth, settings.buildVolumeDepth,
                      settings.buildVolumeHeight, 0.0f),
        a, b);
    const float unit = static_cast<float>(units.length);
    if (!(unit >= kMinimumUnitMM)) return {};

    bool drawn = false;
    const std::vector<KivMesh*> noMeshes;
    for (const KivMesh* mesh : scene != nullptr ? scene->meshes : noMeshes) {
        if (mesh == nullptr || mesh->toolPath == nullptr) continue;
        double first = 0.0;
        double second = 0.0;
        // A zero extent would divide by zero in the line properties: that path is left out.
        if (!SelectedExtents(mesh->toolPath->fPrintSettings, first, second) || first <= 0.0 ||
            second <= 0.0)
            continue;
        const double toWorldUnits = kMicrometresPerMillimetre * unit;
        collection->setLineProperties(static_cast<float>(first / toWorldUnits),
                                      static_cast<float>(second / toWorldUnits));
        KivPrinterCodeRaytracerTraverser traverser(collection);
        traverser.InitFromSettings(settings, fToolPathShaders, print.fMoveTypeMask,
                                   static_cast<float>(first / toWorldUnits));
        traverser.SetTransformation(&toWorld, up == kKivYUp);
        mesh->toolPath->TraverseCode(&traverser);
        drawn = true;
    }
    collection->endCollectionConstruction();
    collection->setLightCollection(in.lights);
    return drawn ? collection : Quor::Ref<Quor::IPrimitiveCollection>();
}
