#pragma once
// The tool-path preview's visitor: it turns every drawn filament move sequence of a
// printer tool path into an open polyline of rounded cylinders in a primitive collection,
// shaded by the material of its move type or the tool-path shader of its extruder. Moves
// that are not sequences and origins are accepted and draw nothing.
//
// Points are the tool path's plate-centred millimetres; with swapped axes (a world with y
// up) (x, y, z) becomes (x, z, -y) before the transformation to world space. One traverser
// lives for one tool path's walk, on the host's thread; it borrows the shader array and the
// matrix, which must outlive the walk.

#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/KivValueTypes.h"
#include "engine/print/KivPrinterCodeMoveCommands.h"
#include "engine/print/KivPrinterCodeSetupCommands.h"
#include "engine/print/KivPrinterCodeTraverser.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/primitive/QuorIPrimitiveCollection.h"
#include "engine/shared/QuorExtraShaderForPrimitives.h"
#include "state/source/KivPrintSettings.h"

// Bits of the move-type mask: which move types are drawn.
struct KivToolPathMoveTypeBit {
    static constexpr unsigned int OtherTypes = 1;  // coloured by extruder
    static constexpr unsigned int Type1 = 2;
    static constexpr unsigned int Type2 = 4;
    static constexpr unsigned int Type3 = 8;
};

class KivPrinterCodeRaytracerTraverser : public KivPrinterCodeTraverser {
  public:
    explicit KivPrinterCodeRaytracerTraverser(Quor::Ref<Quor::IPrimitiveCollection> collection);

    // Call before SetTransformation, which it resets.
    void InitFromSettings(const KivPrintSettings& settings,
                          const std::vector<QuorExtraShaderForPrimitives>& toolPathShaders,
                          unsigned int mask, float roadRadius);
    void SetTransformation(const gml::Matrix4f* matrix, bool swapAxes);

    using KivPrinterCodeTraverser::OnCommand;
    bool OnCommand(KivPrinterCodeMoveCommand*) override { return true; }
    bool OnCommand(KivPrinterCodeMoveSequenceCommand*) override { return true; }
    bool OnCommand(KivPrinterCodeSetOriginCommand*) override { return true; }
    bool OnCommand(KivPrinterCodeMoveCommandFDM*) override { return true; }
    bool OnCommand(KivPrinterCodeSetOriginCommandFDM* command) override {
        return OnCommand(static_cast<KivPrinterCodeSetOriginCommand*>(command));
    }
    // Draws the sequence; false, drawing nothing, when its extruder has no tool-path shader.
    bool OnCommand(KivPrinterCodeMoveSequenceCommandFDM* command) override;

    void AddBBOX(const KivBoundingBox&) {}
    void AddLine(const gml::Vector4f&, const gml::Vector4f&) {}

  private:
    Quor::Ref<Quor::IPrimitiveCollection> fCollection;
    const gml::Matrix4f* fTransformation = nullptr;
    bool fSwapAxes = false;
    KivPrintSettings fPrintSettings{};
    const std::vector<QuorExtraShaderForPrimitives>* fToolPathShaders = nullptr;
    unsigned int fMoveTypeMask = 0;
    float fRoadRadius = 0.0f;
};
