// A cross section over a reflecting ground, drawn by OpenGL through PluginMain alone. The
// mirror pass computes the clip plane's eye-space equation from the mirrored view; the model
// drawn in the main view must still be cut where it is cut over a ground that does not
// reflect, in the first frame and in the next, and the mirror must show the cut model: the
// oracle is a twin of the kept part, mirrored in the ground's plane and drawn as solid
// geometry without a cross section.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene/source/KivCamera.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/platform/LookPNG.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kFinish = 102;
constexpr int kWidth = 96, kHeight = 72;
constexpr uint8_t kUntouched = 0x5a;
// The ground's alpha where it shows the mirror: its reflectivity of 0.8.
constexpr int kMirrorAlpha = 204;

using Frame = std::vector<uint8_t>;  // RGBA rows from the top

// What a frame shows: a red square standing on the ground at y = 0 (x from -0.75 to 0.75,
// y from 0 to 1.5) over a ground that reflects or one that does not; or, in place of both,
// a green twin as solid geometry where the mirror shows it.
enum class Ground { Reflecting, Dull, TwinInstead };

struct Section {
    const char* name;
    KivCrossSectionAxis axis;
    bool secondSideFaces;            // both sides drawn Solid, else the primary side alone
    BridgeSceneKit::MeshShape twin;  // the kept part mirrored in the ground, as solid geometry
    double coveredShare;             // of the uncut square's pixels that the cut model covers
};

struct SectionHost : GLFrameHostBase {
    SectionHost(Ground ground, const Section* section) {
        if (ground == Ground::TwinInstead) {
            scene.AddMesh(section->twin, scene.AddMaterial("green", {0.1f, 0.9f, 0.1f}));
        } else {
            const int32_t red = scene.AddMaterial("red", {0.9f, 0.1f, 0.05f});
            scene.AddMesh(BridgeSceneKit::Quad(1.5f, 1.5f, 0.0f, 0.0f, 0.75f), red);
            AddReflectingShadowCatcherGround(scene);
            if (ground == Ground::Dull) scene.Material(red + 1)->reflectivity = 0.0f;
        }
        scene.AddLight(KivLightKind::Infinite, {0.0f, 5.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        RenderState& state =
            BindFinishedScene(static_cast<size_t>(kWidth) * kHeight * 4, kUntouched);
        KivCamera camera;
        const float eye[3] = {0.0f, 2.5f, 6.0f}, target[3] = {0.0f, 0.3f, 0.0f};
        std::copy(eye, eye + 3, camera.eye);
        std::copy(target, target + 3, camera.target);
        camera.fieldOfView = 40.0f;
        KivCameraToRenderState(state, &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
        state.flushHint = 1;
        state.settings.shadowsOn = 0;
        // A host that gives its screen's size: the mirror has a depth buffer to draw with.
        state.screenDepthWidth = kWidth;
        state.screenDepthHeight = kHeight;
        if (ground != Ground::TwinInstead && section != nullptr) CutWith(state, *section);
        RenderDrawBuffer& b = host.record->destination;
        b.rowBytes = kWidth * 4;
        b.imageHeight = kHeight;
        b.imageWidth = kWidth;
        b.tileRect = {0, 0, kHeight, kWidth};
        b.documentRect = {0, 0, kHeight, kWidth};
        b.bitsPerChannel = 8;
    }

    static void CutWith(RenderState& state, const Section& section) {
        KivCrossSection& cut = state.crossSection;
        InitializeSecondaryRenderSettings(cut.secondSide, false);
        cut.on = 1;
        cut.showAvatar = 0;
        cut.axis = section.axis;
        cut.secondSide.facesOn = section.secondSideFaces ? 1 : 0;
        cut.secondSide.faceStyle = KivFaceStyle::Smooth;
    }

    Frame Pixels() const {
        const RenderDrawBuffer& b = host.record->destination;
        Frame rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + c] =
                        b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
        return rgba;
    }
};

// Two unchanged frames of one engine: the second starts from the clip plane that the first
// left behind.
std::vector<Frame> RenderTwice(Ground ground, const Section* section, const std::string& look) {
    SectionHost h(ground, section);
    std::vector<Frame> frames;
    EXPECT_EQ(h.host.Handshake(), 0);
    EXPECT_EQ(h.host.Call(kPrepare), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(h.host.Call(kRender), 0) << look;
        frames.push_back(h.Pixels());
        kivtest::KeepLookPNG(look + "-" + std::to_string(i + 1) + ".png", frames.back().data(),
                             kWidth, kHeight);
    }
    EXPECT_EQ(h.host.Call(kFinish), 0);
    return frames;
}

using Mask = std::vector<bool>;

Mask Where(const Frame& f, bool (*test)(const uint8_t* rgba)) {
    Mask m(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = test(&f[4 * i]);
    return m;
}

bool Opaque(const uint8_t* p) {
    return p[3] == 255;
}
bool Mirror(const uint8_t* p) {
    return std::abs(p[3] - kMirrorAlpha) <= 3;
}
bool Translucent(const uint8_t* p) {
    return p[3] != 0 && p[3] != 255;
}
bool Green(const uint8_t* p) {
    return p[3] > 127 && p[1] > 2 * p[0];
}

int Count(const Mask& m) {
    return static_cast<int>(std::count(m.begin(), m.end(), true));
}

// Pixels set in a with no pixel of b set within one pixel each way.
int Unmatched(const Mask& a, const Mask& b) {
    int unmatched = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!a[static_cast<size_t>(y) * kWidth + x]) continue;
            bool near = false;
            for (int v = std::max(0, y - 1); v <= std::min(kHeight - 1, y + 1) && !near; ++v)
                for (int u = std::max(0, x - 1); u <= std::min(kWidth - 1, x + 1) && !near; ++u)
                    near = b[static_cast<size_t>(v) * kWidth + u];
            unmatched += near ? 0 : 1;
        }
    return unmatched;
}

// Opaque pixels of a that b does not have, or has in another colour (beyond 2 a channel).
int ModelDifferences(const Frame& a, const Frame& b) {
    int differences = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        if (Opaque(&a[i]) != Opaque(&b[i])) {
            ++differences;
        } else if (Opaque(&a[i])) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(a[i + c] - b[i + c]) > 2) {
                    ++differences;
                    break;
                }
        }
    }
    return differences;
}

}  // namespace

// Without a flip the cut keeps the negative end of its axis: the left half for X, the lower
// half for Y. With both sides drawn the whole square stays and the mirror shows all of it.
TEST(PluginSectionReflection, ReflectingGroundKeepsTheCutAndMirrorsTheCutModel) {
    const Section sections[] = {
        {"x-cut", KivCrossSectionAxis::X, false,
         BridgeSceneKit::Quad(0.75f, 1.5f, 0.0f, -0.375f, -0.75f), 0.5},
        {"y-cut", KivCrossSectionAxis::Y, false,
         BridgeSceneKit::Quad(1.5f, 0.75f, 0.0f, 0.0f, -0.375f), 0.5},
        {"x-cut-both-sides", KivCrossSectionAxis::X, true,
         BridgeSceneKit::Quad(1.5f, 1.5f, 0.0f, 0.0f, -0.75f), 1.0},
    };
    const int uncut = Count(Where(RenderTwice(Ground::Dull, nullptr, "uncut")[0], Opaque));
    ASSERT_GT(uncut, 300);
    for (const Section& s : sections) {
        const std::string name = s.name;
        const std::vector<Frame> dull = RenderTwice(Ground::Dull, &s, name + "-dull");
        const std::vector<Frame> mirror = RenderTwice(Ground::Reflecting, &s, name + "-mirror");
        const Mask twin = Where(RenderTwice(Ground::TwinInstead, &s, name + "-twin")[0], Green);
        ASSERT_GT(Count(twin), 100) << name;

        const int covered = Count(Where(dull[0], Opaque));
        EXPECT_NEAR(covered, s.coveredShare * uncut, 0.15 * uncut) << name << ": the cut";
        for (int i = 0; i < 2; ++i) {
            const std::string frame = name + ", frame " + std::to_string(i + 1);
            EXPECT_EQ(ModelDifferences(dull[i], dull[0]), 0) << frame;
            EXPECT_EQ(Count(Where(dull[i], Translucent)), 0) << frame << ": a dull ground";
            EXPECT_EQ(ModelDifferences(mirror[i], dull[i]), 0) << frame << ": the cut model";
            const Mask shown = Where(mirror[i], Mirror);
            EXPECT_EQ(Unmatched(shown, twin), 0) << frame << ": mirrored beyond the cut";
            EXPECT_EQ(Unmatched(twin, shown), 0) << frame << ": missing from the mirror";
            EXPECT_LE(Count(Where(mirror[i], Translucent)) - Count(shown), kWidth)
                << frame << ": only the mirror's rim";
        }
    }
}
