/*
 * Defines the typed OnCommand overloads, each passing its command on to the visitor's generic
 * handler. That second call is virtual too, so a subclass's generic override receives the commands
 * whose typed handlers it left alone. The command headers are needed because the cast to the base
 * class does not compile on a merely declared class.
 */
#include "engine/print/KivPrinterCodeTraverser.h"

#include "engine/print/KivPrinterCodeFDMCommands.h"
#include "engine/print/KivPrinterCodeMoveCommands.h"
#include "engine/print/KivPrinterCodeSetupCommands.h"

// Each typed default hands the command to the generic handler.
#define KIV_GENERIC_HANDLER(Command)                                    \
    bool KivPrinterCodeTraverser::OnCommand(Command* command) {         \
        return OnCommand(static_cast<KivPrinterCodeCommand*>(command)); \
    }

// The cast selects the generic overload; without it the call would pick the same typed handler
// again and recurse without end. A handler declared in the traverser class needs its line here.
KIV_GENERIC_HANDLER(KivPrinterCodeSetBuildVolumeCommand)
KIV_GENERIC_HANDLER(KivPrinterCodeMoveCommand)
KIV_GENERIC_HANDLER(KivPrinterCodeMoveSequenceCommand)
KIV_GENERIC_HANDLER(KivPrinterCodeSetMoveCoordinateUnitsCommand)
KIV_GENERIC_HANDLER(KivPrinterCodeAbsRelCoordinatesCommand)
KIV_GENERIC_HANDLER(KivPrinterCodeMoveToOriginCommand)
KIV_GENERIC_HANDLER(KivPrinterCodeSetOriginCommand)
KIV_GENERIC_HANDLER(KivPrinterCodeHomingMoveCommand)
KIV_GENERIC_HANDLER(KivPrinterCodeSetExtrusionPerLengthCommandFDM)
KIV_GENERIC_HANDLER(KivPrinterCodeExtrudeFilamentCommandFDM)
KIV_GENERIC_HANDLER(KivPrinterCodeFilamentRetractionCommandFDM)
KIV_GENERIC_HANDLER(KivPrinterCodeMoveCommandFDM)
KIV_GENERIC_HANDLER(KivPrinterCodeMoveSequenceCommandFDM)
KIV_GENERIC_HANDLER(KivPrinterCodeSetOriginCommandFDM)
KIV_GENERIC_HANDLER(KivPrinterCodeSetExtruderTemperatureCommandFDM)
KIV_GENERIC_HANDLER(KivPrinterCodeWaitForTemperatureCommandFDM)
KIV_GENERIC_HANDLER(KivPrinterCodeCoolingFanSwitchCommandFDM)

#undef KIV_GENERIC_HANDLER
