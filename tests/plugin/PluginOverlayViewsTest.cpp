// The on-canvas controls of views other than the overlay layer, through PluginMain alone: the
// bones of a skinned mesh over a camera view, the ground grid of the picture-in-picture view
// that goes to the host's own view, and the texture-space pass with its picking into the
// host's face-ID image and its cross hair. Each against where the camera or the texture space
// puts it in closed form.
//
// Frames that go to the host's view draw into the host's current context: here a pbuffer
// context of the view's size, current for the test, with the engine's own context sharing
// its objects, as an editor's window is when it calls the engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <png.h>

#include "scene/source/KivBone.h"
#include "scene/source/KivBoneInfo.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/LookPNG.h"
#include "tests/plugin/HostGLCalls.h"
#include "tests/plugin/HostGLView.h"
#include "tests/plugin/OverlayHostKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int kPixels = 96;
// The camera of the frames: at (0, 0, kEyeDistance) looking down -z unless a test places it,
// always towards the origin, its vertical field of view kFieldOfView degrees.
constexpr float kEyeDistance = 9.0f;
constexpr float kFieldOfView = 30.0f;

// The host's own view: a pbuffer context of kPixels square, current while it lives.
class HostView : public HostGLView {
  public:
    HostView() : HostGLView(kPixels) {}

    // Clears the view to transparent black, as the host does before the engine draws.
    void Clear() const { HostGLView::Clear(0.0f, 0.0f, 0.0f, 0.0f); }
};

// A kPixels square RGBA picture, rows from the top, as a PNG in MARVANE_LOOK_DIR when it is
// set, to look at.
void KeepPNG(const char* name, const std::vector<uint8_t>& rgba) {
    kivtest::KeepLookPNG(name, rgba.data(), kPixels, kPixels);
}

// Where a frame goes: into the host's pixel buffer, or to the host's own view.
enum class Target { Pixels, HostView };

// A host of one scene, built by the test before Bind, with a kPixels square frame buffer (or
// view) and face-ID image, Solid faces at interactive quality and the scene's default lights,
// seen from eye towards the origin.
// The host's view, made current before the host binds and gone after the host.
struct HostViewHolder {
    std::optional<HostView> view;
};

struct ViewHost : HostViewHolder, kivtest::OverlayHostBase {
    void Bind(Target target, std::array<float, 3> eye = {0.0f, 0.0f, kEyeDistance}) {
        if (target == Target::HostView) view.emplace();
        BindForOverlays(kPixels, kPixels, eye, kFieldOfView, target == Target::Pixels);
        // The host's view is a context that the engine's own may share.
        if (target == Target::HostView) State().hostGLStatus = 1;
    }

    KivOverlayRenderSettings& Overlay() { return host.record->overlaySettings; }
    int16_t Render() {
        host.record->destination.rowBytes = kPixels * 4;
        if (view) view->Clear();
        return host.Call(kRender);
    }
    // Frame pixel (x, y) as RGBA by the reported channel positions, rows from the top.
    std::array<uint8_t, 4> Pixel(int x, int y) const {
        const RenderDrawBuffer& b = host.record->destination;
        std::array<uint8_t, 4> rgba{};
        for (int c = 0; c < 4; ++c)
            rgba[c] = b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
        return rgba;
    }
    // The frame's pixels as RGBA, rows from the top.
    std::vector<uint8_t> FramePixels() const {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x) {
                const std::array<uint8_t, 4> p = Pixel(x, y);
                rgba.insert(rgba.end(), p.begin(), p.end());
            }
        return rgba;
    }
    // The face-ID image's 32-bit value at (x, y), as the host reads its BGRA bytes.
    uint32_t FaceIDValue(int x, int y) const {
        uint32_t value = 0;
        std::memcpy(&value, &faceIDs[(static_cast<size_t>(y) * kPixels + x) * 4], 4);
        return value;
    }
};

// Window pixel (column, row from the top) of a world point under a camera at eye looking at
// the origin with y up and the vertical field of view kFieldOfView, in the square view.
std::array<double, 2> ProjectFrom(const std::array<double, 3>& eye,
                                  const std::array<double, 3>& point) {
    using V = std::array<double, 3>;
    const auto sub = [](V a, V b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto dot = [](V a, V b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto cross = [](V a, V b) {
        return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto unit = [&](V a) {
        const double n = std::sqrt(dot(a, a));
        return V{a[0] / n, a[1] / n, a[2] / n};
    };
    const V forward = unit(sub(V{0.0, 0.0, 0.0}, eye));
    const V right = unit(cross(forward, V{0.0, 1.0, 0.0}));
    const V up = cross(right, forward);
    const V d = sub(point, eye);
    const double t = std::tan(kFieldOfView * M_PI / 360.0) * dot(forward, d);
    return {0.5 * kPixels * (1.0 + dot(right, d) / t), 0.5 * kPixels * (1.0 - dot(up, d) / t)};
}

bool RedAxis(const uint8_t* p) {
    return p[0] > 150 && p[1] < 90 && p[2] < 90;
}
bool BlueAxis(const uint8_t* p) {
    return p[2] > 150 && p[0] < 90 && p[1] < 90;
}

}  // namespace

// A skinned mesh whose skeleton runs from joint (-1, -1, 0) to (1, -1, 0) to (1, 1, 0): after
// the camera view the bones are drawn from joint to joint, over nothing else, and the corner
// that the two bones leave open stays empty, as does the line past the root.
TEST(PluginOverlayViews, BonesOfASkinnedMeshDrawBetweenTheirJoints) {
    constexpr std::array<double, 3> kBonesEye = {0.0, 0.0, kEyeDistance};
    ViewHost h;
    // The skin itself is a sliver in a corner, and another one further back spans the depth
    // that the camera's planes fit around.
    KivMesh* skin = h.scene.AddMesh(BridgeSceneKit::Quad(0.1f, 0.1f, 0.0f, 3.5f, 3.5f),
                                    h.scene.AddMaterial("skin"));
    h.scene.AddMesh(BridgeSceneKit::Quad(0.1f, 0.1f, -3.0f, -3.5f, 3.5f),
                    h.scene.AddMaterial("back"));
    h.Bind(Target::Pixels);

    std::array<KivDisplayListNode, 3> joints{};
    const float at[3][3] = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    for (int j = 0; j < 3; ++j) {
        joints[j].kind = KivNodeKind::Group;
        joints[j].isJoint = 1;
        for (int i = 0; i < 4; ++i)
            joints[j].matrix[i][i] = 1.0f;
        for (int k = 0; k < 3; ++k)
            joints[j].matrix[3][k] = at[j][k];
        char id[48];  // room for any int: below -O2 the compiler cannot see that j stays small
        std::snprintf(id, sizeof id, "6a6f696e-7473-4e65-8000-00000000000%d", j);
        std::memcpy(joints[j].uniqueID, id, sizeof joints[j].uniqueID);
        if (j > 0) joints[j - 1].firstChild = &joints[j];
    }
    KivBone bone{};
    skin->boneCount = 1;
    skin->bones = &bone;
    struct Unlink {
        KivMesh* mesh;
        ~Unlink() { mesh->bones = nullptr; }  // the bone is this test's, not the mesh's
    } unlink{skin};
    KivBoneInfo pose;
    pose.rootBone = joints.data();
    KivDisplayListNode* node = h.NodeOf(skin);
    ASSERT_NE(node, nullptr);
    node->bones = &pose;
    h.Overlay().drawBones = 1;

    ASSERT_EQ(h.host.Handshake(), 0);
    ASSERT_EQ(h.host.Call(kPrepare), 0);
    ASSERT_EQ(h.Render(), 0);
    KeepPNG("plugin_bones.png", h.FramePixels());

    // A drawn pixel within one of the point; the empty frame is transparent.
    const auto bonePixel = [&](double x, double y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (h.Pixel(int(std::floor(x)) + dx, int(std::floor(y)) + dy)[3] > 200) return true;
        return false;
    };
    for (const double t : {-0.6, 0.0, 0.6}) {
        const auto [bx, by] = ProjectFrom(kBonesEye, {t, -1.0, 0.0});  // the first bone
        EXPECT_TRUE(bonePixel(bx, by)) << "first bone at x = " << t;
        const auto [cx, cy] = ProjectFrom(kBonesEye, {1.0, t, 0.0});  // the second bone
        EXPECT_TRUE(bonePixel(cx, cy)) << "second bone at y = " << t;
    }
    for (const auto& [x, y] : {std::pair{-0.5, 0.5}, {0.0, 0.4}, {-1.0, 1.0}, {-1.6, -1.0}}) {
        const auto [px, py] = ProjectFrom(kBonesEye, {x, y, 0.0});
        EXPECT_FALSE(bonePixel(px, py)) << "nothing drawn at (" << x << ", " << y << ")";
    }
}

// The picture-in-picture view goes to the host's own view with the ground grid drawn after
// the scene: over the ground of two small boxes at (-1.5, 0, -1.5) and (1.5, 0, 1.5), the grid's
// red x axis runs along z = 0 and its blue z axis along x = 0 through the ground box's centre,
// within a pixel of their projection in every column and row they cross. The same view
// without the request has no axes.
TEST(PluginOverlayViews, PictureInPictureGroundAxesLieOnTheirProjection) {
    const std::array<float, 3> eye = {0.0f, 6.0f, 9.0f};
    const std::array<double, 3> eyeAt = {eye[0], eye[1], eye[2]};
    for (const bool pictureInPicture : {true, false}) {
        ViewHost h;
        const int32_t grey = h.scene.AddMaterial("grey");
        h.scene.AddMesh(kivtest::OverlayBox({-1.7f, 0.0f, -1.7f}, {-1.3f, 0.4f, -1.3f}), grey);
        h.scene.AddMesh(kivtest::OverlayBox({1.3f, 0.0f, 1.3f}, {1.7f, 0.4f, 1.7f}), grey);
        h.Bind(Target::HostView, eye);
        ASSERT_TRUE(h.view->Usable());
        h.Overlay().pictureInPicture = pictureInPicture ? 1 : 0;
        ASSERT_EQ(h.host.Handshake(), 0);
        ASSERT_EQ(h.host.Call(kPrepare), 0);
        ASSERT_EQ(h.Render(), 0);
        const std::vector<uint8_t> pixels = h.view->Pixels();
        KeepPNG(pictureInPicture ? "plugin_pip_ground.png" : "plugin_pip_none.png", pixels);
        const auto at = [&](int x, int y) {
            return &pixels[(static_cast<size_t>(y) * kPixels + x) * 4];
        };

        // Centroid of the axis pixels across the line's projection, in every column (rows
        // for the z axis) that the projected segment crosses well inside the view.
        const auto follow = [&](std::array<double, 3> from, std::array<double, 3> to,
                                bool alongColumns, bool (*axis)(const uint8_t*)) {
            const std::array<double, 2> a = ProjectFrom(eyeAt, from), b = ProjectFrom(eyeAt, to);
            const int i = alongColumns ? 0 : 1, j = 1 - i;
            int crossed = 0;
            for (int n = 4; n < kPixels - 4; ++n) {
                const double c = n + 0.5;
                if (c < std::min(a[i], b[i]) || c > std::max(a[i], b[i])) continue;
                const double expected = a[j] + (b[j] - a[j]) * (c - a[i]) / (b[i] - a[i]);
                double sum = 0.0;
                int count = 0;
                for (int m = int(expected) - 3; m <= int(expected) + 3; ++m) {
                    if (m < 0 || m >= kPixels) continue;
                    if (axis(alongColumns ? at(n, m) : at(m, n))) {
                        sum += m + 0.5;
                        ++count;
                    }
                }
                if (count == 0) continue;
                ++crossed;
                EXPECT_NEAR(sum / count, expected, 1.0) << (alongColumns ? "column " : "row ") << n;
            }
            return crossed;
        };
        const int columns = follow({-1.6, 0.0, 0.0}, {1.6, 0.0, 0.0}, true, RedAxis);
        const int rows = follow({0.0, 0.0, -1.6}, {0.0, 0.0, 1.6}, false, BlueAxis);
        if (pictureInPicture) {
            EXPECT_GT(columns, kPixels / 3) << "the x axis";
            EXPECT_GT(rows, kPixels / 8) << "the z axis";
        } else {
            EXPECT_EQ(columns + rows, 0) << "no ground without the request";
        }
    }
}

// The texture-space pass in face-ID style into the host's view: two squares that cover the
// quarters u, v < 0.5 and u, v > 0.5 of texture space, each of two triangles, picked into the
// host's face-ID image, whose memory row 0 lies at v = 0. Each pixel clear of an edge holds
// the global face ID of the triangle under it (mesh base plus face index) with an opaque
// alpha byte, and the two empty quarters hold nothing.
TEST(PluginOverlayViews, TextureSpacePickingPutsEachFacesIDUnderItsPixels) {
    ViewHost h;
    const int32_t grey = h.scene.AddMaterial("grey");
    // Texture coordinates are the kit's x and y.
    h.scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.25f, 0.25f), grey);
    h.scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.75f, 0.75f), grey);
    h.Bind(Target::HostView);
    RenderState& state = h.State();
    state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
    state.settings.faceStyle = KivFaceStyle::FaceIDs;

    ASSERT_EQ(h.host.Handshake(), 0);
    ASSERT_EQ(h.host.Call(kPrepare), 0);
    ASSERT_EQ(h.Render(), 0);

    int checked = 0, wrong = 0;
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            const double u = (x + 0.5) / kPixels, v = (y + 0.5) / kPixels;
            // Within a pixel of a square's edge or its diagonal, either answer is right.
            const double cu = std::fmod(u, 0.5) - 0.25, cv = std::fmod(v, 0.5) - 0.25;
            const double margin = 1.5 / kPixels;
            if (std::fabs(std::fabs(cu) - 0.25) < margin ||
                std::fabs(std::fabs(cv) - 0.25) < margin || std::fabs(cu - cv) < 2.0 * margin)
                continue;
            const bool lowerLeft = u < 0.5 && v<0.5, upperRight = u> 0.5 && v > 0.5;
            // Triangle 0 of a square lies below its diagonal from the lower-left corner.
            const uint32_t face = cv < cu ? 0 : 1;
            const uint32_t code = lowerLeft ? face : upperRight ? 2 + face : 0;
            const bool covered = lowerLeft || upperRight;
            const uint32_t value = h.FaceIDValue(x, y);
            ++checked;
            const bool right =
                covered ? (value & 0xFFFFFFu) == code && (value >> 24) != 0 : value == 0;
            if (!right && ++wrong <= 5)
                ADD_FAILURE() << x << "," << y << " holds " << std::hex << value << ", wanted "
                              << (covered ? "face " : "nothing ") << std::dec << code;
        }
    EXPECT_GT(checked, kPixels * kPixels / 2);
    EXPECT_EQ(wrong, 0);
}

// The texture-space pass with the 3D cross hair at texture point (0.5, 0.6), over the texture
// layout of a grey square that covers the whole of texture space: its white arms run along
// the pixel row and column of that point, from 6.4 to 32 pixels out (a 64-pixel square of
// which the middle fifth stays open). The frame's memory row 0 lies at v = 0, as in the
// texture space pass's other output.
TEST(PluginOverlayViews, TextureSpaceCrossHairStandsOnItsTexturePoint) {
    ViewHost h;
    h.scene.AddMesh(BridgeSceneKit::Quad(1.0f, 1.0f, 0.0f, 0.5f, 0.5f),
                    h.scene.AddMaterial("grey", {0.5f, 0.5f, 0.5f}));
    h.Bind(Target::Pixels);
    RenderState& state = h.State();
    state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
    KivOverlayRenderSettings& overlay = h.Overlay();
    overlay.crossHairOnly = 1;
    overlay.crossHairVisible = 1;
    const float point[3] = {0.5f, 0.6f, 0.0f};
    std::memcpy(overlay.crossHairPosition, point, sizeof point);

    ASSERT_EQ(h.host.Handshake(), 0);
    ASSERT_EQ(h.host.Call(kPrepare), 0);
    ASSERT_EQ(h.Render(), 0);
    KeepPNG("plugin_uv_cross_hair.png", h.FramePixels());

    // The point's pixel: column u · width, memory row v · height.
    const int cx = int(0.5 * kPixels), cy = int(0.6 * kPixels);
    const auto white = [&](int x, int y) {
        const std::array<uint8_t, 4> p = h.Pixel(x, y);
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    // One of two neighbouring rows or columns: the line's half-pixel place.
    const auto whiteNear = [&](int x, int y, bool alongRow) {
        return alongRow ? white(x, y) || white(x, y - 1) : white(x, y) || white(x - 1, y);
    };
    for (const int out : {10, 20, 28}) {
        EXPECT_TRUE(whiteNear(cx - out, cy, true)) << "left arm " << out;
        EXPECT_TRUE(whiteNear(cx + out, cy, true)) << "right arm " << out;
        EXPECT_TRUE(whiteNear(cx, cy - out, false)) << "upper arm " << out;
        EXPECT_TRUE(whiteNear(cx, cy + out, false)) << "lower arm " << out;
    }
    for (const auto& [dx, dy] : {std::pair{0, 0}, {3, 0}, {0, -3}, {12, 12}, {-40, 0}, {0, 36}})
        EXPECT_FALSE(white(cx + dx, cy + dy)) << "no cross hair at " << dx << "," << dy;
}
