// The log writers that print host records, read back through a capturing log sink, and
// the PNG dump through a recording host writer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivLog.h"
#include "state/source/KivRecordLog.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

// CaptureLine has no object to write into, so the captured lines live here; each new CapturedLog
// empties the vector.
std::vector<std::string> gLines;

// Stands in for writelog: formats as printf would and stores each call as one entry, so the line
// counts in the tests count calls. vsnprintf cuts at 8191 characters, well above the
// 2048-character path used below.
void CaptureLine(const char* format, ...) {
    char text[8192];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    gLines.emplace_back(text);
}

// Points writelog at the capture for the scope's life.
class CapturedLog {
  public:
    // The initialiser saves writelog before the body replaces it. The destructor puts it back even
    // when an ASSERT leaves the test early.
    CapturedLog() : mPrevious(writelog) {
        gLines.clear();
        writelog = &CaptureLine;
    }
    ~CapturedLog() { writelog = mPrevious; }
    // Refers to the shared vector, so the lines must be read before another CapturedLog starts.
    const std::vector<std::string>& Lines() const { return gLines; }

  private:
    KivLogFunction mPrevious;
};

}  // namespace

TEST(KivRecordLog, DrawBufferReportsSizesAndRowBytesTooSmallForTheWidth) {
    uint8_t pixels[4] = {};
    RenderDrawBuffer buffer;
    // The order is top, left, bottom, right, so this tile is 100 wide and 20 high.
    buffer.tileRect = KivVRect{0, 0, 20, 100};
    // As plain numbers 100 is below 200; the warning comes from counting bytes, where 100 pixels
    // of four 8-bit channels need 400.
    buffer.rowBytes = 200;
    buffer.bitsPerChannel = 8;
    buffer.imageWidth = 640;
    buffer.imageHeight = 480;
    buffer.pixels = pixels;
    {
        const CapturedLog log;
        writelogDrawBuffer("Readback", buffer);
        ASSERT_EQ(log.Lines().size(), 5u);
        EXPECT_EQ(log.Lines()[0],
                  "Readback, Drawbuffer: Size 100 x 20. Row bytes 200, Bits Per Pixel 8\n");
        EXPECT_EQ(log.Lines()[1], "ERROR: !!!! Width is greater than rowbytes!!!\n");
        EXPECT_EQ(log.Lines()[2], "Tile Rect:  (LRTB) [0 100] [0 20]\n");
        EXPECT_EQ(log.Lines()[3], "Scene Size (H, V): 640 x 480\n");
        // A starts-with test: the address changes from run to run, so the digits are left out.
        EXPECT_EQ(log.Lines()[4].rfind("Pixel Ptr: 0x", 0), 0u);
    }
    buffer.pixels = nullptr;
    // Empty but away from the origin: the sizes are differences of edges, 10 − 10 = 0 and 5 − 5 =
    // 0.
    buffer.tileRect = KivVRect{5, 10, 5, 10};
    {
        const CapturedLog log;
        writelogDrawBuffer(nullptr, buffer);
        ASSERT_EQ(log.Lines().size(), 6u) << "no width warning without pixels";
        EXPECT_EQ(log.Lines()[0], "ERROR: Buffer Width 0 is INVALID!\n");
        EXPECT_EQ(log.Lines()[1], "ERROR: Buffer Height 0 is INVALID!\n");
    }
}

TEST(KivRecordLog, HDRRangeIsTakenPerComponentOverEveryPixel) {
    // 3 × 2 pixels of 16-bit components, rows padded by 8 bytes: component c of pixel i is
    // 1000·c + i, so the range of c is [1000·c, 1000·c + 5].
    const int width = 3;
    const int height = 2;
    const int rowBytes = width * 8 + 8;
    // A row takes 3 · 8 + 8 = 32 bytes. The 0xff fill makes the padding read as 65535, so a scan
    // that ran past the width would show it as the maximum.
    std::vector<uint8_t> bytes(static_cast<size_t>(rowBytes * height), 0xff);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                // For example, component 2 of the pixel at x = 1, y = 1 holds 2000 + 3 + 1 = 2004.
                const auto value = static_cast<uint16_t>(1000 * c + y * width + x);
                std::memcpy(bytes.data() + y * rowBytes + x * 8 + c * 2, &value, 2);
            }
    RenderDrawBuffer buffer;
    buffer.pixels = bytes.data();
    buffer.rowBytes = rowBytes;
    buffer.bitsPerChannel = 16;
    buffer.tileRect = KivVRect{0, 0, height, width};
    {
        const CapturedLog log;
        writelogHDRMinMax(buffer);
        ASSERT_EQ(log.Lines().size(), 4u);
        for (int c = 0; c < 4; ++c) {
            char expected[128];
            std::snprintf(expected, sizeof expected,
                          "HDR(16) analysis: Component %d, Min %f, Max %f\n", c, 1000.0 * c,
                          1000.0 * c + 5);
            EXPECT_EQ(log.Lines()[static_cast<size_t>(c)], expected);
        }
    }

    // 32-bit floats are taken as they stand, infinities included.
    float floats[8] = {-2.5f, 0.0f, 1.0f, std::numeric_limits<float>::infinity(),
                       7.0f,  3.0f, 1.0f, 0.5f};
    RenderDrawBuffer hdr;
    hdr.pixels = reinterpret_cast<uint8_t*>(floats);
    // Two pixels of four floats in one row. Component 0 takes −2.5 and 7, component 3 takes
    // infinity and 0.5.
    hdr.rowBytes = sizeof floats;
    hdr.bitsPerChannel = 32;
    hdr.tileRect = KivVRect{0, 0, 1, 2};
    {
        const CapturedLog log;
        writelogHDRMinMax(hdr);
        ASSERT_EQ(log.Lines().size(), 4u);
        EXPECT_EQ(log.Lines()[0], "HDR(32) analysis: Component 0, Min -2.500000, Max 7.000000\n");
        EXPECT_EQ(log.Lines()[3], "HDR(32) analysis: Component 3, Min 0.500000, Max inf\n");
    }

    // The same pixels declared as 8-bit give one refusal line and no component lines.
    hdr.bitsPerChannel = 8;
    {
        const CapturedLog log;
        writelogHDRMinMax(hdr);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0], "HDR log: buffer is not an HDR buffer!\n");
    }
}

TEST(KivRecordLog, MaterialTextureNamesThePurposeOrTheCustomSlot) {
    auto material = std::make_unique<KivMaterial>();
    KivTextureMatProp& bump = material->maps[KivTexturePurpose::Bump];
    std::strcpy(bump.path, "/textures/bricks.png");
    bump.layerID = 12;
    std::strcpy(bump.textureName, "bricks");
    material->maps[15].layerID = 3;
    // A path that fills its field without a terminator is still bounded.
    std::memset(material->maps[20].path, 'p', sizeof material->maps[20].path);

    const CapturedLog log;
    writelogMaterialTexture(material.get(), KivTexturePurpose::Bump);
    writelogMaterialTexture(material.get(), 15);
    writelogMaterialTexture(material.get(), 20);
    // Neither an index equal to the slot count nor a null material prints a line, so five calls
    // leave three.
    writelogMaterialTexture(material.get(), KivTexturePurpose::SlotCount);
    writelogMaterialTexture(nullptr, 0);
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0],
              "Texture '/textures/bricks.png' found, texture MV key  is [12,'bricks'], texture "
              "purpose is 'Bump'\n");
    EXPECT_EQ(log.Lines()[1],
              "Texture '' found, texture MV key  is [3,''], texture purpose is 'Custom Map Type "
              "2'\n");
    // The text before the path is nine characters long. A quote straight after 2048 letters shows
    // that the print stopped at the end of the field.
    EXPECT_EQ(log.Lines()[2].find(std::string(2048, 'p') + "'"), 9u);
}

namespace {

// Keeps a copy of the record as it was during the call, to be inspected after writePNG returns;
// its pixels pointer still refers to the test's array.
struct PNGDump {
    std::string path;
    RenderDrawBuffer buffer;
};
std::vector<PNGDump> gDumps;

int16_t RecordPNG(RenderDrawBuffer* buffer, const char16_t* path) {
    std::string narrow;
    for (const char16_t* unit = path; *unit != 0; ++unit)
        narrow += static_cast<char>(*unit);
    gDumps.push_back({narrow, *buffer});
    return 0;
}

}  // namespace

TEST(KivRecordLog, PNGDumpHandsTheWriterTheTileAsAWholeImageAndCounts) {
    const ScopedTempFolder documents;
    // Sends the dumps to the temporary folder. Being declared after the folder, this guard is
    // destroyed before it.
    const ScopedEnvironmentVariable redirect("MARVANE_DOCUMENTS_DIR", documents.Path());
    auto state = std::make_unique<RenderState>();
    state->pngWriter = &RecordPNG;
    gDumps.clear();

    uint8_t pixels[16] = {};
    RenderDrawBuffer buffer;
    buffer.pixels = pixels + 8;
    // Row 0 starts at byte 8 and the negative stride puts row 1 at byte 0, so the 16 bytes hold
    // both rows.
    buffer.rowBytes = -8;
    buffer.imageWidth = 640;
    buffer.imageHeight = 480;
    buffer.tileRect = KivVRect{100, 200, 102, 202};
    writePNG(&buffer, "readback", state.get());
    writePNG(&buffer, "readback", state.get());
    // A null buffer, and below it a null writer, give no dump: four calls, two entries.
    writePNG(nullptr, "readback", state.get());
    state->pngWriter = nullptr;
    writePNG(&buffer, "readback", state.get());

    ASSERT_EQ(gDumps.size(), 2u);
    const std::string prefix = documents.Folder() + "readback_";
    ASSERT_EQ(gDumps[0].path.rfind(prefix, 0), 0u) << gDumps[0].path;
    // Earlier dumps in the process may have moved the counter, so its start is read from the first
    // path; stoi stops at the extension.
    const int first = std::stoi(gDumps[0].path.substr(prefix.size()));
    EXPECT_EQ(gDumps[0].path, prefix + std::to_string(first) + ".png");
    EXPECT_EQ(gDumps[1].path, prefix + std::to_string(first + 1) + ".png");

    const RenderDrawBuffer& image = gDumps[0].buffer;
    EXPECT_EQ(image.pixels, buffer.pixels) << "the pixels are not copied";
    EXPECT_EQ(image.rowBytes, 8);
    // The size comes from the tile, 202 − 200 = 2 by 102 − 100 = 2, and not from the 640 × 480
    // scene.
    EXPECT_EQ(image.imageWidth, 2);
    EXPECT_EQ(image.imageHeight, 2);
    EXPECT_EQ(image.tileRect.top, 0);
    EXPECT_EQ(image.tileRect.left, 0);
    EXPECT_EQ(image.tileRect.bottom, 2);
    EXPECT_EQ(image.tileRect.right, 2);
    EXPECT_EQ(buffer.rowBytes, -8) << "the caller's buffer stays as it was";
}
