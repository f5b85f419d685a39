/*
 * Turns each drawn FDM move sequence into one cylinder polyline. The move type is first tested
 * against the mask and then picks a shader id, after which the points are swapped, transformed and
 * added to the collection. The print settings are kept as a copy, the shader array and the matrix
 * only as pointers.
 */
#include "engine/shared/KivPrinterCodeRaytracerTraverser.h"

#include <utility>

namespace {

constexpr int kFirstMaterialMoveType = 1;
constexpr int kLastMaterialMoveType = 3;
constexpr unsigned int kMaterialMoveTypeBits[] = {
    KivToolPathMoveTypeBit::Type1, KivToolPathMoveTypeBit::Type2, KivToolPathMoveTypeBit::Type3};

}  // namespace

KivPrinterCodeRaytracerTraverser::KivPrinterCodeRaytracerTraverser(
    Quor::Ref<Quor::IPrimitiveCollection> collection)
    : fCollection(std::move(collection)) {}

void KivPrinterCodeRaytracerTraverser::InitFromSettings(
    const KivPrintSettings& settings,
    const std::vector<QuorExtraShaderForPrimitives>& toolPathShaders, unsigned int mask,
    float roadRadius) {
    fPrintSettings = settings;
    fToolPathShaders = &toolPathShaders;
    fMoveTypeMask = mask;
    fRoadRadius = roadRadius;
    fTransformation = nullptr;
    fSwapAxes = false;
}

void KivPrinterCodeRaytracerTraverser::SetTransformation(const gml::Matrix4f* matrix,
                                                         bool swapAxes) {
    fTransformation = matrix;
    fSwapAxes = swapAxes;
}

bool KivPrinterCodeRaytracerTraverser::OnCommand(KivPrinterCodeMoveSequenceCommandFDM* command) {
    if (command->fDrawMode == KivPrinterCodeMoveSequenceCommandFDM::kNotDrawn) return true;
    const int type = command->fMoveType;
    int shaderID = 0;
    if (type >= kFirstMaterialMoveType && type <= kLastMaterialMoveType) {
        // Type 2 gives index 1, so it is drawn only when mask bit 4 is set and takes
        // moveTypeMaterial[1]. A masked-out type still returns true, as an accepted command.
        if ((fMoveTypeMask & kMaterialMoveTypeBits[type - kFirstMaterialMoveType]) == 0)
            return true;
        shaderID = fPrintSettings.moveTypeMaterial[type - kFirstMaterialMoveType];
    } else {
        if ((fMoveTypeMask & KivToolPathMoveTypeBit::OtherTypes) == 0) return true;
        if (fToolPathShaders != nullptr) {
            const int extruder = command->fExtruder;
            // The sign is tested before the cast, which would turn -1 into a huge index. With two
            // shaders, extruder 2 is already out of range.
            if (extruder < 0 || static_cast<std::size_t>(extruder) >= fToolPathShaders->size())
                return false;
            shaderID = (*fToolPathShaders)[static_cast<std::size_t>(extruder)].fShaderID;
        }
    }
    // A negative id leaves the collection's active shader as it was.
    if (shaderID >= 0) fCollection->setActiveShaderId(shaderID);

    fCollection->beginCylinderPolyline(false);
    for (const gml::Vector3f& p : command->fPoints) {
        // The swap is a quarter turn about x, so handedness is kept: (1, 2, 3) becomes (1, 3, -2).
        gml::Vector4f v =
            fSwapAxes ? gml::Point(p.x(), p.z(), -p.y()) : gml::Point(p.x(), p.y(), p.z());
        if (fTransformation != nullptr) v = *fTransformation * v;
        Quor::PrimitivePointSpec point{};
        // The fourth component is dropped without a divide, so the matrix has to be affine.
        point.position[0] = v[0];
        point.position[1] = v[1];
        point.position[2] = v[2];
        point.radius = fRoadRadius;
        point.roundedEnd = 1;
        fCollection->addCylinderPoint(point);
    }
    fCollection->endCylinderPolyline();
    return true;
}
