// Stereo, multi-view and lenticular frames drawn by OpenGL (and one ray traced) through
// PluginMain alone, checked against single views of the same scene: the anaglyph's
// channels, the interlaced rows, the side-by-side layouts,
// the column interlace in tiles, the eight-view screen's subpixels, and the lens pitch that
// makes no quotient; and the volume entry on a scene without volumes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;

// A red quad in front of a wide grey-green one, so that the eyes see the red one move
// against the back; a Solid frame of width x height, or of the tile [left, right) of such an
// image, in 8 bits.
struct StereoHost : GLFrameHostBase {
    StereoHost(int imageWidth, int height, int left = 0, int right = -1)
        : width((right < 0 ? imageWidth : right) - left), height(height) {
        scene.AddMesh(BridgeSceneKit::Quad(6.0f, 4.0f, -3.0f),
                      scene.AddMaterial("back", {0.3f, 0.7f, 0.5f}));
        scene.AddMesh(BridgeSceneKit::Quad(0.8f, 0.8f, -0.5f, 0.2f, 0.1f),
                      scene.AddMaterial("front", {0.9f, 0.15f, 0.1f}));
        scene.AddLight(KivLightKind::Infinite, {0.3f, 0.5f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        RenderState& state = BindFinishedScene(static_cast<size_t>(width) * height * 4, 0x5a);
        RenderRecord& record = *host.record;
        state.settings.stereoSeparation = 60.0f;
        state.settings.stereoConvergence = 50.0f;
        RenderDrawBuffer& b = record.destination;
        b.rowBytes = width * 4;
        b.imageHeight = height;
        b.imageWidth = imageWidth;
        b.tileRect = {0, left, height, left + width};
        b.documentRect = {0, 0, height, imageWidth};
        b.bitsPerChannel = 8;
    }

    void Stereo(KivStereoType kind, int singleView = 0) {
        KivRenderSettings& s = host.record->state.settings;
        s.stereoOn = 1;
        s.stereoType = kind;
        s.singleStereoView = singleView;
    }
    // Handshake, prepare and one frame; the frame's result.
    int16_t Render() {
        EXPECT_EQ(host.Handshake(), 0);
        EXPECT_EQ(host.Call(kPrepare), 0);
        return host.Call(kRender);
    }
    uint8_t Channel(int x, int y, int c) const {
        const RenderDrawBuffer& b = host.record->destination;
        return b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
    }

    int width;
    int height;
    std::vector<uint8_t> pixels;
};

// The frame's pixels as RGBA rows from the top.
std::vector<uint8_t> Frame(const StereoHost& h) {
    std::vector<uint8_t> out(static_cast<size_t>(h.width) * h.height * 4);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            for (int c = 0; c < 4; ++c)
                out[(static_cast<size_t>(y) * h.width + x) * 4 + c] = h.Channel(x, y, c);
    return out;
}

std::vector<uint8_t> RenderFrame(int width, int height, KivStereoType kind, int singleView,
                                 void (*adjust)(RenderState&) = nullptr) {
    StereoHost h(width, height);
    h.Stereo(kind, singleView);
    if (adjust != nullptr) adjust(h.host.record->state);
    EXPECT_EQ(h.Render(), 0);
    return Frame(h);
}

// The frame as a binary PPM named name in the folder MARVANE_LOOK_DIR, when it is set, for a
// developer to look at.
void Keep(const char* name, const std::vector<uint8_t>& rgba, int width, int height) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (size_t p = 0; p < rgba.size(); p += 4)
        std::fwrite(&rgba[p], 1, 3, file);
    std::fclose(file);
}

int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    int differences = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differences += std::abs(a[i] - b[i]) > tolerance ? 1 : 0;
    return differences +
           static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

}  // namespace

// On opaque pixels the anaglyph's red is that of view 2 (the left eye) and its green and
// blue those of view 1 (the right eye); the horizontal interlace takes its even rows from
// view 2 and its odd rows from view 1. The two views differ, so the test can tell them apart.
TEST(PluginStereoFrame, TwoEyeKindsTakeEachPixelFromTheirViews) {
    constexpr int kWidth = 64, kHeight = 40;
    for (const KivStereoType kind : {KivStereoType::RedBlue, KivStereoType::HorizontalInterlaced}) {
        const std::vector<uint8_t> pair = RenderFrame(kWidth, kHeight, kind, 0);
        const std::vector<uint8_t> right = RenderFrame(kWidth, kHeight, kind, 1);
        const std::vector<uint8_t> left = RenderFrame(kWidth, kHeight, kind, 2);
        if (kind == KivStereoType::RedBlue) {
            Keep("anaglyph", pair, kWidth, kHeight);
            Keep("anaglyph_view1", right, kWidth, kHeight);
            Keep("anaglyph_view2", left, kWidth, kHeight);
        }
        ASSERT_GT(Differences(left, right, 8), 40) << "the eyes see the front quad elsewhere";
        int compared = 0, wrong = 0;
        for (size_t p = 0; p < pair.size(); p += 4) {
            if (left[p + 3] != 255 || right[p + 3] != 255) continue;
            ++compared;
            const bool evenRow = (p / 4 / kWidth) % 2 == 0;
            for (int c = 0; c < 3; ++c) {
                const bool fromLeft = kind == KivStereoType::RedBlue ? c == 0 : evenRow;
                const std::vector<uint8_t>& view = fromLeft ? left : right;
                wrong += std::abs(pair[p + c] - view[p + c]) > 1 ? 1 : 0;
            }
        }
        EXPECT_GT(compared, kWidth * kHeight / 8);
        EXPECT_EQ(wrong, 0) << static_cast<int>(kind);
    }
}

// The ray-traced frame after its first passes, 0 to passes - 1; interactive frames have one.
std::vector<uint8_t> RayTracedFrame(int width, int height, KivStereoType kind, int singleView,
                                    int passes) {
    StereoHost h(width, height);
    h.Stereo(kind, singleView);
    RenderState& state = h.host.record->state;
    state.settings.faceStyle = KivFaceStyle::RayTraced;
    if (passes > 1) state.renderQuality = KivRenderQuality::Final;
    EXPECT_EQ(h.host.Handshake(), 0);
    EXPECT_EQ(h.host.Call(kPrepare), 0);
    for (int pass = 0; pass < passes; ++pass) {
        state.progressivePass = pass;
        EXPECT_EQ(h.host.Call(kRender), 0) << "pass " << pass;
    }
    return Frame(h);
}

// Ray traced, the horizontal interlace also takes its even rows from the left eye (view 2
// alone) and its odd rows from the right eye (view 1 alone): the ray tracer draws no rows
// of its own, so each eye is a pass of its own. An interactive frame matches the two views
// pixel for pixel. Progressive passes sample afresh each time, so there each set of rows
// must match its eye on average: refined from that eye's earlier passes, not from black or
// the other eye.
TEST(PluginStereoFrame, RayTracedHorizontalInterlaceTakesItsRowsFromBothEyes) {
    constexpr int kWidth = 48, kHeight = 24;
    const KivStereoType kind = KivStereoType::HorizontalInterlaced;
    for (const int passes : {1, 3}) {
        SCOPED_TRACE(passes);
        const std::vector<uint8_t> pair = RayTracedFrame(kWidth, kHeight, kind, 0, passes);
        const std::vector<uint8_t> right = RayTracedFrame(kWidth, kHeight, kind, 1, passes);
        const std::vector<uint8_t> left = RayTracedFrame(kWidth, kHeight, kind, 2, passes);
        Keep(passes == 1 ? "interlaced_ray_traced" : "interlaced_ray_traced_passes", pair, kWidth,
             kHeight);
        ASSERT_GT(Differences(left, right, 8), 40) << "the eyes see the front quad elsewhere";
        std::vector<uint8_t> expected(pair.size());
        for (size_t p = 0; p < pair.size(); ++p)
            expected[p] = ((p / 4 / kWidth) % 2 == 0 ? left : right)[p];
        if (passes == 1) {
            EXPECT_LE(Differences(pair, expected, 8), kWidth) << "pixels of neither eye's row";
            continue;
        }
        for (const size_t parity : {0u, 1u}) {
            double difference = 0.0;
            int count = 0;
            for (size_t p = 0; p < pair.size(); ++p)
                if ((p / 4 / kWidth) % 2 == parity && p % 4 != 3) {
                    difference += pair[p] - expected[p];
                    ++count;
                }
            EXPECT_NEAR(difference / count, 0.0, 3.0) << (parity == 0 ? "even" : "odd") << " rows";
        }
    }
}

// Cross-eyed puts the right eye on the left half and the left eye on the right: the parallel
// image with its halves swapped. Mirror split shows the first half mirrored. A tile across
// the split, with odd edges that the view pattern pads, shows the whole image's columns.
TEST(PluginStereoFrame, SideBySideLayoutsPlaceTheEyesByTheirMode) {
    constexpr int kWidth = 64, kHeight = 32, kHalf = kWidth / 2;
    const std::vector<uint8_t> parallel =
        RenderFrame(kWidth, kHeight, KivStereoType::SideBySideParallel, 0);
    const std::vector<uint8_t> crossed =
        RenderFrame(kWidth, kHeight, KivStereoType::SideBySideCrossEyed, 0);
    const std::vector<uint8_t> mirror =
        RenderFrame(kWidth, kHeight, KivStereoType::SideBySideMirrorSplit, 0);
    Keep("parallel", parallel, kWidth, kHeight);
    Keep("crossed", crossed, kWidth, kHeight);
    Keep("mirror", mirror, kWidth, kHeight);
    auto at = [&](const std::vector<uint8_t>& f, int x, int y, int c) {
        return f[(static_cast<size_t>(y) * kWidth + x) * 4 + c];
    };
    int swappedWrong = 0, mirroredWrong = 0, halvesDiffer = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                swappedWrong +=
                    std::abs(at(crossed, x, y, c) - at(parallel, (x + kHalf) % kWidth, y, c)) > 2;
                halvesDiffer +=
                    std::abs(at(parallel, x, y, c) - at(parallel, (x + kHalf) % kWidth, y, c)) > 8;
                if (x < kHalf) {
                    mirroredWrong +=
                        std::abs(at(mirror, x, y, c) - at(parallel, kHalf - 1 - x, y, c)) > 2;
                } else {
                    mirroredWrong += std::abs(at(mirror, x, y, c) - at(parallel, x, y, c)) > 2;
                }
            }
    ASSERT_GT(halvesDiffer, 20) << "the two eyes differ";
    // A tile whose edges are odd columns shows the whole image's columns.
    StereoHost tile(kWidth, kHeight, 13, 45);
    tile.Stereo(KivStereoType::SideBySideParallel);
    ASSERT_EQ(tile.Render(), 0);
    int tileWrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 13; x < 45; ++x)
            for (int c = 0; c < 4; ++c)
                tileWrong += std::abs(tile.Channel(x - 13, y, c) - at(parallel, x, y, c)) > 2;
    EXPECT_EQ(tileWrong, 0);
    // Each half's edge column may round to its neighbour.
    EXPECT_LE(swappedWrong, 4 * 2 * kHeight);
    EXPECT_LE(mirroredWrong, 4 * 2 * kHeight);
}

// The column interlace follows the image's columns: tiles whose edges miss the view pattern
// give the whole image's pixels.
TEST(PluginStereoFrame, LenticularImageInUnalignedTilesEqualsTheWholeImage) {
    constexpr int kWidth = 48, kHeight = 24;
    auto fourViews = [](RenderState& state) {
        state.printResolution = 160.0f;
        state.settings.lensPitch = 40.0f;
    };
    StereoHost whole(kWidth, kHeight);
    whole.Stereo(KivStereoType::VerticalInterlaced);
    fourViews(whole.host.record->state);
    ASSERT_EQ(whole.Render(), 0);
    const std::vector<uint8_t> wholeImage = Frame(whole);
    const std::vector<uint8_t> mono = RenderFrame(kWidth, kHeight, KivStereoType::None, 0);
    Keep("lenticular", wholeImage, kWidth, kHeight);
    Keep("mono", mono, kWidth, kHeight);
    ASSERT_GT(Differences(wholeImage, mono, 8), 20) << "the interlace is no mono frame";

    int wrong = 0;
    for (const auto& [left, right] : {std::pair{0, 13}, std::pair{13, 30}, std::pair{30, 48}}) {
        StereoHost tile(kWidth, kHeight, left, right);
        tile.Stereo(KivStereoType::VerticalInterlaced);
        fourViews(tile.host.record->state);
        ASSERT_EQ(tile.Render(), 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = left; x < right; ++x)
                for (int c = 0; c < 4; ++c)
                    wrong +=
                        std::abs(tile.Channel(x - left, y, c) -
                                 wholeImage[(static_cast<size_t>(y) * kWidth + x) * 4 + c]) > 2;
    }
    EXPECT_EQ(wrong, 0);
}

// A lens pitch of 0 gives no quotient of lenticular width and pitch: the frame is drawn with
// the fewest views, two, and succeeds, as a pitch that gives two views does.
TEST(PluginStereoFrame, ZeroLensPitchDrawsTwoViews) {
    const std::vector<uint8_t> zero =
        RenderFrame(32, 16, KivStereoType::VerticalInterlaced, 0, [](RenderState& state) {
            state.printResolution = 300.0f;
            state.settings.lensPitch = 0.0f;
        });
    const std::vector<uint8_t> two =
        RenderFrame(32, 16, KivStereoType::VerticalInterlaced, 0, [](RenderState& state) {
            state.printResolution = 80.0f;
            state.settings.lensPitch = 40.0f;
        });
    EXPECT_EQ(Differences(zero, two, 1), 0);
}

// Each subpixel of the eight-view screen's frame shows its view of the slanted pattern: red,
// green and blue of image pixel (x, y) come from views (3x + y) mod 8 and the next two, each
// the same view that the host gets alone as single view v + 1. The views are drawn at the
// screen's view size and sampled at the pixels' centres, so pixels on the quads' edges may
// differ.
TEST(PluginStereoFrame, EightViewFrameMixesItsViewsByThePattern) {
    constexpr int kWidth = 96, kHeight = 60, kViews = 8;
    auto eightViews = [](RenderState& state) {
        state.printResolution = 320.0f;
        state.settings.lensPitch = 40.0f;
    };
    const std::vector<uint8_t> mixed =
        RenderFrame(kWidth, kHeight, KivStereoType::Alioscopy, 0, eightViews);
    std::vector<std::vector<uint8_t>> views;
    for (int v = 0; v < kViews; ++v)
        views.push_back(RenderFrame(kWidth, kHeight, KivStereoType::Alioscopy, v + 1, eightViews));
    Keep("eight_views", mixed, kWidth, kHeight);
    ASSERT_GT(Differences(views[0], views[kViews - 1], 8), 40) << "the outer views differ";
    auto mismatches = [&](int rowStep) {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int view = ((3 * x + c + rowStep * y) % kViews + kViews) % kViews;
                    const size_t p = (static_cast<size_t>(y) * kWidth + x) * 4 + c;
                    wrong += std::abs(mixed[p] - views[view][p]) > 8 ? 1 : 0;
                }
        return wrong;
    };
    const int subpixels = kWidth * kHeight * 3;
    EXPECT_LT(mismatches(1), subpixels / 50);
    EXPECT_GT(mismatches(-1), 2 * mismatches(1)) << "the slant is told apart from its mirror";
}

// A frame that draws no stereo pair with stereo still on (a texture-space pass) combines
// nothing with the left eye an earlier anaglyph frame kept: its pixels are those of the same
// frame in a fresh layer.
TEST(PluginStereoFrame, FrameWithoutAStereoPairCombinesNoKeptEye) {
    constexpr int kWidth = 48, kHeight = 32;
    auto textureSpace = [](StereoHost& h) {
        KivRenderSettings& s = h.host.record->state.settings;
        s.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        std::fill(h.pixels.begin(), h.pixels.end(), uint8_t{0x5a});
    };
    StereoHost after(kWidth, kHeight);
    after.Stereo(KivStereoType::RedBlue);
    ASSERT_EQ(after.Render(), 0);
    textureSpace(after);
    const int16_t afterResult = after.host.Call(kRender);

    StereoHost fresh(kWidth, kHeight);
    fresh.Stereo(KivStereoType::RedBlue);
    textureSpace(fresh);
    EXPECT_EQ(fresh.Render(), afterResult);
    EXPECT_EQ(Differences(Frame(after), Frame(fresh), 0), 0);
}

// Volumes asked of a scene that holds none: the volume entry logs why it cannot draw them and
// the frame succeeds with its cleared, transparent pixels.
TEST(PluginStereoFrame, VolumesOfASurfaceSceneLeaveTheFrameCleared) {
    StereoHost h(32, 24);
    h.host.record->state.settings.volumesOn = 1;
    ASSERT_EQ(h.Render(), 0);
    const std::vector<uint8_t> frame = Frame(h);
    int opaque = 0;
    for (size_t p = 3; p < frame.size(); p += 4)
        opaque += frame[p] != 0 ? 1 : 0;
    EXPECT_EQ(opaque, 0);
}
