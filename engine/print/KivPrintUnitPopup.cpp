/*
 * Maps between popup rows and units through one constant table. Rows count from 1 and table
 * entries from 0, so each access subtracts one, and IsRow guards the lookups that take an index
 * from outside.
 */
#include "engine/print/KivPrintUnitPopup.h"

namespace {

// The order of entries is the row numbering, so moving one changes the index that stands for its
// unit; the row count follows the table's size by itself.
constexpr KivPrintUnitItem kPrintUnitItems[] = {
    {"@@@/KivPrintUnitItem/Inches=in", "@@@/KivUnitName/Inches=Inches", kKivUnitInches},
    {"@@@/KivPrintUnitItem/CM=cm", "@@@/KivUnitName/CM=Centimeters", kKivUnitCentimetres},
    {"@@@/KivPrintUnitItem/MM=mm", "@@@/KivUnitName/MM=Millimeters", kKivUnitMillimetres},
    {"@@@/KivPrintUnitItem/px=px", "@@@/KivUnitName/px=Pixels", kKivUnitPixels},
};
constexpr int kRowCount = static_cast<int>(sizeof kPrintUnitItems / sizeof kPrintUnitItems[0]);

// The fallbacks differ on purpose: menus that lose their row show millimetres but label
// them with the centimetre key, as the host's menus always have.
constexpr KivUnits kFallbackUnit = kKivUnitMillimetres;
constexpr const char* kFallbackShortLabel = "@@@/KivPrintUnitItem/CM=cm";

bool IsRow(int index) {
    return index >= 1 && index <= kRowCount;
}

}  // namespace

void UnitPopupContent(const KivPrintUnitItem** items, int& count) {
    *items = kPrintUnitItems;
    count = kRowCount;
}

// Millimetres, entry 2, give row 3. The -1 for an unknown unit is outside the rows, so passing it
// on to the lookups below yields their fallbacks.
int GetPopupUnitIndex(KivUnits unit) {
    for (int row = 1; row <= kRowCount; ++row)
        if (kPrintUnitItems[row - 1].unit == unit) return row;
    return -1;
}

KivUnits GetUnitFromPopupUnitIndex(int index) {
    return IsRow(index) ? kPrintUnitItems[index - 1].unit : kFallbackUnit;
}

const char* GetUnitShortStringFromPopupUnitIndex(int index) {
    return IsRow(index) ? kPrintUnitItems[index - 1].shortLabelKey : kFallbackShortLabel;
}
