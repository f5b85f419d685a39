#pragma once
// The host's label font: the text of an on-canvas label (a measured length such as
// "12.50 mm") drawn into an image, as the editor renders the localised strings that the engine
// asks for by name. The engine lays the image in the scene at a fixed height on screen, so
// the image's own size only sets how sharp the text is.
//
// The glyphs are 5 × 7 cells, a cell apart, drawn at scale device pixels a cell, in white on a
// dark, half-transparent plate that runs the image's full size (a cell above and below the
// text, two before and after it): the plate is the label's extent.
// The font holds the digits, the characters of numbers and of the unit names, and the
// letters of "inf" and "nan"; any other character draws as a hollow box.

#include <string_view>

#include "host/HostImage.h"

namespace marvane_host {

// The most characters drawn; a longer text is cut.
inline constexpr std::size_t kLabelMostCharacters = 64;

// The label image of text, rows from the top; scale at least 1.
RgbaImage RenderLabelImage(std::string_view text, int scale);

// The text that a localised name ("@@@key=text") carries: what follows its first "=";
// empty without one.
std::string_view LabelTextOfName(std::string_view name);

}  // namespace marvane_host
