/*
 * Composes the sheet in two passes, because a row's height depends on how its names wrap. The
 * first pass wraps each name into caption lines and turns the longest caption of each row into
 * that row's top edge; only then is the size of the sheet known and its pixels allocated. The
 * second pass walks the cells in order, averages each picture down into its frame and prints its
 * caption lines below. The drawing helpers hold no state and write through one clipped pixel
 * setter, so the sheet needs its size and its pixel storage before the first of them runs.
 */
#include "host/ContactSheet.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace marvane_host {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Every caption at one size, 14 pixels high, however long its name: a long one takes more
// lines. A line stops a character short of the next cell, so that neighbouring captions never
// read as one.
constexpr int kTextScale = 2;
constexpr int kGlyphAdvance = (kGlyphWidth + 1) * kTextScale;
constexpr int kLineAdvance = (kGlyphHeight + 2) * kTextScale;
// With a 240 pixel thumbnail and a 12 pixel advance this is 240 / 12 - 1 = 19 characters.
constexpr int kCaptionCharacters = kContactSheetThumbWidth / kGlyphAdvance - 1;
constexpr int kGap = 8;
constexpr int kCaptionMargin = 4;
constexpr uint8_t kSheetColour[3] = {250, 250, 250};
constexpr uint8_t kInkColour[3] = {30, 34, 40};

// Rows of five bits, the top row first, the leftmost pixel in bit 4.
struct Glyph {
    char c;
    std::array<uint8_t, kGlyphHeight> rows;
};

// Searched from the start for each character, so the order of entries is free. Letters must be
// entered as capitals, since the lookup folds its argument to upper case and would never match a
// small one. Example of a row: 0x0E is 01110, which inks the three middle columns.
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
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
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

const Glyph* GlyphOf(char c) {
    // The cast to unsigned char matters: toupper is undefined for a negative value other than EOF,
    // which a plain char above 127 can be.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& glyph : kGlyphs)
        if (glyph.c == upper) return &glyph;
    return nullptr;
}

void Put(RgbaImage& image, int x, int y, const uint8_t* rgb) {
    // Clipping here lets callers draw past an edge without checks of their own.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = image.At(x, y);
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    p[3] = 255;
}

// The name in lines of at most the given number of characters: broken at spaces, a word too
// long for a line after one of its hyphens where it has one, else where the line is full.
std::vector<std::string> CaptionLines(const std::string& text, std::size_t longest) {
    std::vector<std::string> lines;
    std::string line;
    const auto finishLine = [&] {
        if (!line.empty()) lines.push_back(std::move(line));
        // A moved-from string has an unspecified value, so it is cleared explicitly before it is
        // filled again.
        line.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a further space, find gives npos and the minimum turns that into the end of the
        // text; the step past it then ends the loop.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (word.size() > longest) {
            // The search starts at index longest - 1, so a piece that keeps its hyphen still fits:
            // with 19 characters the hyphen may be at index 18 at most. A piece has at least one
            // character as long as longest is at least 1, which is what makes this loop end.
            const std::size_t hyphen = word.rfind('-', longest - 1);
            const std::size_t piece = hyphen != std::string::npos ? hyphen + 1 : longest;
            // The pending line goes out first, or the pieces of the long word would come before
            // the words that precede it.
            finishLine();
            lines.push_back(word.substr(0, piece));
            word.erase(0, piece);
        }
        // Leading, trailing and doubled spaces give empty words, which are dropped.
        if (word.empty()) continue;
        // The 1 is the joining space: at 19 characters, a line of 10 takes a word of 8 but not one
        // of 9.
        if (!line.empty() && line.size() + 1 + word.size() > longest) finishLine();
        line += (line.empty() ? "" : " ") + word;
    }
    finishLine();
    return lines;
}

void PrintLine(RgbaImage& image, int left, int top, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = GlyphOf(text[i]);
        // The position comes from the index i, so a skipped character still leaves a blank of full
        // width.
        if (glyph == nullptr) continue;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column) {
                // Column 0 tests bit 4 and column 4 tests bit 0.
                if ((glyph->rows[row] & (1 << (kGlyphWidth - 1 - column))) == 0) continue;
                for (int dy = 0; dy < kTextScale; ++dy)
                    for (int dx = 0; dx < kTextScale; ++dx)
                        Put(image, left + int(i) * kGlyphAdvance + column * kTextScale + dx,
                            top + row * kTextScale + dy, kInkColour);
            }
    }
}

// The picture shrunk to fit the thumbnail with its aspect kept, centred; each thumbnail pixel
// the mean of the picture pixels it covers.
void PlaceThumbnail(RgbaImage& sheet, int left, int top, const RgbaImage& picture) {
    if (picture.width < 1 || picture.height < 1) return;
    // The smaller ratio makes both sides fit: a 480 x 640 picture gets min(0.5, 0.25), becomes 120
    // x 160 and is inset by 60 pixels on the left. A picture smaller than the frame gets a ratio
    // above 1 and is enlarged.
    const double scale = std::min(double(kContactSheetThumbWidth) / picture.width,
                                  double(kContactSheetThumbHeight) / picture.height);
    // A very long, thin picture would otherwise truncate to zero on its short side and not be
    // drawn.
    const int width = std::max(1, int(picture.width * scale));
    const int height = std::max(1, int(picture.height * scale));
    const int offsetX = left + (kContactSheetThumbWidth - width) / 2;
    const int offsetY = top + (kContactSheetThumbHeight - height) / 2;
    for (int y = 0; y < height; ++y) {
        const int y0 = y * picture.height / height;
        // At least one source row, and likewise one column below, so that an enlarged picture
        // repeats pixels and the count divided by is never zero.
        const int y1 = std::max(y0 + 1, (y + 1) * picture.height / height);
        for (int x = 0; x < width; ++x) {
            const int x0 = x * picture.width / width;
            const int x1 = std::max(x0 + 1, (x + 1) * picture.width / width);
            int sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += picture.At(sx, sy)[c];
            const int count = (x1 - x0) * (y1 - y0);
            const uint8_t rgb[3] = {uint8_t(sum[0] / count), uint8_t(sum[1] / count),
                                    uint8_t(sum[2] / count)};
            Put(sheet, offsetX + x, offsetY + y, rgb);
        }
    }
}

}  // namespace

RgbaImage ContactSheet(const std::vector<ContactSheetCell>& cells) {
    const int count = static_cast<int>(cells.size());
    // At least one column even without cells, which keeps the divisions below defined; an empty
    // list gives a blank sheet of 256 x 202.
    const int columns = std::max(1, std::min(kContactSheetColumns, count));
    // Rounded up: seven cells in six columns take two rows.
    const int rows = std::max(1, (count + columns - 1) / columns);
    std::vector<std::vector<std::string>> captions;
    for (const ContactSheetCell& cell : cells)
        captions.push_back(CaptionLines(cell.name, kCaptionCharacters));
    // Each row as high as its longest caption needs, one line at least.
    std::vector<int> rowTops(std::size_t(rows) + 1, kGap);
    for (int row = 0; row < rows; ++row) {
        std::size_t lines = 1;
        for (int i = row * columns; i < std::min(count, (row + 1) * columns); ++i)
            lines = std::max(lines, captions[i].size());
        // The extra last entry is the bottom of the sheet, closing gap included. A row with one
        // caption line advances by 160 + 8 + 18 + 8 = 194 pixels.
        rowTops[row + 1] = rowTops[row] + kContactSheetThumbHeight + 2 * kCaptionMargin +
                           int(lines) * kLineAdvance + kGap;
    }
    RgbaImage sheet;
    sheet.width = columns * (kContactSheetThumbWidth + kGap) + kGap;
    sheet.height = rowTops[rows];
    // Widened before multiplying, so that the byte count is not computed in int.
    sheet.pixels.assign(std::size_t(sheet.width) * sheet.height * 4, 255);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            Put(sheet, x, y, kSheetColour);
    for (int i = 0; i < count; ++i) {
        const int left = kGap + (i % columns) * (kContactSheetThumbWidth + kGap);
        const int top = rowTops[i / columns];
        PlaceThumbnail(sheet, left, top, cells[i].picture);
        for (std::size_t line = 0; line < captions[i].size(); ++line)
            PrintLine(sheet, left,
                      top + kContactSheetThumbHeight + kCaptionMargin + int(line) * kLineAdvance,
                      captions[i][line]);
    }
    return sheet;
}

}  // namespace marvane_host
