// The processor side of the readback: combining two stereo eyes, the error-drawing row bytes,
// and a ray-traced frame's readback, which reads nothing and reports the bridge's order.

#include "engine/gl/KivGLEngine.h"

#include <gtest/gtest.h>

#include <vector>

#include "state/source/KivStereoType.h"
#include "tests/engine/gl/GLEngineProbe.h"

namespace {

// Images of width x height BGRA pixels whose bytes name their eye, pixel and channel.
struct Eyes {
    // Every pixel of an eye holds the same bytes: 100, 101, 102 in the kept eye and 10, 11, 12 in
    // the current one, with alpha 255 in both. A result byte therefore tells which eye and which
    // channel it came from.
    Eyes(int w, int h) : width(w), height(h), kept(4 * w * h), current(4 * w * h) {
        for (int i = 0; i < w * h; ++i) {
            for (int c = 0; c < 3; ++c) {
                kept[4 * i + c] = static_cast<uint8_t>(100 + c);
                current[4 * i + c] = static_cast<uint8_t>(10 + c);
            }
            kept[4 * i + 3] = current[4 * i + 3] = 255;
        }
    }
    // Reads the current eye only, because CombineStereoBuffers leaves its result there.
    const uint8_t* At(int x, int y) const { return &current[4 * (y * width + x)]; }
    int width, height;
    std::vector<uint8_t> kept, current;
};

}  // namespace

TEST(KivGLEngineReadback, StereoKindsTakeTheKeptEyeWhereTheyShould) {
    BoundEngine bound;
    KivGLEngine& engine = *bound.engine;
    {
        Eyes eyes(3, 2);
        // Index 3 is the first pixel's alpha. At 100 in both eyes the result stays under the cap:
        // 200 >> 2 is 50, times 3 is 150. The other pixels keep 255, where 510 >> 2 gives 127.
        eyes.kept[3] = eyes.current[3] = 100;
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 3, 2,
                                    static_cast<unsigned>(KivStereoType::RedBlue));
        EXPECT_EQ(eyes.At(0, 0)[2], 102) << "red from the kept eye";
        EXPECT_EQ(eyes.At(0, 0)[0], 10);
        EXPECT_EQ(eyes.At(0, 0)[1], 11);
        EXPECT_EQ(eyes.At(0, 0)[3], 150) << "3 x ((100 + 100) >> 2)";
        EXPECT_EQ(eyes.At(1, 0)[3], 255) << "3 x 127 = 381, capped";
    }
    {
        Eyes eyes(2, 1);
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 2, 1,
                                    static_cast<unsigned>(KivStereoType::HorizontalInterlaced));
        EXPECT_EQ(eyes.At(0, 0)[0], 100) << "a one-row image is all kept eye";
        EXPECT_EQ(eyes.At(1, 0)[0], 100);
    }
    {
        // Even rows come from the kept eye, odd rows from the current one. With three rows, rows 0
        // and 2 are the kept ones whether rows count from the top or the bottom.
        Eyes eyes(3, 3);
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 3, 3,
                                    static_cast<unsigned>(KivStereoType::HorizontalInterlaced));
        EXPECT_EQ(eyes.At(1, 0)[0], 100);
        EXPECT_EQ(eyes.At(1, 1)[0], 10);
        EXPECT_EQ(eyes.At(1, 2)[0], 100);
    }
    // Both kinds interlace by column, the same way on each row: even columns take the kept eye,
    // odd columns stay current.
    for (const KivStereoType kind : {KivStereoType::VerticalInterlaced, KivStereoType::Alioscopy}) {
        Eyes eyes(3, 2);
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 3, 2,
                                    static_cast<unsigned>(kind));
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(eyes.At(0, y)[1], 101);
            EXPECT_EQ(eyes.At(1, y)[1], 11);
            EXPECT_EQ(eyes.At(2, y)[1], 101);
        }
    }
    {
        Eyes eyes(2, 2);
        const std::vector<uint8_t> before = eyes.current;
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 2, 2,
                                    static_cast<unsigned>(KivStereoType::SideBySideParallel));
        EXPECT_EQ(eyes.current, before) << "other kinds combine nothing";
    }
}

TEST(KivGLEngineReadback, FillDrawBufferSetsRowBytesAndWritesNoPixel) {
    BoundEngine bound;
    std::vector<uint8_t> pixels(64, 0x33);
    RenderDrawBuffer& b = bound.record->destination;
    b.pixels = pixels.data();
    // The tile spans 15 - 5 = 10 pixels of 4 bytes, hence the 40 expected below; the starting 7
    // shows that the value was really replaced.
    b.tileRect = {0, 5, 1, 15};
    b.rowBytes = 7;
    // A null argument selects the record's destination buffer.
    bound.engine->FillDrawBuffer(nullptr);
    EXPECT_EQ(b.rowBytes, 40);
    EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0x33));
    RenderDrawBuffer own;
    // Three pixels would give 12 row bytes, so a surviving 1 shows that nothing was computed.
    own.tileRect = {0, 0, 1, 3};
    own.rowBytes = 1;
    bound.engine->FillDrawBuffer(&own);
    EXPECT_EQ(own.rowBytes, 1) << "a buffer without pixels keeps its row bytes";
}
