#pragma once
// The rows of the print-unit popup menu, which lives outside the engine: each row names a
// unit with the host's localisation keys for its short and long labels (the text after "="
// is the default label). Rows are numbered from 1, in the popup's order: inches,
// centimetres, millimetres, pixels.

#include "base/math/KivUnits.h"

struct KivPrintUnitItem {
    const char* shortLabelKey;
    const char* longLabelKey;
    KivUnits unit;
};

// The table's address through items and its row count (4) through count. The table is
// constant: the menu reads it.
void UnitPopupContent(const KivPrintUnitItem** items, int& count);
// The first row with that unit, -1 when none has it.
int GetPopupUnitIndex(KivUnits unit);
// The unit of a row; millimetres for an index outside the rows.
KivUnits GetUnitFromPopupUnitIndex(int index);
// The short-label key of a row; the centimetre key for an index outside the rows.
const char* GetUnitShortStringFromPopupUnitIndex(int index);
