/*
 * Draws a short text as a bitmap and cuts such a text out of a localised name. RenderLabelImage
 * works out the image size in cells, covers it with the plate colour, then looks up each character
 * with GlyphOf and paints its set cells as squares of scale by scale pixels through Fill.
 */
#include "host/LabelFont.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace marvane_host {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// The one extra cell is the gap between glyphs.
constexpr int kAdvance = kGlyphWidth + 1;  // cells from one glyph to the next
constexpr int kSideMargin = 2;             // cells of plate before and after the text
constexpr int kMargin = 1;                 // cells of plate above and below it
constexpr uint8_t kPlate[4] = {20, 24, 32, 160};
constexpr uint8_t kInk[4] = {255, 255, 255, 255};

// A glyph's rows from the top; bit 4 is the leftmost cell.
using GlyphRows = std::array<uint8_t, kGlyphHeight>;

struct Glyph {
    char character;
    GlyphRows rows;
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
};

constexpr GlyphRows kMissingGlyph = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

// A linear search that returns a reference into the static table, so the rows stay valid after the
// call. The match is exact: an upper-case \"M\" finds nothing and gets the hollow box.
const GlyphRows& GlyphOf(char c) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.character == c) return glyph.rows;
    return kMissingGlyph;
}

// Overwrites the pixels, alpha included, without blending. It checks no bounds; the caller's
// layout keeps every square inside the image.
void Fill(RgbaImage& image, int x0, int y0, int side, const uint8_t (&colour)[4]) {
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x)
            std::copy(std::begin(colour), std::end(colour), image.At(x, y));
}

}  // namespace

RgbaImage RenderLabelImage(std::string_view text, int scale) {
    scale = std::max(scale, 1);
    text = text.substr(0, std::min(text.size(), kLabelMostCharacters));
    const int characters = static_cast<int>(text.size());
    // The last glyph needs no gap after it. The 8 characters of \"12.50 mm\" take 8 * 6 - 1 = 47
    // cells, so at scale 3 the image is (47 + 4) * 3 = 153 pixels wide and 9 * 3 = 27 high. For an
    // empty text the maximum turns -1 into 0, which leaves a plate of margins only.
    const int textCells = std::max(characters * kAdvance - 1, 0);
    RgbaImage image;
    image.width = (textCells + 2 * kSideMargin) * scale;
    image.height = (kGlyphHeight + 2 * kMargin) * scale;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::copy(std::begin(kPlate), std::end(kPlate), image.At(x, y));
    for (int i = 0; i < characters; ++i) {
        const GlyphRows& rows = GlyphOf(text[i]);
        // Column 0 tests bit 4 and column 4 tests bit 0, matching the row format of GlyphRows.
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column)
                if ((rows[row] >> (kGlyphWidth - 1 - column)) & 1)
                    Fill(image, (kSideMargin + i * kAdvance + column) * scale,
                         (kMargin + row) * scale, scale, kInk);
    }
    return image;
}

// The result is a view into name and is valid only as long as its characters are. Only the first
// \"=\" splits: \"k=a=b\" gives \"a=b\".
std::string_view LabelTextOfName(std::string_view name) {
    const std::size_t equals = name.find('=');
    return equals == std::string_view::npos ? std::string_view() : name.substr(equals + 1);
}

}  // namespace marvane_host
