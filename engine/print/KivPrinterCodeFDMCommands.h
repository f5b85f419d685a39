/*
 * Plain data records for filament printing that inherit their visitor dispatch and deep copy from
 * KivPrinterCodeCommandOf. Each class passes itself as the template's first argument; a new class
 * must do the same, since Duplicate casts to that type and constructs it. The constructors store
 * their arguments without checking ranges.
 */
#pragma once
// The filament-printer commands besides moves and origins: extrusion per length, a plain
// extrusion, retraction, temperatures and the cooling fan. The engine walks past them;
// their fields are the host's and are stored and copied as they are.

#include <cstdint>

#include "engine/print/KivPrinterCodeCommand.h"
#include "engine/print/KivPrinterCodeTraverser.h"  // the handlers that ProcessTraverser calls

// The constructor taking values suppresses the default one, and the fields have no initialisers,
// so both values must be given at construction.
class KivPrinterCodeSetExtrusionPerLengthCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeSetExtrusionPerLengthCommandFDM,
                                     KivPrinterCodeCommand> {
  public:
    KivPrinterCodeSetExtrusionPerLengthCommandFDM(int extruder, double amount)
        : fExtruder(extruder), fAmountPerLength(amount) {}

    int32_t fExtruder;
    double fAmountPerLength;
};

// Like the command above, it cannot be built without its values. The amount is kept in double
// precision, the speed in single.
class KivPrinterCodeExtrudeFilamentCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeExtrudeFilamentCommandFDM,
                                     KivPrinterCodeCommand> {
  public:
    KivPrinterCodeExtrudeFilamentCommandFDM(int extruder, double amount, float speed)
        : fExtruder(extruder), fAmount(amount), fSpeed(speed) {}

    int32_t fExtruder;
    double fAmount;
    float fSpeed;
};

// Both values are required here too, and they are stored in argument order.
class KivPrinterCodeFilamentRetractionCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeFilamentRetractionCommandFDM,
                                     KivPrinterCodeCommand> {
  public:
    KivPrinterCodeFilamentRetractionCommandFDM(int first, int second)
        : fHostValue0(first), fHostValue1(second) {}

    int32_t fHostValue0;
    int32_t fHostValue1;
};

class KivPrinterCodeSetExtruderTemperatureCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeSetExtruderTemperatureCommandFDM,
                                     KivPrinterCodeCommand> {
  public:
    // Declared explicitly because the constructor below would otherwise suppress it; a command
    // built this way holds two zeros.
    KivPrinterCodeSetExtruderTemperatureCommandFDM() = default;
    KivPrinterCodeSetExtruderTemperatureCommandFDM(int first, int second)
        : fHostValue0(first), fHostValue1(second) {}

    int32_t fHostValue0 = 0;
    int32_t fHostValue1 = 0;
};

// No constructor takes the flags: a new command starts with both true, and other settings are
// assigned afterwards.
class KivPrinterCodeWaitForTemperatureCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeWaitForTemperatureCommandFDM,
                                     KivPrinterCodeCommand> {
  public:
    bool fHostFlag0 = true;
    bool fHostFlag1 = true;
};

class KivPrinterCodeCoolingFanSwitchCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeCoolingFanSwitchCommandFDM,
                                     KivPrinterCodeCommand> {
  public:
    // A command built without arguments is switched off with both values zero; the other
    // constructor sets all three fields.
    KivPrinterCodeCoolingFanSwitchCommandFDM() = default;
    KivPrinterCodeCoolingFanSwitchCommandFDM(bool on, int first, int second)
        : fOn(on), fHostValue0(first), fHostValue1(second) {}

    bool fOn = false;
    int32_t fHostValue0 = 0;
    int32_t fHostValue1 = 0;
};
