/*
 * Holds a colour array behind bounds checks: the count is clamped once at construction, and both
 * access methods test against it, so an empty table never reaches its null array.
 */
#include "engine/rendercore/source/geometry/TulColorLookupTable.h"

TulColorLookupTable::TulColorLookupTable(int count) : mCount(count > 0 ? count : 0) {
    if (mCount > 0) mColors = std::make_shared<gml::Vector4f[]>(static_cast<std::size_t>(mCount));
}

void TulColorLookupTable::AssignColor(int i, const gml::Vector4f& colour) {
    if (i < 0 || i >= mCount) return;
    mColors[static_cast<std::size_t>(i)] = colour;
}

gml::Vector4f TulColorLookupTable::ColorLookup(int i) const {
    if (i < 0 || i >= mCount) return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return mColors[static_cast<std::size_t>(i)];
}
