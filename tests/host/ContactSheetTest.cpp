// The contact sheet of --all-modes, read back from its pixels: under each picture its mode's
// name is printed whole, every glyph as high as a readable caption needs, whatever the length
// of the name.

#include "host/ContactSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/RunRenderer.h"
#include "tests/platform/LookPNG.h"

namespace {

using namespace marvane_host;

// Glyphs lower than this cannot be read at a glance on a sheet shown at its own size.
constexpr int kReadableGlyphHeight = 14;

struct Box {
    int left, top, right, bottom;  // inclusive
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The bounding boxes of the 8-connected regions of the pixels that pass the test.
template <typename Test>
std::vector<Box> Regions(const RgbaImage& image, Test passes) {
    std::vector<char> seen(std::size_t(image.width) * image.height, 0);
    std::vector<Box> regions;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (seen[std::size_t(y) * image.width + x] || !passes(image.At(x, y))) continue;
            Box box{x, y, x, y};
            stack.assign(1, {x, y});
            seen[std::size_t(y) * image.width + x] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px),
                       std::max(box.bottom, py)};
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
                        char& mark = seen[std::size_t(ny) * image.width + nx];
                        if (mark || !passes(image.At(nx, ny))) continue;
                        mark = 1;
                        stack.push_back({nx, ny});
                    }
            }
            regions.push_back(box);
        }
    return regions;
}

// The mode names that the program lists, in its order (the --all-modes order).
std::vector<std::string> ListedModeNames() {
    std::string err, out;
    if (host_tests::RunRenderer({"--list-modes"}, err, &out) != 0) return {};
    std::istringstream lines(out);
    std::vector<std::string> names;
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::string name = line.substr(0, 36);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

constexpr uint8_t kPictureGrey = 200;

// A picture of the program's default --all-modes size, in one plain grey.
RgbaImage PlainPicture() {
    RgbaImage picture;
    picture.width = 320;
    picture.height = 240;
    picture.pixels.assign(std::size_t(picture.width) * picture.height * 4, kPictureGrey);
    return picture;
}

}  // namespace

// The sheet of every mode the program offers, each with a picture of the default size: the
// pictures are found as the grey regions of the sheet, and the glyphs as its dark regions, each
// caption those below its picture and above the next row's. Every caption holds a glyph for
// each character of its name, the letters and digits all at least the readable height.
TEST(ContactSheet, EveryModeNameIsPrintedWholeAndReadable) {
    const std::vector<std::string> names = ListedModeNames();
    ASSERT_GT(names.size(), 30u);
    std::vector<ContactSheetCell> cells;
    for (const std::string& name : names)
        cells.push_back({name, PlainPicture()});
    const RgbaImage sheet = ContactSheet(cells);
    kivtest::KeepLookPNG("contact-sheet-captions.png", sheet.pixels.data(), sheet.width,
                         sheet.height);

    std::vector<Box> pictures = Regions(sheet, [](const uint8_t* p) {
        return p[0] == kPictureGrey && p[1] == kPictureGrey && p[2] == kPictureGrey;
    });
    ASSERT_EQ(pictures.size(), names.size());
    std::sort(pictures.begin(), pictures.end(), [](const Box& a, const Box& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    const std::vector<Box> glyphs =
        Regions(sheet, [](const uint8_t* p) { return p[0] + p[1] + p[2] < 3 * 100; });

    std::size_t claimed = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Box& picture = pictures[i];
        // Below this picture, above the next row's pictures, and nearer this picture's column
        // than a neighbour's.
        int nextTop = sheet.height;
        for (const Box& other : pictures)
            if (other.top > picture.bottom) nextTop = std::min(nextTop, other.top);
        const int columnGap = picture.Width() / 8;
        int count = 0, tall = 0, lowest = sheet.height;
        for (const Box& glyph : glyphs) {
            const int middle = (glyph.left + glyph.right) / 2;
            if (glyph.top <= picture.bottom || glyph.bottom >= nextTop ||
                middle < picture.left - columnGap || middle > picture.right + columnGap)
                continue;
            ++count;
            if (glyph.Height() >= kReadableGlyphHeight) ++tall;
            lowest = std::min(lowest, glyph.Height());
        }
        claimed += std::size_t(count);
        const std::string& name = names[i];
        const auto printed =
            std::count_if(name.begin(), name.end(), [](char c) { return c != ' '; });
        const auto fullHeight = std::count_if(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '/';
        });
        EXPECT_EQ(count, printed) << "\"" << name << "\": a glyph for each character";
        EXPECT_EQ(tall, fullHeight) << "\"" << name << "\": letters " << kReadableGlyphHeight
                                    << " pixels high at least; the lowest glyph is " << lowest;
    }
    EXPECT_EQ(claimed, glyphs.size()) << "every glyph belongs to one caption";
}
