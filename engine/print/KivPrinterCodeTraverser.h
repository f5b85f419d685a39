#pragma once
// The visitor of a tool path. KivPrinterCode::TraverseCode calls BeginTraverse, hands the
// visitor to each command (which calls the OnCommand overload of its own class), then
// EndTraverse. Every typed handler defaults to the generic OnCommand(KivPrinterCodeCommand*),
// which answers false, so a visitor that overrides nothing rejects every command and one
// that overrides only the generic handler receives them all. A filament-printer command
// reaches only its own handler; a visitor that treats it like its generic parent forwards
// from that handler. Subclasses that override some overloads bring the others back with
// `using KivPrinterCodeTraverser::OnCommand;`.
//
// Answers are the visitor's own; the walk itself ignores them.

#include "engine/print/KivPrinterCodeCommand.h"

class KivPrinterCodeSetBuildVolumeCommand;
class KivPrinterCodeMoveCommand;
class KivPrinterCodeMoveSequenceCommand;
class KivPrinterCodeSetMoveCoordinateUnitsCommand;
class KivPrinterCodeAbsRelCoordinatesCommand;
class KivPrinterCodeMoveToOriginCommand;
class KivPrinterCodeSetOriginCommand;
class KivPrinterCodeHomingMoveCommand;
class KivPrinterCodeSetExtrusionPerLengthCommandFDM;
class KivPrinterCodeExtrudeFilamentCommandFDM;
class KivPrinterCodeFilamentRetractionCommandFDM;
class KivPrinterCodeMoveCommandFDM;
class KivPrinterCodeMoveSequenceCommandFDM;
class KivPrinterCodeSetOriginCommandFDM;
class KivPrinterCodeSetExtruderTemperatureCommandFDM;
class KivPrinterCodeWaitForTemperatureCommandFDM;
class KivPrinterCodeCoolingFanSwitchCommandFDM;

class KivPrinterCodeTraverser {
  public:
    virtual ~KivPrinterCodeTraverser() = default;

    virtual bool Init() { return true; }  // for the visitor's owner; the walk never calls it
    virtual bool BeginTraverse() { return true; }
    virtual bool EndTraverse() { return true; }

    virtual bool OnCommand(KivPrinterCodeCommand*) { return false; }
    virtual bool OnCommand(KivPrinterCodeSetBuildVolumeCommand* command);
    virtual bool OnCommand(KivPrinterCodeMoveCommand* command);
    virtual bool OnCommand(KivPrinterCodeMoveSequenceCommand* command);
    virtual bool OnCommand(KivPrinterCodeSetMoveCoordinateUnitsCommand* command);
    virtual bool OnCommand(KivPrinterCodeAbsRelCoordinatesCommand* command);
    virtual bool OnCommand(KivPrinterCodeMoveToOriginCommand* command);
    virtual bool OnCommand(KivPrinterCodeSetOriginCommand* command);
    virtual bool OnCommand(KivPrinterCodeHomingMoveCommand* command);
    virtual bool OnCommand(KivPrinterCodeSetExtrusionPerLengthCommandFDM* command);
    virtual bool OnCommand(KivPrinterCodeExtrudeFilamentCommandFDM* command);
    virtual bool OnCommand(KivPrinterCodeFilamentRetractionCommandFDM* command);
    virtual bool OnCommand(KivPrinterCodeMoveCommandFDM* command);
    virtual bool OnCommand(KivPrinterCodeMoveSequenceCommandFDM* command);
    virtual bool OnCommand(KivPrinterCodeSetOriginCommandFDM* command);
    virtual bool OnCommand(KivPrinterCodeSetExtruderTemperatureCommandFDM* command);
    virtual bool OnCommand(KivPrinterCodeWaitForTemperatureCommandFDM* command);
    virtual bool OnCommand(KivPrinterCodeCoolingFanSwitchCommandFDM* command);
};

template <class Derived, class Base>
bool KivPrinterCodeCommandOf<Derived, Base>::ProcessTraverser(KivPrinterCodeTraverser* traverser) {
    return traverser->OnCommand(static_cast<Derived*>(this));
}
