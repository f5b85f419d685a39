#pragma once
// The generic printer commands besides moves: coordinate units and mode, homing, the
// coordinate origin (with its filament-printer variant), moves to the origin and the build
// volume. The engine walks past them; their fields are the host's and are stored and
// copied as they are.

#include <cstdint>

#include "base/math/GmlVector.h"
#include "engine/print/KivPrinterCodeCommand.h"
#include "engine/print/KivPrinterCodeTraverser.h"  // the handlers that ProcessTraverser calls

class KivPrinterCodeSetMoveCoordinateUnitsCommand
    : public KivPrinterCodeCommandOf<KivPrinterCodeSetMoveCoordinateUnitsCommand,
                                     KivPrinterCodeCommand> {
  public:
    int32_t fUnitCode = 0;
};

class KivPrinterCodeAbsRelCoordinatesCommand
    : public KivPrinterCodeCommandOf<KivPrinterCodeAbsRelCoordinatesCommand,
                                     KivPrinterCodeCommand> {
  public:
    bool fAbsolute = true;
};

class KivPrinterCodeHomingMoveCommand
    : public KivPrinterCodeCommandOf<KivPrinterCodeHomingMoveCommand, KivPrinterCodeCommand> {
  public:
    void SetHomingAxes(bool x, bool y, bool z) {
        fHomeX = x;
        fHomeY = y;
        fHomeZ = z;
    }

    bool fHomeX = false;
    bool fHomeY = false;
    bool fHomeZ = false;
    bool fHostFlag = true;  // stored and copied; nothing reads them
    float fHostValue = 10.0f;
};

class KivPrinterCodeSetOriginCommand
    : public KivPrinterCodeCommandOf<KivPrinterCodeSetOriginCommand, KivPrinterCodeCommand> {
  public:
    KivPrinterCodeSetOriginCommand() = default;

    gml::Vector3f fPosition{0.0f, 0.0f, 0.0f};
    bool fAxisX = false;
    bool fAxisY = false;
    bool fAxisZ = false;
    int32_t fHostValue = 0;
};

class KivPrinterCodeSetOriginCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeSetOriginCommandFDM,
                                     KivPrinterCodeSetOriginCommand> {
  public:
    // Only the filament axis: position 0, axis flags false.
    KivPrinterCodeSetOriginCommandFDM(double filament, int hostValue) : fFilament(filament) {
        fHostValue = hostValue;
    }
    KivPrinterCodeSetOriginCommandFDM(const gml::Vector3f& position, int hostValue, bool x, bool y,
                                      bool z, double filament)
        : fFilament(filament) {
        fPosition = position;
        fHostValue = hostValue;
        fAxisX = x;
        fAxisY = y;
        fAxisZ = z;
    }

    double fFilament = 0.0;
    bool fFilamentSet = true;
};

class KivPrinterCodeMoveToOriginCommand
    : public KivPrinterCodeCommandOf<KivPrinterCodeMoveToOriginCommand, KivPrinterCodeCommand> {
  public:
    KivPrinterCodeMoveToOriginCommand() = default;
    KivPrinterCodeMoveToOriginCommand(bool x, bool y, bool z) : fAxisX(x), fAxisY(y), fAxisZ(z) {}

    bool fAxisX = true;
    bool fAxisY = true;
    bool fAxisZ = true;
};

class KivPrinterCodeSetBuildVolumeCommand
    : public KivPrinterCodeCommandOf<KivPrinterCodeSetBuildVolumeCommand, KivPrinterCodeCommand> {
  public:
    KivPrinterCodeSetBuildVolumeCommand() = default;
    KivPrinterCodeSetBuildVolumeCommand(const gml::Vector4f& volume, int32_t first, int32_t second)
        : fVolume(volume), fHostValue0(first), fHostValue1(second) {}

    gml::Vector4f fVolume{0.0f, 0.0f, 0.0f, 0.0f};  // the host's 16-byte value
    int32_t fHostValue0 = 0;
    int32_t fHostValue1 = 0;
};
