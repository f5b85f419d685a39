// Illustrative lines of a triangulated cube [-1, 1]³ seen from a corner: the cube has 12
// sides' edges at 90 degrees, 6 diagonals between coplanar triangles, and from (3, 3, 3)
// its silhouette is the hexagon of the 6 edges that touch neither the nearest corner
// (1, 1, 1) nor the farthest (-1, -1, -1). Every expected count follows from that.

#include "engine/gl/renderer/KivGLIllustrativeLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "base/math/KivProjections.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivEdge.h"
#include "scene/source/KivEdgeVisibility.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivFaceNormals.h"
#include "scene/source/KivMesh.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "tests/opengl_core/GLDrawingFixture.h"
#include "tests/scene/HostMeshes.h"

namespace {

constexpr int kNearCorner = 7;  // (1, 1, 1)
constexpr int kFarCorner = 0;   // (-1, -1, -1)

std::array<float, 3> Corner(int i) {
    return {(i & 4) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 1) ? 1.0f : -1.0f};
}

// Twelve outward-wound triangles, two per side, face normals stored, no edge list yet.
// The +x side (corners 4 to 7) has material 1, the others material 0.
std::unique_ptr<KivMesh> TriangulatedCube() {
    std::vector<HostMeshes::Point> points;
    for (int i = 0; i < 8; ++i) {
        const auto c = Corner(i);
        points.push_back({c[0], c[1], c[2]});
    }
    const std::vector<std::array<int, 4>> sides = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                                   {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<HostMeshes::Index> triangles;
    for (const auto& s : sides) {
        triangles.push_back({s[0], s[1], s[2]});
        triangles.push_back({s[0], s[2], s[3]});
    }
    auto mesh = HostMeshes::FromPolygons(points, triangles);
    for (int f = 0; f < mesh->faceCount; ++f) {
        KivFace& face = mesh->faces[f];
        face.flags |= KivFaceFlags::Visible;
        face.materialIndex = f / 2 == 1 ? 1 : 0;
        EXPECT_TRUE(KivCalculateAndStoreFaceNormal(mesh.get(), f));
        // Outward: the normal points away from the centre, like the face's first corner.
        const auto c = Corner(face.vertexIndices[0]);
        EXPECT_GT(face.normal[0] * c[0] + face.normal[1] * c[1] + face.normal[2] * c[2], 0.0f);
    }
    return mesh;
}

void LoadCornerView() {
    gml::Matrix4f projection, view;
    ASSERT_TRUE(KivMakeSSEMatrixPerspective(projection, 40.0f, 1.0f, 0.1f, 100.0f));
    KivMakeSSEMatrixLookAt(view, gml::Point(3, 3, 3), gml::Point(0, 0, 0), gml::Direction(0, 1, 0));
    KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, projection);
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, view);
}

using Line = std::pair<int, int>;

std::vector<Line> Cache(KivGLRenderer& renderer, KivMesh& mesh, float crease,
                        int filter = kKivNoMaterialFilter) {
    renderer.fRenderMode.fCreaseThreshold = crease;
    KivGLIllustrativeLines lines(renderer);
    std::vector<uint32_t> indices(2 * 64, 0xFFFFFFFFu);
    uint32_t count = 99;
    lines.CacheIllustrativeLines(&mesh, 0, nullptr, filter, indices.data(), &count);
    std::vector<Line> result;
    for (uint32_t k = 0; k < count; ++k)
        result.emplace_back(std::min(indices[2 * k], indices[2 * k + 1]),
                            std::max(indices[2 * k], indices[2 * k + 1]));
    return result;
}

// The brightest red pixel within one pixel of a window position: a one-pixel line passes
// through one of them.
std::array<uint8_t, 4> ReddestAround(const gml::Vector4f& window) {
    std::array<uint8_t, 4> best = {0, 0, 0, 0};
    const int x = static_cast<int>(std::floor(window.x()));
    const int y = static_cast<int>(std::floor(window.y()));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto pixel = kivtest::ReadPixelRGBA(x + dx, y + dy);
            if (pixel[0] > best[0]) best = pixel;
        }
    return best;
}

bool Touches(const Line& line, int corner) {
    return line.first == corner || line.second == corner;
}

class IllustrativeLines : public GLDrawing {
  protected:
    void SetUp() override {
        GLDrawing::SetUp();
        LoadCornerView();
    }
    KivGLRenderer mRenderer;
};

}  // namespace

TEST_F(IllustrativeLines, TriangulatedCubeGivesEveryEdgeTheCreasesOrTheSilhouette) {
    auto cube = TriangulatedCube();
    ASSERT_EQ(cube->edgeCount, 0);

    // The first call builds the edge list.
    EXPECT_EQ(Cache(mRenderer, *cube, 0.0f).size(), 18u);
    EXPECT_EQ(cube->edgeCount, 18);

    // At 30 degrees the diagonals (0 degrees, never on the silhouette) drop out.
    const auto creases = Cache(mRenderer, *cube, 30.0f);
    EXPECT_EQ(creases.size(), 12u);
    for (const Line& line : creases) {
        const auto a = Corner(line.first), b = Corner(line.second);
        int differing = 0;
        for (int k = 0; k < 3; ++k)
            differing += a[k] != b[k];
        EXPECT_EQ(differing, 1) << "a diagonal " << line.first << "-" << line.second;
    }

    // A negative angle keeps the silhouette alone: the hexagon.
    const auto silhouette = Cache(mRenderer, *cube, -1.0f);
    EXPECT_EQ(silhouette.size(), 6u);
    for (const Line& line : silhouette) {
        EXPECT_FALSE(Touches(line, kNearCorner)) << line.first << "-" << line.second;
        EXPECT_FALSE(Touches(line, kFarCorner)) << line.first << "-" << line.second;
    }
}

TEST_F(IllustrativeLines, MaterialFilterDrawsItsBordersAndItsSilhouetteOnly) {
    auto cube = TriangulatedCube();
    // Material 1 is the +x side: its four sides' edges border material 0, its diagonal lies
    // inside it and is no silhouette; at crease 0 every edge with a shown face of it counts.
    EXPECT_EQ(Cache(mRenderer, *cube, 30.0f, 1).size(), 4u);
    EXPECT_EQ(Cache(mRenderer, *cube, 0.0f, 1).size(), 5u);
    EXPECT_EQ(Cache(mRenderer, *cube, 30.0f, 5).size(), 0u);

    // Hiding the +x side's first triangle makes its diagonal a border of a hidden face, and
    // its two outer edges touch no shown face of material 1.
    cube->faces[2].flags &= static_cast<uint8_t>(~KivFaceFlags::Visible);
    EXPECT_EQ(Cache(mRenderer, *cube, 30.0f, 1).size(), 3u);
    EXPECT_EQ(Cache(mRenderer, *cube, 0.0f, kKivNoMaterialFilter).size(), 18u);
}

TEST_F(IllustrativeLines, ViewThatCannotBeInvertedDrawsNoLines) {
    auto cube = TriangulatedCube();
    gml::Matrix4f flat = gml::Matrix4f::Identity();
    flat.col[2] = gml::Vector4f(0, 0, 0, 0);  // every point onto z = 0
    KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, flat);
    EXPECT_TRUE(Cache(mRenderer, *cube, 0.0f).empty());
    gml::Matrix4f clip, inverse;
    EXPECT_FALSE(KivIllustrativeLineMatrices(clip, inverse));
}

TEST_F(IllustrativeLines, StreamedSilhouetteLandsOnTheHexagonOnly) {
    auto cube = TriangulatedCube();
    KivGLCacher cacher;
    mRenderer.fView.fCacher = &cacher;
    mRenderer.fRenderMode.fKind = KivRenderModeKind::Edges;
    mRenderer.fRenderMode.fStyle = KivRenderStyle::IllustrativeLines;
    mRenderer.fRenderMode.fLineWidth = 1.0f;
    mRenderer.fRenderMode.fCreaseThreshold = -1.0f;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::copy(std::begin(red), std::end(red), mRenderer.fRenderMode.fColor);

    KivGLIllustrativeLines lines(mRenderer);
    lines.RenderIllustrativeLines(cube.get(), 0, nullptr, kKivNoMaterialFilter);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Each drawn edge's midpoint is lit red (0.99 of the colour); the midpoints of the edges
    // from the near corner, inside the hexagon, stay clear.
    int lit = 0, clear = 0;
    for (const Line& line : Cache(mRenderer, *cube, 0.0f)) {
        const auto a = Corner(line.first), b = Corner(line.second);
        const auto pixel = ReddestAround(
            Landing((a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f));
        const bool onSilhouette = !Touches(line, kNearCorner) && !Touches(line, kFarCorner);
        if (onSilhouette) {
            ExpectColor(pixel, 0.99f, 0.0f, 0.0f, 1.0f);
            ++lit;
        } else if (Touches(line, kNearCorner)) {
            ExpectCleared(pixel);
            ++clear;
        }
    }
    EXPECT_EQ(lit, 6);
    EXPECT_EQ(clear, 6);  // three sides' edges and three diagonals meet at the near corner
    mRenderer.fView.fCacher = nullptr;
}

// A host square of two triangles cached through the GPU resource cacher: the lines are an
// index list over its cached vertex buffer, kept in its cached node.
class CachedIllustrativeLines : public CacherTest {};

TEST_F(CachedIllustrativeLines, IndexListOverTheVertexBufferDrawsTheChosenEdges) {
    rendertest::RendererScene scene;
    scene.host.AddMaterial();
    KivMesh* square = scene.AddSquare(1.0f, 0.0f, 0);
    // Two counter-clockwise triangles over the corners (-1, -1), (1, -1), (-1, 1), (1, 1),
    // sharing the diagonal from corner 0 to corner 3.
    const int corners[2][3] = {{0, 1, 3}, {0, 3, 2}};
    for (int f = 0; f < 2; ++f) {
        for (int k = 0; k < 3; ++k)
            square->faces[f].vertexIndices[k] = square->triangles[f][k] = corners[f][k];
        ASSERT_TRUE(KivCalculateAndStoreFaceNormal(square, f));
    }
    scene.Prepare();
    {
        // A faces pass caches the vertex buffer that the lines index.
        rendertest::OffscreenTarget target;
        scene.Draw(rendertest::SolidFacesMode());
    }
    const KivDisplayListNode* node = scene.host.host.Root()->firstChild;
    ASSERT_EQ(node->mesh, square);
    const auto cached = scene.cacher.GeometryCacher()->FindCachedGeometryNode(
        GetNodeUniqueIDFromKivIDs(square, node));
    ASSERT_NE(cached, nullptr);

    KivGLRenderer& renderer = scene.renderer;
    renderer.fRenderMode.fKind = KivRenderModeKind::Edges;
    renderer.fRenderMode.fStyle = KivRenderStyle::IllustrativeLines;
    renderer.fRenderMode.fLineWidth = 1.0f;
    renderer.fRenderMode.fColor[0] = 1.0f;
    renderer.fRenderMode.fColor[1] = renderer.fRenderMode.fColor[2] = 0.0f;
    renderer.fRenderMode.fColor[3] = 1.0f;

    // Crease 0: the four sides and the diagonal through the centre; silhouettes only: the
    // sides, which have one face each.
    struct Case {
        float crease;
        uint32_t lines;
        bool centreLit;
    };
    for (const Case c : {Case{0.0f, 5, true}, Case{-1.0f, 4, false}}) {
        rendertest::OffscreenTarget target;
        renderer.SetGLMatrices();
        renderer.fRenderMode.fCreaseThreshold = c.crease;
        KivGLIllustrativeLines(renderer).RenderIllustrativeLines(square, 0, node,
                                                                 kKivNoMaterialFilter);
        EXPECT_EQ(cached->fLineCount, c.lines) << c.crease;
        EXPECT_EQ(cached->fLineCapacityBytes, 8u * static_cast<uint64_t>(square->edgeCount));
        EXPECT_EQ(cached->fLineParameter, c.crease);
        EXPECT_EQ(cached->fLineMode, kKivNoMaterialFilter);
        // The square spans pixels 16 to 48 of the orthographic view 4 units high.
        const auto centre = ReddestAround(gml::Vector4f(32.0f, 32.0f, 0.0f, 1.0f));
        EXPECT_EQ(centre[0] > 200, c.centreLit) << c.crease;
        const auto side = ReddestAround(gml::Vector4f(16.0f, 32.0f, 0.0f, 1.0f));
        EXPECT_GT(side[0], 200) << c.crease;
        EXPECT_EQ(target.At(8, 32)[0], 0) << c.crease;
    }
    ExpectNoGLError();
}

TEST_F(CachedIllustrativeLines, LitLinesTakeTheMaterialOfTheirFirstFace) {
    rendertest::RendererScene scene;
    KivMaterial* red = scene.host.AddMaterial();
    red->diffuse = {1.0f, 0.0f, 0.0f};
    red->specular = {0.0f, 0.0f, 0.0f};
    KivMaterial* green = scene.host.AddMaterial();
    green->diffuse = {0.0f, 1.0f, 0.0f};
    green->specular = {0.0f, 0.0f, 0.0f};
    KivMesh* square = scene.AddSquare(1.0f, 0.0f, 0);
    const int corners[2][3] = {{0, 1, 3}, {0, 3, 2}};
    for (int f = 0; f < 2; ++f) {
        for (int k = 0; k < 3; ++k)
            square->faces[f].vertexIndices[k] = square->triangles[f][k] = corners[f][k];
        square->faces[f].materialIndex = f;
        ASSERT_TRUE(KivCalculateAndStoreFaceNormal(square, f));
    }
    scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    scene.Prepare();
    const KivDisplayListNode* node = scene.host.host.Root()->firstChild;

    rendertest::OffscreenTarget target;
    KivGLRenderer& renderer = scene.renderer;
    renderer.BindRenderMode(rendertest::SolidFacesMode(KivRenderStyle::Smooth));
    renderer.fRenderMode.fKind = KivRenderModeKind::Edges;
    renderer.fRenderMode.fCreaseThreshold = 0.0f;
    renderer.fRenderMode.fLineWidth = 1.0f;
    renderer.SetGLMatrices();
    KivGLIllustrativeLines(renderer).RenderIllustrativeLines(square, 0, node, kKivNoMaterialFilter);
    // The bottom side belongs to the first triangle, the left side to the second.
    const auto bottom = ReddestAround(gml::Vector4f(32.0f, 16.0f, 0.0f, 1.0f));
    EXPECT_GT(bottom[0], 100);
    EXPECT_LT(bottom[1], 20);
    std::array<uint8_t, 4> left = {0, 0, 0, 0};
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const auto pixel = target.At(16 + dx, 32 + dy);
            if (pixel[1] > left[1]) left = pixel;
        }
    EXPECT_GT(left[1], 100);
    EXPECT_LT(left[0], 20);
    ExpectNoGLError();
}
