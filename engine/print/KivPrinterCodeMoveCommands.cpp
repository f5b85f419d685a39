/*
 * Shifts, measures and extends the stored points of tool-path moves. ApplyOffset writes the shift
 * into the stored coordinates and leaves fOffset alone; the position queries then add fOffset on
 * top, so both shifts show in their answers. Lengths read stored data only and change nothing.
 */
#include "engine/print/KivPrinterCodeMoveCommands.h"

#include <cmath>

namespace {

gml::Vector3f Sum(const gml::Vector3f& a, const gml::Vector3f& b) {
    return gml::Vector3f(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}

}  // namespace

void KivPrinterCodeMoveCommand::ApplyOffset(const gml::Vector3f& offset) {
    fTarget = Sum(fTarget, offset);
}

void KivPrinterCodeMoveCommand::ApplyOffset(const gml::Vector2f& offset) {
    fTarget = Sum(fTarget, gml::Vector3f(offset.x(), offset.y(), 0.0f));
}

gml::Vector3f KivPrinterCodeMoveCommand::GetStartPosition() const {
    // Only the target is stored, so a single move gives the same point as its start and its end.
    return Sum(fTarget, fOffset);
}

gml::Vector3f KivPrinterCodeMoveCommand::GetEndPosition() const {
    return Sum(fTarget, fOffset);
}

void KivPrinterCodeMoveSequenceCommand::ApplyOffset(const gml::Vector3f& offset) {
    for (gml::Vector3f& point : fPoints)
        point = Sum(point, offset);
}

void KivPrinterCodeMoveSequenceCommand::ApplyOffset(const gml::Vector2f& offset) {
    ApplyOffset(gml::Vector3f(offset.x(), offset.y(), 0.0f));
}

gml::Vector3f KivPrinterCodeMoveSequenceCommand::GetStartPosition() const {
    return fPoints.empty() ? fOffset : Sum(fPoints.front(), fOffset);
}

gml::Vector3f KivPrinterCodeMoveSequenceCommand::GetEndPosition() const {
    return fPoints.empty() ? fOffset : Sum(fPoints.back(), fOffset);
}

float KivPrinterCodeMoveSequenceCommand::GetMoveLength() const {
    float length = 0.0f;
    // Starting at 1 avoids size() - 1, which would wrap around for an empty list. Points (0,0,0),
    // (3,4,0), (3,4,2) give 5 + 2 = 7.
    for (std::size_t i = 1; i < fPoints.size(); ++i) {
        const float dx = fPoints[i].x() - fPoints[i - 1].x();
        const float dy = fPoints[i].y() - fPoints[i - 1].y();
        const float dz = fPoints[i].z() - fPoints[i - 1].z();
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return length;
}

unsigned long KivPrinterCodeMoveSequenceCommand::InsertPoint(unsigned long position,
                                                             const gml::Vector3f& point) {
    // A position equal to size() passes and appends; the test must precede the iterator
    // arithmetic, which is undefined past the end.
    if (position > fPoints.size()) return kRefused;
    fPoints.insert(fPoints.begin() + static_cast<std::ptrdiff_t>(position), point);
    return position;
}

unsigned long KivPrinterCodeMoveSequenceCommand::AddPoint(const gml::Vector3f& point) {
    fPoints.push_back(point);
    return fPoints.size() - 1;
}

float KivPrinterCodeMoveCommandFDM::GetMoveLength() const {
    // Subtracts in double and narrows afterwards, so a short feed at a large filament position
    // keeps its precision. From 12.5 back to 10.5 gives 2.
    return static_cast<float>(std::fabs(fFilamentEnd - fFilamentStart));
}
