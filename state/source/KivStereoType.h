#pragma once
// The stereo output kinds of the render settings.

#include <cstdint>

enum class KivStereoType : int32_t {
    None = 0,
    RedBlue = 0x4000,  // anaglyph
    VerticalInterlaced = 0x8000,
    HorizontalInterlaced = 0x10000,
    SideBySideParallel = 0x8000000,
    SideBySideCrossEyed = 0x10000000,
    SideBySideMirrorSplit = 0x20000000,
    Alioscopy = 0x40000000,  // the autostereoscopic display, 8 views
};

// The kinds whose views run from the rightmost eye to the leftmost (view 1 is the right
// eye), where the background's source views run from left to right.
constexpr bool KivStereoNumbersViewsInReverse(KivStereoType kind) {
    return kind == KivStereoType::VerticalInterlaced || kind == KivStereoType::Alioscopy;
}
