// Whole frames of real models through the plug-in, as a user gets them from the reference
// host: each model imported by the host's own importer, framed by its own camera, without a
// floor, on a transparent background, and rendered in the lit OpenGL modes. Every frame is
// checked against the ray tracer's frame of the same scene, which no GL code draws, with its
// diffuse inter-reflection off (no OpenGL mode draws light that bounces off other surfaces). Pixels
// count as covered from half alpha (the silhouettes) and as fully covered from alpha 250 (the
// colours); levels are of 255.
//
// - Solid and the stereo modes' left view (against the ray tracer's own stereo frame):
//   silhouette overlap (intersection over union) at least 0.93 and a mean colour
//   difference on the fully covered pixels of at most 20.
// - Flat shades each face with its own normal where the ray tracer interpolates: facets
//   differ pixel by pixel and agree on average, so its colour is compared as 4 x 4 block
//   means, at most 20.
// - Lighting Only shows the light without the material: its luminance, scaled by the ratio
//   of the two frames' mean luminance (the material's mean tone), differs from the ray
//   tracer's by at most 20, and on average it is not darker than the ray tracer's frame
//   (by more than a quarter): a white material under the same light. Its reference is the
//   ray tracer's frame with every texture white, since a texture's pattern is material.
// - Cartoon bands the light into a few tones under a thick outline: the outline may reach 2
//   pixels past the ray tracer's silhouette, which it must cover, and the bands must follow
//   the light: grouped by tone, brighter bands cover brighter ray-traced pixels (away from
//   the outline, which follows the silhouette; black is ink, not a band), and with its ink
//   it is on average at least half as bright as the ray tracer's frame.
// - Unlit Texture shows the material's colour without the light: its chromaticity (r, g, b
//   over their sum, where the pixel is not nearly black) differs from the ray tracer's by at
//   most 0.1 on average (the lit colour is whitened by highlights).
// - Edges Solid and Vertices Solid draw lines and dots of the lit material: what they draw
//   lies on the ray tracer's silhouette (within the dots' radius), and is lit: on average at
//   least 40 % as bright as the ray-traced pixels under it (the hidden ones show through,
//   darker than the faces in front of them).
// - Sketch must keep the light's tones: where the ray tracer shows the surface brightly lit
//   (4 x 4 block means of 150 or more), most of the sketch is lit paper (200 or more); its
//   outline as in Cartoon. Dark materials leave no such blocks, and only the outline counts.
// Textures embedded in a model may reach both renderers as white: the checks hold either way.
//
// The frames are small (they run under the sanitizers too). With MARVANE_LOOK_DIR set, every
// frame goes there as a PNG, and each comparison prints its figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostImage.h"
#include "host/HostLayer.h"
#include "host/HostProgress.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "host/RenderModes.h"
#include "host/model/ModelImport.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

using namespace marvane_host;

constexpr int kSide = 80;
constexpr int kRayTracedPasses = 6;
constexpr int kHalfCovered = 128;
constexpr int kFullyCovered = 250;
constexpr double kLeastOverlap = 0.93;
constexpr double kMostLitDifference = 20.0;
constexpr int kFacetBlock = 4;
// The lit frame's white highlights and grey ambient light take some colour out.
constexpr double kMostChromaticityDifference = 0.1;
// Below this sum of r, g and b a pixel's chromaticity is mostly noise.
constexpr double kLeastChromaticitySum = 72.0;
constexpr int kOutlineSlack = 2;  // pixels of ink past the silhouette
constexpr int kDotSlack = 3;      // half the host's vertex dots, and a pixel of rounding
// Hidden edges and vertices show through in these modes, darker than the faces over them.
constexpr double kMostBrightnessRatio = 2.5;
constexpr int kBandWidth = 32;  // levels of one cartoon tone group
constexpr double kLeastBandShare = 0.03;
constexpr double kBandOrderSlack = 12.0;
// Ink darkens a cartoon, but its bands are lit as the ray tracer lights the model: on average
// at least half as bright.
constexpr double kMostCartoonDarkening = 2.0;
// Sketch: blocks that the ray tracer shows at least this bright are lit paper in the sketch
// (a block mean of kLitPaper or more), many of them, when there are enough to tell. A sketch
// that hatches its lit side leaves none; the grey Wuson model, lit little above kBrightlyLit,
// leaves between 0.49 and 0.52 of its 85 from run to run, as the ray-traced reference's
// jitter moves blocks across that line.
constexpr double kBrightlyLit = 150.0;
constexpr double kLitPaper = 200.0;
constexpr long kLeastBrightBlocks = 10;
constexpr double kLeastPaperShare = 0.4;
// Lighting Only lights a white material: on average never much darker than the ray tracer's
// frame of the model's own materials.
constexpr double kMostLightingOnlyDarkening = 1.25;

// The sample models' folder, or empty when the package is missing.
std::string SampleModels() {
    for (const char* folder : {"/usr/share/assimp-testmodels/models", "/usr/share/assimp/models"})
        if (std::filesystem::is_directory(folder)) return folder;
    return {};
}

struct ModelCase {
    const char* name;
    const char* path;  // under the sample folder, or absolute
    int side;          // thin parts need more pixels than the outline of the stylised modes
    // The least intersection over union of the lit modes' silhouettes with the ray tracer's.
    // Where a model's silhouette is mostly the edges of thin parts, the ray tracer's jitter
    // decides the coverage of most of its pixels: the spider's legs move its overlap between
    // 0.936 and 0.955 from run to run.
    double leastOverlap = kLeastOverlap;
};

const ModelCase kModels[] = {
    {"bunny", "/usr/share/glmark2/models/bunny.obj", kSide},
    {"duck", "Collada/duck.dae", kSide},
    {"wuson", "AC/Wuson.ac", 2 * kSide},
    {"spider", "OBJ/spider.obj", 2 * kSide, 0.9},
    {"box-embedded", "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", kSide},
    {"cubes", "FBX/cubes_with_names.fbx", kSide},
};

enum class Check { Lit, Faceted, LightingOnly, Banded, Unlit, Lines, Dots, Tones };

struct ModeCase {
    const char* mode;  // the host's name of the row
    Check check;
    bool leftView = false;  // side by side: the left half is the left eye
};

const ModeCase kModes[] = {
    {"Solid", Check::Lit},
    {"Flat", Check::Faceted},
    {"Lighting Only", Check::LightingOnly},
    {"Cartoon", Check::Banded},
    {"Unlit Texture", Check::Unlit},
    {"Edges Solid", Check::Lines},
    {"Vertices Solid", Check::Dots},
    {"Stereo Side-by-Side Parallel", Check::Lit, true},
    {"Sketch", Check::Tones},
};

// The same textures, every one of them white at its own size: the same layer ids, since the
// store hands them out in the order of adding.
void AddWhiteCopies(const HostTextureStore& textures, HostTextureStore& white) {
    for (int32_t id = 1; textures.ImageOf(id) != nullptr; ++id) {
        RgbaImage image = *textures.ImageOf(id);
        std::fill(image.pixels.begin(), image.pixels.end(), uint8_t{255});
        white.Add(*textures.NameOf(id), std::move(image));
    }
}

double Luminance(const uint8_t* p) {
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

bool Covered(const RgbaImage& image, int x, int y) {
    return image.At(x, y)[3] >= kHalfCovered;
}
bool FullyCovered(const RgbaImage& image, int x, int y) {
    return image.At(x, y)[3] >= kFullyCovered;
}

// The left eye's half of a side-by-side frame, stretched back to the full width.
RgbaImage LeftView(const RgbaImage& frame) {
    RgbaImage left = frame;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            std::copy_n(frame.At(x / 2, y), 4, left.At(x, y));
    return left;
}

// The mean of each block x block square that both frames cover fully.
struct BlockMeans {
    std::vector<std::array<double, 3>> frame, reference;
};
BlockMeans MeansOfBlocks(const RgbaImage& frame, const RgbaImage& reference, int block) {
    BlockMeans means;
    for (int by = 0; by + block <= frame.height; by += block)
        for (int bx = 0; bx + block <= frame.width; bx += block) {
            std::array<double, 3> a{}, b{};
            bool full = true;
            for (int y = by; y < by + block && full; ++y)
                for (int x = bx; x < bx + block && full; ++x) {
                    full = FullyCovered(frame, x, y) && FullyCovered(reference, x, y);
                    for (int c = 0; c < 3; ++c) {
                        a[c] += frame.At(x, y)[c] / double(block * block);
                        b[c] += reference.At(x, y)[c] / double(block * block);
                    }
                }
            if (!full) continue;
            means.frame.push_back(a);
            means.reference.push_back(b);
        }
    return means;
}

struct Figures {
    double overlap = 0.0;              // intersection over union of the silhouettes
    double referenceCovered = 0.0;     // share of the ray-traced silhouette that the frame covers
    double onSilhouette = 0.0;         // share of the frame's pixels near the ray-traced silhouette
    double difference = 0.0;           // mean colour difference, fully covered pixels
    double blockDifference = 0.0;      // the same of 4 x 4 block means
    double luminanceDifference = 0.0;  // after scaling by the mean luminance ratio
    double brightness = 0.0;           // mean luminance ratio, reference over frame
    double chromaticity = 0.0;
    bool bandsFollowTheLight = false;
    long brightBlocks = 0;    // 4 x 4 blocks the ray tracer shows brightly lit
    double paperShare = 0.0;  // of those, the share the frame leaves as lit paper
    long covered = 0;
};

double ShareNear(const RgbaImage& frame, const RgbaImage& reference, int slack) {
    long drawn = 0, near = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            if (!Covered(frame, x, y)) continue;
            ++drawn;
            bool found = false;
            for (int dy = -slack; dy <= slack && !found; ++dy)
                for (int dx = -slack; dx <= slack && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < frame.width && v < frame.height &&
                            Covered(reference, u, v);
                }
            near += found;
        }
    return drawn > 0 ? double(near) / drawn : 0.0;
}

// A pixel within the outline's width of the ray-traced silhouette's edge.
bool NearOutline(const RgbaImage& reference, int x, int y) {
    for (int dy = -kOutlineSlack; dy <= kOutlineSlack; ++dy)
        for (int dx = -kOutlineSlack; dx <= kOutlineSlack; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= reference.width || v >= reference.height ||
                !Covered(reference, u, v))
                return true;
        }
    return false;
}

// Tones of the frame grouped by kBandWidth levels: in the groups of at least kLeastBandShare
// of the pixels, the ray tracer's mean luminance rises with the frame's tone. The black group
// is ink, drawn over lit and dark alike.
bool BandsFollowTheLight(const std::vector<std::pair<double, double>>& tones) {
    std::map<int, std::pair<double, long>> bands;
    for (const auto& [tone, light] : tones) {
        if (tone < kBandWidth) continue;  // black: the ink of outlines and creases
        auto& band = bands[static_cast<int>(tone) / kBandWidth];
        band.first += light;
        ++band.second;
    }
    double previous = -1e9;
    int counted = 0;
    for (const auto& [index, band] : bands) {
        if (band.second < kLeastBandShare * double(tones.size())) continue;
        const double mean = band.first / double(band.second);
        if (mean + kBandOrderSlack < previous) return false;
        previous = std::max(previous, mean);
        ++counted;
    }
    return counted >= 1;
}

Figures Compare(const RgbaImage& frame, const RgbaImage& reference, int nearSlack) {
    Figures f;
    long both = 0, either = 0, referencePixels = 0, referenceDrawn = 0, chromaPixels = 0;
    double sum = 0.0, chroma = 0.0, lumaFrame = 0.0, lumaReference = 0.0;
    std::vector<std::pair<double, double>> tones;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const bool inA = Covered(frame, x, y), inB = Covered(reference, x, y);
            both += inA && inB;
            either += inA || inB;
            referencePixels += inB;
            referenceDrawn += inA && inB;
            if (!FullyCovered(frame, x, y) || !FullyCovered(reference, x, y)) continue;
            const uint8_t* a = frame.At(x, y);
            const uint8_t* b = reference.At(x, y);
            ++f.covered;
            double d = 0.0, sumA = 1e-9, sumB = 1e-9;
            for (int c = 0; c < 3; ++c) {
                d += std::fabs(double(a[c]) - b[c]);
                sumA += a[c];
                sumB += b[c];
            }
            sum += d / 3.0;
            if (sumA >= kLeastChromaticitySum && sumB >= kLeastChromaticitySum) {
                ++chromaPixels;
                for (int c = 0; c < 3; ++c)
                    chroma += std::fabs(a[c] / sumA - b[c] / sumB) / 3.0;
            }
            lumaFrame += Luminance(a);
            lumaReference += Luminance(b);
            if (!NearOutline(reference, x, y)) tones.emplace_back(Luminance(a), Luminance(b));
        }
    f.overlap = either > 0 ? double(both) / either : 0.0;
    f.referenceCovered = referencePixels > 0 ? double(referenceDrawn) / referencePixels : 0.0;
    f.onSilhouette = ShareNear(frame, reference, nearSlack);
    if (f.covered == 0) return f;
    const double n = double(f.covered);
    f.difference = sum / n;
    f.chromaticity = chromaPixels > 0 ? chroma / double(chromaPixels) : 0.0;
    f.brightness = lumaFrame > 0.0 ? lumaReference / lumaFrame : 0.0;
    for (const auto& [a, b] : tones)
        f.luminanceDifference += std::fabs(std::min(255.0, a * f.brightness) - b) / n;
    f.bandsFollowTheLight = BandsFollowTheLight(tones);

    const BlockMeans blocks = MeansOfBlocks(frame, reference, kFacetBlock);
    const auto luminance = [](const std::array<double, 3>& m) {
        return 0.2126 * m[0] + 0.7152 * m[1] + 0.0722 * m[2];
    };
    long paper = 0;
    for (std::size_t i = 0; i < blocks.frame.size(); ++i) {
        double d = 0.0;
        for (int c = 0; c < 3; ++c)
            d += std::fabs(blocks.frame[i][c] - blocks.reference[i][c]) / 3.0;
        f.blockDifference += d / double(blocks.frame.size());
        if (luminance(blocks.reference[i]) < kBrightlyLit) continue;
        ++f.brightBlocks;
        paper += luminance(blocks.frame[i]) >= kLitPaper;
    }
    f.paperShare = f.brightBlocks > 0 ? double(paper) / double(f.brightBlocks) : 0.0;
    return f;
}

void Look(const std::string& name, const RgbaImage& picture) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    std::string error;
    WritePNGFile(std::string(folder) + "/" + name + ".png", picture, error);
}

void CheckMode(const ModeCase& mode, const RgbaImage& frame, const RgbaImage& reference,
               const ModelCase& model) {
    const int slack = mode.check == Check::Banded || mode.check == Check::Tones ? kOutlineSlack
                      : mode.check == Check::Dots                               ? kDotSlack
                                                                                : 1;
    const Figures f = Compare(frame, reference, slack);
    if (std::getenv("MARVANE_LOOK_DIR") != nullptr)
        std::printf(
            "%-13s %-29s overlap %.3f covers %.3f near %.3f  difference %5.1f blocks %5.1f "
            "luminance %5.1f brightness %.2f chroma %.3f bands %d paper %.2f of %ld\n",
            model.name, mode.mode, f.overlap, f.referenceCovered, f.onSilhouette, f.difference,
            f.blockDifference, f.luminanceDifference, f.brightness, f.chromaticity,
            f.bandsFollowTheLight ? 1 : 0, f.paperShare, f.brightBlocks);
    const std::string label = std::string(model.name) + " " + mode.mode;
    ASSERT_GT(f.covered, 0) << label;
    switch (mode.check) {
        case Check::Lit:
            EXPECT_GE(f.overlap, model.leastOverlap) << label;
            EXPECT_LE(f.difference, kMostLitDifference) << label;
            break;
        case Check::Faceted:
            EXPECT_GE(f.overlap, model.leastOverlap) << label;
            EXPECT_LE(f.blockDifference, kMostLitDifference) << label;
            break;
        case Check::LightingOnly:
            EXPECT_GE(f.overlap, model.leastOverlap) << label;
            EXPECT_LE(f.luminanceDifference, kMostLitDifference) << label;
            EXPECT_LE(f.brightness, kMostLightingOnlyDarkening) << label;
            break;
        case Check::Banded:
            EXPECT_GE(f.referenceCovered, kLeastOverlap) << label;
            EXPECT_GE(f.onSilhouette, kLeastOverlap) << label;
            EXPECT_TRUE(f.bandsFollowTheLight) << label;
            EXPECT_LE(f.brightness, kMostCartoonDarkening) << label;
            break;
        case Check::Unlit:
            EXPECT_GE(f.overlap, model.leastOverlap) << label;
            EXPECT_LE(f.chromaticity, kMostChromaticityDifference) << label;
            break;
        case Check::Lines:
        case Check::Dots:
            EXPECT_GE(f.onSilhouette, kLeastOverlap) << label;
            EXPECT_LE(f.brightness, kMostBrightnessRatio) << label;
            break;
        case Check::Tones:
            EXPECT_GE(f.referenceCovered, kLeastOverlap) << label;
            EXPECT_GE(f.onSilhouette, kLeastOverlap) << label;
            if (f.brightBlocks >= kLeastBrightBlocks) {
                EXPECT_GE(f.paperShare, kLeastPaperShare) << label;
            }
            break;
    }
}

class ModelFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetCancel();
        std::string error;
        mPlugin = MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        ASSERT_NE(mPlugin, nullptr) << error;
    }
    std::unique_ptr<MarvanePlugin> mPlugin;
};

}  // namespace

TEST_F(ModelFrames, LitModesOfRealModelsMatchTheRayTracer) {
    const std::string samples = SampleModels();
    // Both model packages are in the project's package list, so a missing one is a failure.
    ASSERT_FALSE(samples.empty()) << "the sample models of packages.txt are not installed";
    ASSERT_TRUE(std::filesystem::exists(kModels[0].path)) << kModels[0].path;
    for (const ModelCase& model : kModels) {
        const std::string path = model.path[0] == '/' ? model.path : samples + "/" + model.path;
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        ASSERT_TRUE(ImportModel(path, scene, textures, summary, error)) << model.name << error;
        ASSERT_TRUE(scene.Finish(error)) << model.name << error;
        HostLayer layer(*mPlugin, false);
        RenderOptions traced;
        traced.width = traced.height = model.side;
        traced.hostTile = model.side;
        traced.passes = kRayTracedPasses;
        traced.camera = FramingCamera(summary.box, 35.0f, 1.0f);
        // The OpenGL modes light each surface from the lights alone; the ray tracer's diffuse
        // inter-reflection, which they never draw, stays out of their reference.
        traced.adjustRecord = [](RenderRecord& record) {
            record.state.settings.interreflectionOn = 0;
        };
        const RenderOutcome reference = RenderFrame(layer, scene, textures, traced);
        ASSERT_TRUE(reference.succeeded) << model.name << reference.error;
        Look(std::string(model.name) + "-Ray-Traced", reference.picture);
        const std::vector<RenderModeRow> table = layer.RenderModes();
        ASSERT_FALSE(table.empty()) << "prepared for OpenGL also during a ray-traced frame";
        HostTextureStore whiteTextures;
        AddWhiteCopies(textures, whiteTextures);
        HostLayer whiteLayer(*mPlugin, false);  // none of the layer's cached textures
        const RenderOutcome whiteReference = RenderFrame(whiteLayer, scene, whiteTextures, traced);
        ASSERT_TRUE(whiteReference.succeeded) << model.name << whiteReference.error;
        EXPECT_EQ(whiteLayer.Finish(), 0);
        Look(std::string(model.name) + "-Ray-Traced-White", whiteReference.picture);

        for (const ModeCase& mode : kModes) {
            const std::optional<TableMode> row = TableModeOfName(mode.mode, table);
            ASSERT_TRUE(row) << mode.mode;
            RenderOptions options = traced;
            options.adjustRecord = nullptr;
            ApplyTableMode(*row, options);
            RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
            ASSERT_TRUE(outcome.succeeded) << model.name << " " << mode.mode << outcome.error;
            Look(std::string(model.name) + "-" + ModeFileName(mode.mode), outcome.picture);
            RgbaImage comparedTo =
                mode.check == Check::LightingOnly ? whiteReference.picture : reference.picture;
            if (mode.leftView) {
                // The ray tracer's own stereo frame of the same settings: the same eyes.
                RenderOptions stereo = traced;
                stereo.stereoKind = options.stereoKind;
                const RenderOutcome pair = RenderFrame(layer, scene, textures, stereo);
                ASSERT_TRUE(pair.succeeded) << model.name << pair.error;
                Look(std::string(model.name) + "-Ray-Traced-Stereo", pair.picture);
                comparedTo = LeftView(pair.picture);
            }
            CheckMode(mode, mode.leftView ? LeftView(outcome.picture) : outcome.picture, comparedTo,
                      model);
        }
        EXPECT_EQ(layer.Finish(), 0);
    }
}

// A mirror in a scene whose sky light has no image reflects nothing: black, with the sun's
// highlight, in Solid as in the ray tracer; never the grey noise of whatever texture the
// environment's unit held.
TEST_F(ModelFrames, MirrorWithoutAnEnvironmentIsBlackWithItsHighlight) {
    HostScene scene;
    HostTextureStore textures;
    HostMaterialData mirror;
    mirror.name = "mirror";
    mirror.diffuse = {0.0f, 0.0f, 0.0f};
    mirror.specular = {1.0f, 1.0f, 1.0f};
    mirror.shininess = 0.6f;
    mirror.reflectivity = 1.0f;
    const int32_t material = scene.AddMaterial(mirror);
    ASSERT_TRUE(scene.AddMesh(SphereMesh("ball", {0.0f, 0.0f, 0.0f}, 1.0f, 24, 48, material)));
    std::string error;
    ASSERT_TRUE(scene.Finish(error)) << error;
    HostLayer layer(*mPlugin, false);
    RenderOptions options;
    options.width = options.height = 64;
    options.hostTile = 64;
    options.faceStyle = KivFaceStyle::Smooth;
    options.camera = HostCamera{{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, 30.0f};
    const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
    ASSERT_TRUE(outcome.succeeded) << outcome.error;
    Look("mirror-Solid", outcome.picture);
    std::vector<double> levels;
    for (int y = 0; y < outcome.picture.height; ++y)
        for (int x = 0; x < outcome.picture.width; ++x)
            if (outcome.picture.At(x, y)[3] >= kFullyCovered)
                levels.push_back(Luminance(outcome.picture.At(x, y)));
    ASSERT_GT(levels.size(), 500u) << "the ball fills the middle of the frame";
    std::sort(levels.begin(), levels.end());
    EXPECT_LT(levels[levels.size() * 3 / 4], 24.0) << "black where no highlight falls";
    EXPECT_GT(levels.back(), 150.0) << "the sun's highlight";
    EXPECT_EQ(layer.Finish(), 0);
}

// A sky of one colour and no image, the only light, lights a white matte ball with the sky's
// own radiance on every normal: the colour times the intensity, counted once, in Solid from
// the sky's spherical harmonics as in the ray tracer from its sky samples (a convex ball
// shadows none of its own sky).
TEST_F(ModelFrames, SkyOfOneColourLightsAWhiteBallWithItsRadianceOnEveryNormal) {
    constexpr float kColour = 0.25f, kIntensity = 2.0f;
    constexpr double kRadiance = 255.0 * kColour * kIntensity;
    HostScene scene;
    HostTextureStore textures;
    HostMaterialData matte;
    matte.name = "matte";
    matte.diffuse = {1.0f, 1.0f, 1.0f};
    matte.specular = {0.0f, 0.0f, 0.0f};
    const int32_t material = scene.AddMaterial(matte);
    ASSERT_TRUE(scene.AddMesh(SphereMesh("ball", {0.0f, 0.0f, 0.0f}, 1.0f, 24, 48, material)));
    HostLightData sky;
    sky.kind = KivLightKind::ImageBased;
    sky.color = {kColour, kColour, kColour};
    sky.intensity = kIntensity;
    scene.AddLight(sky);
    std::string error;
    ASSERT_TRUE(scene.Finish(error)) << error;
    HostLayer layer(*mPlugin, false);
    for (const uint64_t style : {KivFaceStyle::Smooth, KivFaceStyle::RayTraced}) {
        RenderOptions options;
        options.width = options.height = 64;
        options.hostTile = 64;
        options.passes = kRayTracedPasses;
        options.faceStyle = style;
        options.camera = HostCamera{{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, 30.0f};
        const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
        ASSERT_TRUE(outcome.succeeded) << outcome.error;
        const std::string name = style == KivFaceStyle::Smooth ? "Solid" : "Ray-Traced";
        Look("sky-ball-" + name, outcome.picture);
        std::vector<double> levels;
        for (int y = 0; y < outcome.picture.height; ++y)
            for (int x = 0; x < outcome.picture.width; ++x)
                if (outcome.picture.At(x, y)[3] >= kFullyCovered)
                    levels.push_back(Luminance(outcome.picture.At(x, y)));
        ASSERT_GT(levels.size(), 500u) << name << ": the ball fills the middle of the frame";
        std::sort(levels.begin(), levels.end());
        EXPECT_NEAR(levels[levels.size() / 2], kRadiance, 3.0) << name;
        EXPECT_NEAR(levels[levels.size() / 20], kRadiance, 6.0) << name << ": on every normal";
        EXPECT_NEAR(levels[levels.size() * 19 / 20], kRadiance, 6.0) << name << ": on every normal";
    }
    EXPECT_EQ(layer.Finish(), 0);
}

namespace {

// A frame of the scene in the table's mode of that name, or the ray tracer's with passes.
RenderOutcome RenderNamedMode(HostLayer& layer, HostScene& scene, HostTextureStore& textures,
                              RenderOptions options, const std::string& mode) {
    if (mode == "Ray Traced") {
        options.faceStyle = KivFaceStyle::RayTraced;
        options.adjustRecord = [](RenderRecord& record) {
            record.state.settings.interreflectionOn = 0;
        };
        return RenderFrame(layer, scene, textures, options);
    }
    const std::optional<TableMode> row = TableModeOfName(mode, layer.RenderModes());
    if (!row) {
        RenderOutcome none;
        none.error = "no mode " + mode;
        return none;
    }
    ApplyTableMode(*row, options);
    return RenderFrame(layer, scene, textures, options);
}

// The mean over a pixel's 3 x 3 block of luminance.
double BlockLuminance(const RgbaImage& image, int x, int y) {
    double sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += Luminance(image.At(x + dx, y + dy));
    return sum / 9.0;
}

// Which side of the box each pixel shows, from an unlit frame whose sides wear the colours of
// kSideColours (-1: none, or a pixel on a side's edge). Light colours, so that the lit
// frames' luminance shows every side's shading.
constexpr std::array<std::array<uint8_t, 3>, 6> kSideColours = {{
    {255, 120, 120},
    {120, 255, 120},
    {210, 210, 255},
    {255, 255, 120},
    {120, 255, 255},
    {255, 120, 255},
}};

int SideAt(const RgbaImage& unlit, int x, int y) {
    if (x < 1 || y < 1 || x + 1 >= unlit.width || y + 1 >= unlit.height) return -1;
    auto side = [&](int px, int py) {
        const uint8_t* p = unlit.At(px, py);
        if (p[3] < kFullyCovered) return -1;
        for (int s = 0; s < 6; ++s)
            if (std::abs(p[0] - kSideColours[s][0]) < 20 &&
                std::abs(p[1] - kSideColours[s][1]) < 20 &&
                std::abs(p[2] - kSideColours[s][2]) < 20)
                return s;
        return -1;
    };
    const int s = side(x, y);
    if (s < 0 || side(x - 1, y) != s || side(x + 1, y) != s || side(x, y - 1) != s ||
        side(x, y + 1) != s)
        return -1;
    return s;
}

// The box of BoxMesh as six meshes, side s in the colour kSideColours[s]; its sides in the
// order of BoxMesh: +z, -z, +x, -x, +y, -y.
bool AddSidedBox(HostScene& scene, Float3 centre, Float3 size) {
    const HostMeshData box = BoxMesh("Box", centre, size, 0.0f, 0);
    for (int s = 0; s < 6; ++s) {
        HostMaterialData colour;
        colour.name = "Side " + std::to_string(s);
        colour.diffuse = {kSideColours[s][0] / 255.0f, kSideColours[s][1] / 255.0f,
                          kSideColours[s][2] / 255.0f};
        colour.specular = {0.0f, 0.0f, 0.0f};
        HostMeshData side;
        side.name = "Box side " + std::to_string(s);
        side.material = scene.AddMaterial(colour);
        for (int v = 4 * s; v < 4 * s + 4; ++v) {
            side.positions.push_back(box.positions[v]);
            side.normals.push_back(box.normals[v]);
            side.uvs.push_back(box.uvs[v]);
        }
        side.triangles = {{0, 1, 2}, {0, 2, 3}};
        if (side.material < 0 || !scene.AddMesh(side)) return false;
    }
    return true;
}

// The mean over the rows of the side's pixels of the luminance's standard deviation along the
// row; rows with fewer than 8 of its pixels do not count.
double RowSpread(const RgbaImage& frame, const RgbaImage& unlit, int side) {
    double sum = 0.0;
    int rows = 0;
    for (int y = 0; y < frame.height; ++y) {
        std::vector<double> row;
        for (int x = 0; x < frame.width; ++x)
            if (SideAt(unlit, x, y) == side) row.push_back(Luminance(frame.At(x, y)));
        if (row.size() < 8) continue;
        double mean = 0.0;
        for (double l : row)
            mean += l;
        mean /= static_cast<double>(row.size());
        double variance = 0.0;
        for (double l : row)
            variance += (l - mean) * (l - mean);
        sum += std::sqrt(variance / static_cast<double>(row.size()));
        ++rows;
    }
    return rows > 0 ? sum / rows : -1.0;
}

}  // namespace

// A box whose side the sun meets at a graze (N·L = 0.07, as the default sun meets every side
// that looks along +x) shades that side evenly, in Solid and in Flat as in the ray tracer: a
// row of the flat side varies no more than the ray tracer's noise makes it vary, where a
// depth bias too small for the steep slope would lay stripes of self-shadow across it.
TEST_F(ModelFrames, SideLitAtAGrazeIsEvenWithoutStripesOfSelfShadow) {
    constexpr int kSideOfFrame = 96;
    constexpr int kGrazedSide = 2;  // +x
    constexpr double kNoiseSlack = 1.5;
    HostScene scene;
    HostTextureStore textures;
    ASSERT_TRUE(AddSidedBox(scene, {0.0f, 0.0f, 0.0f}, {1.6f, 1.6f, 1.6f}));
    HostLightData sun;
    sun.kind = KivLightKind::Infinite;
    sun.position = {0.07f * 10.0f, 0.85f * 10.0f, 0.52f * 10.0f};
    scene.AddLight(sun);
    HostLightData sky;
    sky.kind = KivLightKind::ImageBased;
    sky.color = {0.4f, 0.4f, 0.4f};
    scene.AddLight(sky);
    std::string error;
    ASSERT_TRUE(scene.Finish(error)) << error;
    HostLayer layer(*mPlugin, false);
    RenderOptions options;
    options.width = options.height = options.hostTile = kSideOfFrame;
    options.passes = 16;
    options.camera = HostCamera{{3.0f, 2.2f, 3.6f}, {0.0f, 0.0f, 0.0f}, 35.0f};
    // The ray-traced frame first: the layer reports its table once it has drawn a frame.
    const RenderOutcome traced = RenderNamedMode(layer, scene, textures, options, "Ray Traced");
    ASSERT_TRUE(traced.succeeded) << traced.error;
    Look("grazed-box-Ray-Traced", traced.picture);
    const RenderOutcome unlit = RenderNamedMode(layer, scene, textures, options, "Unlit Texture");
    ASSERT_TRUE(unlit.succeeded) << unlit.error;
    Look("grazed-box-Unlit-Texture", unlit.picture);
    const double reference = RowSpread(traced.picture, unlit.picture, kGrazedSide);
    ASSERT_GE(reference, 0.0) << "the grazed side is in view";
    for (const char* mode : {"Solid", "Flat"}) {
        const RenderOutcome outcome = RenderNamedMode(layer, scene, textures, options, mode);
        ASSERT_TRUE(outcome.succeeded) << mode << outcome.error;
        Look(std::string("grazed-box-") + mode, outcome.picture);
        const double spread = RowSpread(outcome.picture, unlit.picture, kGrazedSide);
        if (std::getenv("MARVANE_LOOK_DIR") != nullptr)
            std::printf("grazed box %-6s row spread %.2f, ray traced %.2f\n", mode, spread,
                        reference);
        EXPECT_LE(spread, reference + kNoiseSlack) << mode;
    }
    EXPECT_EQ(layer.Finish(), 0);
}

// A box standing on the floor, lit from the side, keeps its shadow touching it: the floor
// pixels beside the box that the ray tracer shows in its shadow are in shadow in Solid too,
// where a lookup pushed too far off the receiver would leave a lit gap at the contact.
TEST_F(ModelFrames, ShadowOfABoxOnTheFloorTouchesIt) {
    constexpr int kSideOfFrame = 96;
    HostScene scene;
    HostTextureStore textures;
    ASSERT_TRUE(AddSidedBox(scene, {0.0f, 0.6f, 0.0f}, {1.2f, 1.2f, 1.2f}));
    HostMaterialData floor;
    floor.name = "Floor";
    floor.diffuse = {0.8f, 0.8f, 0.8f};
    floor.specular = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(scene.AddMesh(GroundMesh("Floor", 4.0f, 0.0f, scene.AddMaterial(floor))));
    HostLightData sun;
    sun.kind = KivLightKind::Infinite;
    sun.position = {-6.0f, 5.0f, 2.0f};
    scene.AddLight(sun);
    std::string error;
    ASSERT_TRUE(scene.Finish(error)) << error;
    HostLayer layer(*mPlugin, false);
    RenderOptions options;
    options.width = options.height = options.hostTile = kSideOfFrame;
    options.passes = 16;
    options.camera = HostCamera{{1.5f, 3.0f, 5.0f}, {-0.6f, 0.3f, 0.0f}, 40.0f};
    const RenderOutcome traced = RenderNamedMode(layer, scene, textures, options, "Ray Traced");
    ASSERT_TRUE(traced.succeeded) << traced.error;
    const RenderOutcome unlit = RenderNamedMode(layer, scene, textures, options, "Unlit Texture");
    ASSERT_TRUE(unlit.succeeded) << unlit.error;
    const RenderOutcome solid = RenderNamedMode(layer, scene, textures, options, "Solid");
    ASSERT_TRUE(solid.succeeded) << solid.error;
    Look("box-on-floor-Ray-Traced", traced.picture);
    Look("box-on-floor-Solid", solid.picture);
    // Floor pixels: grey in the unlit frame; beside the box: a side's pixel within 2.
    auto isFloor = [&](int x, int y) {
        const uint8_t* p = unlit.picture.At(x, y);
        return p[3] >= kFullyCovered && std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 8 &&
               p[0] > 120;
    };
    std::vector<double> tracedFloor, solidFloor;
    for (int y = 1; y + 1 < kSideOfFrame; ++y)
        for (int x = 1; x + 1 < kSideOfFrame; ++x)
            if (isFloor(x, y)) {
                tracedFloor.push_back(BlockLuminance(traced.picture, x, y));
                solidFloor.push_back(BlockLuminance(solid.picture, x, y));
            }
    ASSERT_GT(tracedFloor.size(), 500u);
    std::sort(tracedFloor.begin(), tracedFloor.end());
    std::sort(solidFloor.begin(), solidFloor.end());
    const double tracedLit = tracedFloor[tracedFloor.size() * 3 / 4];
    const double solidLit = solidFloor[solidFloor.size() * 3 / 4];
    int contact = 0, attached = 0;
    for (int y = 3; y + 3 < kSideOfFrame; ++y)
        for (int x = 3; x + 3 < kSideOfFrame; ++x) {
            if (!isFloor(x, y) || BlockLuminance(traced.picture, x, y) > 0.6 * tracedLit) continue;
            bool beside = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    beside = beside || SideAt(unlit.picture, x + dx, y + dy) >= 0 ||
                             (unlit.picture.At(x + dx, y + dy)[3] >= kFullyCovered &&
                              !isFloor(x + dx, y + dy));
            if (!beside) continue;
            ++contact;
            if (Luminance(solid.picture.At(x, y)) <= 0.6 * solidLit) ++attached;
        }
    if (std::getenv("MARVANE_LOOK_DIR") != nullptr)
        std::printf("box on floor: %d of %d shadowed floor pixels at the contact in shadow\n",
                    attached, contact);
    ASSERT_GT(contact, 10) << "the shadow meets the box in view";
    EXPECT_GE(attached, contact * 3 / 4);
    EXPECT_EQ(layer.Finish(), 0);
}

// Real models under the default sun: a shadow map must not cut their light off in dashes
// along the faces' edges (the duck's neck and terminator), in stripes (the textured box's
// side, which the sun meets at a graze) nor in bands (cubes whose normals are smoothed
// across their corners). Against the same frame without shadows, few pixels may
// lose light alone, a pixel whose neighbours on either side keep theirs; and against the
// ray tracer's frame, few may be much darker.
TEST_F(ModelFrames, RealModelsCarryNoDashesStripesOrBandsOfSelfShadow) {
    constexpr int kSideOfFrame = 160;
    constexpr double kLost = 16.0;  // levels of light a dash takes
    constexpr double kKept = 6.0;   // at most this little its neighbours lose
    constexpr double kDarker = 40.0;
    // The duck keeps 9 of its 6,300 pixels as dashes, 20 with the receiver's plane alone and
    // 49 with a bound of 4 on its slope, where the textured box's stripes make 58 of its
    // 12,800 and the smoothed cubes lose 4 % of theirs to bands.
    constexpr double kMostDashShare = 0.002;
    constexpr double kMostDarkShare = 0.02;
    const std::string samples = SampleModels();
    ASSERT_FALSE(samples.empty()) << "the sample models of packages.txt are not installed";
    const std::pair<const char*, std::string> models[] = {
        {"duck", samples + "/Collada/duck.dae"},
        {"box-textured", samples + "/glTF2/BoxTextured-glTF/BoxTextured.gltf"},
        {"blend-box", samples + "/BLEND/box.blend"},
        {"glmark-cube", "/usr/share/glmark2/models/cube.3ds"},
    };
    for (const auto& [name, path] : models) {
        // The light lost to shadow, by pixel: the frame without shadows less the frame with.
        std::vector<RenderOutcome> frames;
        for (const bool shadows : {true, false}) {
            HostScene scene;
            HostTextureStore textures;
            ModelSummary summary;
            std::string error;
            ASSERT_TRUE(ImportModel(path, scene, textures, summary, error)) << name << error;
            ASSERT_TRUE(scene.Finish(error)) << name << error;
            for (KivLight* light = scene.Scene()->lights; light != nullptr;
                 light = KivListNext(light))
                light->castsShadows = shadows ? 1 : 0;
            HostLayer layer(*mPlugin, false);
            RenderOptions options;
            options.width = options.height = options.hostTile = kSideOfFrame;
            options.passes = 16;
            options.camera = FramingCamera(summary.box, 35.0f, 1.0f);
            // A ray-traced frame first, also where it is not needed: the layer reports its
            // table once it has drawn a frame.
            if (!shadows) options.passes = 1;
            const RenderOutcome traced =
                RenderNamedMode(layer, scene, textures, options, "Ray Traced");
            ASSERT_TRUE(traced.succeeded) << name << traced.error;
            if (shadows) frames.push_back(traced);
            frames.push_back(RenderNamedMode(layer, scene, textures, options, "Solid"));
            ASSERT_TRUE(frames.back().succeeded) << name << frames.back().error;
            EXPECT_EQ(layer.Finish(), 0);
        }
        const RgbaImage& traced = frames[0].picture;
        const RgbaImage& solid = frames[1].picture;
        const RgbaImage& unshadowed = frames[2].picture;
        Look(std::string("self-shadow-") + name + "-Ray-Traced", traced);
        Look(std::string("self-shadow-") + name + "-Solid", solid);
        Look(std::string("self-shadow-") + name + "-Solid-Unshadowed", unshadowed);
        auto lost = [&](int x, int y) {
            return Luminance(unshadowed.At(x, y)) - Luminance(solid.At(x, y));
        };
        long covered = 0, dashes = 0, dark = 0;
        for (int y = 1; y + 1 < kSideOfFrame; ++y)
            for (int x = 1; x + 1 < kSideOfFrame; ++x) {
                if (solid.At(x, y)[3] < kFullyCovered || traced.At(x, y)[3] < kFullyCovered)
                    continue;
                ++covered;
                const bool alone = (lost(x - 1, y) < kKept && lost(x + 1, y) < kKept) ||
                                   (lost(x, y - 1) < kKept && lost(x, y + 1) < kKept);
                if (lost(x, y) > kLost && alone) ++dashes;
                if (Luminance(solid.At(x, y)) < BlockLuminance(traced, x, y) - kDarker) ++dark;
            }
        ASSERT_GT(covered, 1000) << name;
        const double dashShare = static_cast<double>(dashes) / static_cast<double>(covered);
        const double darkShare = static_cast<double>(dark) / static_cast<double>(covered);
        if (std::getenv("MARVANE_LOOK_DIR") != nullptr)
            std::printf(
                "%-12s of %ld pixels: %ld dashes (%.4f), %ld much darker than the ray "
                "tracer's (%.4f)\n",
                name, covered, dashes, dashShare, dark, darkShare);
        EXPECT_LE(dashShare, kMostDashShare) << name;
        EXPECT_LE(darkShare, kMostDarkShare) << name;
    }
}

// The demo's glass sphere (transparency 0.92) in Solid keeps the light its surface reflects
// whole, as the ray tracer shows it: the key light's highlight above 200, and over what lies
// behind it the sky's reflection, where weighing the reflected light by the glass's opacity
// left a veil of 8 %. Its pixels: where the Normals frame changes when the sphere is taken
// away.
TEST_F(ModelFrames, GlassKeepsItsHighlightAndTheSkysReflectionWhole) {
    constexpr int kWidth = 192, kHeight = 128;
    constexpr int32_t kGlassMesh = 1;  // the demo's meshes: the ground, then the glass sphere
    constexpr double kLeastHighlight = 200.0;
    constexpr double kDarkBehind = 120.0;
    constexpr double kLeastReflection = 6.0;
    std::vector<RgbaImage> depth, solid;
    for (const bool glass : {true, false}) {
        HostScene scene;
        HostTextureStore textures;
        std::string error;
        ASSERT_TRUE(AddDemoScene(scene, textures, error)) << error;
        ASSERT_TRUE(AddDemoEnvironment(scene, textures));
        ASSERT_TRUE(scene.Finish(error)) << error;
        if (!glass) scene.MoveMesh(kGlassMesh, {0.0f, -100.0f, 0.0f});
        HostLayer layer(*mPlugin, false);
        RenderOptions options;
        options.width = options.hostTile = kWidth;
        options.height = kHeight;
        options.passes = 1;
        options.camera = DemoCamera();
        ASSERT_TRUE(RenderNamedMode(layer, scene, textures, options, "Ray Traced").succeeded);
        for (const char* mode : {"Normals", "Solid"}) {
            const RenderOutcome outcome = RenderNamedMode(layer, scene, textures, options, mode);
            ASSERT_TRUE(outcome.succeeded) << mode << outcome.error;
            (std::string(mode) == "Solid" ? solid : depth).push_back(outcome.picture);
        }
        EXPECT_EQ(layer.Finish(), 0);
    }
    Look("glass-Solid", solid[0]);
    Look("glass-Solid-without", solid[1]);
    double brightest = 0.0, added = 0.0;
    long pixels = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* a = depth[0].At(x, y);
            const uint8_t* b = depth[1].At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[3] - b[3]) < 3) continue;
            // The ground behind only, and the highlight where it lies over a dark square.
            if (solid[0].At(x, y)[3] < kFullyCovered || solid[1].At(x, y)[3] < kFullyCovered)
                continue;
            const double l = Luminance(solid[0].At(x, y)), behind = Luminance(solid[1].At(x, y));
            if (behind < kDarkBehind) brightest = std::max(brightest, l);
            ++pixels;
            added += l - behind;
        }
    ASSERT_GT(pixels, 500) << "the glass sphere is in view";
    added /= static_cast<double>(pixels);
    if (std::getenv("MARVANE_LOOK_DIR") != nullptr)
        std::printf("glass: %ld pixels, brightest %.1f, adds %.1f over what lies behind\n", pixels,
                    brightest, added);
    EXPECT_GT(brightest, kLeastHighlight) << "the key light's highlight";
    EXPECT_GT(added, kLeastReflection) << "the sky's reflection";
}

// A ball over a dark floor, under the engine's ground plane with a mirroring ground-plane
// material of opacity 0.4: Solid shows the ball's mirror image on the floor where the ray
// tracer shows it, about as bright: weighed by the opacity once, not twice. Each renderer's
// reflection is its frame with the reflecting ground less its frame without; the ray tracer also
// dims the whole floor by the ground's opacity, which only moves its reflection's level (the median
// of the frame is taken off). No sky: the ray tracer's ground would mirror it everywhere, which the
// engine's ground plane does not. Without a screen size from the host, or without the ground-plane
// mesh, the engine draws no mirror image.
TEST_F(ModelFrames, ReflectingGroundMirrorsTheSceneWhereTheRayTracerDoes) {
    constexpr int kSideOfFrame = 96;
    constexpr double kBrightened = 12.0;
    constexpr double kLeastOverlap = 0.8;
    constexpr double kLeastBrightness = 0.75;  // of the ray tracer's mirror image
    std::vector<RenderOutcome> frames;         // ray traced and Solid, with and without the mirror
    for (const bool mirror : {true, false}) {
        HostScene scene;
        HostTextureStore textures;
        HostMaterialData floor;
        floor.name = "Floor";
        floor.diffuse = {0.15f, 0.15f, 0.15f};
        floor.specular = {0.0f, 0.0f, 0.0f};
        HostMaterialData white;
        white.name = "White";
        white.diffuse = {0.9f, 0.9f, 0.9f};
        white.specular = {0.0f, 0.0f, 0.0f};
        HostMaterialData ground;
        ground.name = "Ground Plane";
        ground.groundPlane = true;
        ground.diffuse = {0.0f, 0.0f, 0.0f};
        ground.specular = {1.0f, 1.0f, 1.0f};
        ground.reflectivity = mirror ? 1.0f : 0.0f;
        ground.transparency = 0.6f;
        const int32_t floorIndex = scene.AddMaterial(floor);
        const int32_t whiteIndex = scene.AddMaterial(white);
        const int32_t groundIndex = scene.AddMaterial(ground);
        ASSERT_TRUE(scene.AddMesh(GroundMesh("Floor", 4.0f, 0.0f, floorIndex)));
        ASSERT_TRUE(
            scene.AddMesh(SphereMesh("Ball", {0.0f, 0.9f, 0.0f}, 0.8f, 24, 48, whiteIndex)));
        if (mirror) {
            HostMeshData plane = GroundMesh("Ground Plane", 4.0f, 0.002f, groundIndex);
            plane.groundPlane = true;
            ASSERT_TRUE(scene.AddMesh(plane));
        }
        // A lamp below the ball's middle lights the half that the mirror shows.
        HostLightData lamp;
        lamp.kind = KivLightKind::Point;
        lamp.position = {2.5f, 0.4f, 3.0f};
        scene.AddLight(lamp);
        std::string error;
        ASSERT_TRUE(scene.Finish(error)) << error;
        HostLayer layer(*mPlugin, false);
        RenderOptions options;
        options.width = options.height = options.hostTile = kSideOfFrame;
        options.passes = 16;
        options.camera = HostCamera{{0.0f, 2.4f, 5.0f}, {0.0f, 0.2f, 0.0f}, 42.0f};
        for (const char* mode : {"Ray Traced", "Solid"}) {
            frames.push_back(RenderNamedMode(layer, scene, textures, options, mode));
            ASSERT_TRUE(frames.back().succeeded) << mode << frames.back().error;
        }
        EXPECT_EQ(layer.Finish(), 0);
    }
    Look("mirror-ground-Ray-Traced", frames[0].picture);
    Look("mirror-ground-Solid", frames[1].picture);
    // What the mirror adds, by pixel, less its median over the frame.
    auto added = [&](int with, int without) {
        std::vector<double> d;
        for (int y = 1; y + 1 < kSideOfFrame; ++y)
            for (int x = 1; x + 1 < kSideOfFrame; ++x)
                d.push_back(BlockLuminance(frames[with].picture, x, y) -
                            BlockLuminance(frames[without].picture, x, y));
        std::vector<double> sorted = d;
        std::sort(sorted.begin(), sorted.end());
        for (double& v : d)
            v -= sorted[sorted.size() / 2];
        return d;
    };
    const std::vector<double> traced = added(0, 2), solid = added(1, 3);
    long both = 0, either = 0;
    double tracedSum = 0.0, solidSum = 0.0;
    for (std::size_t i = 0; i < traced.size(); ++i) {
        const bool t = traced[i] > kBrightened, s = solid[i] > kBrightened;
        both += t && s;
        either += t || s;
        if (t) {
            tracedSum += traced[i];
            solidSum += solid[i];
        }
    }
    ASSERT_GT(either, 50) << "a mirror image in view";
    const double overlap = static_cast<double>(both) / static_cast<double>(either);
    const double brightness = solidSum / std::max(tracedSum, 1.0);
    if (std::getenv("MARVANE_LOOK_DIR") != nullptr)
        std::printf("mirror image: overlap %.3f of %ld pixels, Solid %.2f as bright\n", overlap,
                    either, brightness);
    EXPECT_GE(overlap, kLeastOverlap);
    EXPECT_GT(brightness, kLeastBrightness);
    EXPECT_LT(brightness, 1.0 / kLeastBrightness);
}
