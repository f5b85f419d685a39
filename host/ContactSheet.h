#pragma once
// The contact sheet of a set of pictures: each shrunk (box-filtered) into a cell of the grid,
// in the given order, left to right and top to bottom, with its name printed under it in a
// built-in bitmap font (letters are printed as capitals; characters the font lacks as
// blanks). Every name is printed whole at one readable size, 14 pixels high: one wider than
// its picture is wrapped at its spaces (or its hyphens), and each row of the grid is as high
// as the most lines that a caption of the row takes.

#include <string>
#include <vector>

#include "host/HostImage.h"

namespace marvane_host {

struct ContactSheetCell {
    std::string name;
    RgbaImage picture;  // may be empty: the cell stays blank
};

inline constexpr int kContactSheetColumns = 6;
inline constexpr int kContactSheetThumbWidth = 240;
inline constexpr int kContactSheetThumbHeight = 160;

RgbaImage ContactSheet(const std::vector<ContactSheetCell>& cells);

}  // namespace marvane_host
