#pragma once
// The moves of a tool path: a single move to a target (KivPrinterCodeMoveCommand) and a
// polyline move through ordered points (KivPrinterCodeMoveSequenceCommand), each with its
// filament-printer variant. Every move carries an offset that the position queries add to
// the stored coordinates, a speed profile and the extruder (tool) that prints it.
//
// Coordinates are the tool path's own (the preview reads them as plate-centred
// millimetres, z up from the plate); lengths are in the same units, speeds in units per
// minute.

#include <cstdint>
#include <vector>

#include "base/math/GmlVector.h"
#include "engine/print/KivPrinterCodeCommand.h"
#include "engine/print/KivPrinterCodeMoveSequenceSpeedData.h"
#include "engine/print/KivPrinterCodeTraverser.h"  // the handlers that ProcessTraverser calls

class KivPrinterCodeMoveCommandBase : public KivPrinterCodeCommand {
  public:
    explicit KivPrinterCodeMoveCommandBase(int extruder) : fExtruder(extruder) {}
    KivPrinterCodeMoveCommandBase(float speed, int extruder)
        : fSpeedData(speed), fExtruder(extruder) {}

    virtual void ApplyOffset(const gml::Vector3f& offset) = 0;
    virtual void ApplyOffset(const gml::Vector2f& offset) = 0;
    virtual float GetSpeed() const { return fSpeedData.fSpeed; }
    virtual bool IsFDMCommand() const { return false; }
    virtual bool IsMoveSequence() const { return false; }
    virtual gml::Vector3f GetStartPosition() const = 0;
    virtual gml::Vector3f GetEndPosition() const = 0;
    virtual float GetMoveLength() const { return 0.0f; }
    virtual void ScaleSpeed(float factor) { fSpeedData.ScaleSpeed(factor); }

    gml::Vector3f fOffset{0.0f, 0.0f, 0.0f};
    KivPrinterCodeMoveSequenceSpeedData fSpeedData;
    int32_t fExtruder;
};

class KivPrinterCodeMoveCommand
    : public KivPrinterCodeCommandOf<KivPrinterCodeMoveCommand, KivPrinterCodeMoveCommandBase> {
  public:
    explicit KivPrinterCodeMoveCommand(int extruder) : KivPrinterCodeCommandOf(extruder) {}

    void ApplyOffset(const gml::Vector3f& offset) override;
    void ApplyOffset(const gml::Vector2f& offset) override;
    gml::Vector3f GetStartPosition() const override;
    gml::Vector3f GetEndPosition() const override;

    gml::Vector3f fTarget{0.0f, 0.0f, 0.0f};
    bool fAxisX = true;
    bool fAxisY = true;
    bool fAxisZ = true;
};

class KivPrinterCodeMoveSequenceCommand
    : public KivPrinterCodeCommandOf<KivPrinterCodeMoveSequenceCommand,
                                     KivPrinterCodeMoveCommandBase> {
  public:
    // The answer of InsertPoint for a place past the end, where nothing is inserted.
    static constexpr unsigned long kRefused = ~0ul;

    explicit KivPrinterCodeMoveSequenceCommand(int extruder) : KivPrinterCodeCommandOf(extruder) {}

    void ApplyOffset(const gml::Vector3f& offset) override;
    void ApplyOffset(const gml::Vector2f& offset) override;
    bool IsMoveSequence() const override { return true; }
    // The first and last point plus the offset; the offset alone for a sequence without
    // points.
    gml::Vector3f GetStartPosition() const override;
    gml::Vector3f GetEndPosition() const override;
    // The polyline's length, summed in float in point order; 0 below two points. The
    // offset does not enter.
    float GetMoveLength() const override;

    // Inserts before position and returns it; a position past the end inserts nothing and
    // answers kRefused.
    unsigned long InsertPoint(unsigned long position, const gml::Vector3f& point);
    // Appends and returns the new point's index.
    unsigned long AddPoint(const gml::Vector3f& point);
    // Removes the points (capacity kept); the speed profile stays.
    void ClearAll() { fPoints.clear(); }

    std::vector<gml::Vector3f> fPoints;
};

class KivPrinterCodeMoveCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeMoveCommandFDM, KivPrinterCodeMoveCommand> {
  public:
    explicit KivPrinterCodeMoveCommandFDM(int extruder) : KivPrinterCodeCommandOf(extruder) {}

    bool IsFDMCommand() const override { return true; }
    // The filament fed over the move: |end - start| of the extrusion axis.
    float GetMoveLength() const override;

    double fFilamentStart = 0.0;
    double fFilamentEnd = 0.0;
    int32_t fHostValue0 = 0;  // stored and copied; nothing reads them
    int32_t fHostValue1 = 0;
};

class KivPrinterCodeMoveSequenceCommandFDM
    : public KivPrinterCodeCommandOf<KivPrinterCodeMoveSequenceCommandFDM,
                                     KivPrinterCodeMoveSequenceCommand> {
  public:
    // The value of fDrawMode that keeps a sequence out of the preview.
    static constexpr int32_t kNotDrawn = 2;

    explicit KivPrinterCodeMoveSequenceCommandFDM(int extruder)
        : KivPrinterCodeCommandOf(extruder) {}

    bool IsFDMCommand() const override { return true; }

    int32_t fMoveType = 0;  // 1, 2 and 3 take the print settings' materials, others the extruder's
    int32_t fDrawMode = 0;
};
