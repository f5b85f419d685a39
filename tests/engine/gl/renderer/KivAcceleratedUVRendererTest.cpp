// The texture-space renderer against oracles: face-ID layouts against a brute-force
// point-in-triangle test on the GPU and in software, a sphere's object-space normal bake
// against its analytic normals, and the cache rebuilds that the geometry stamp decides.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "base/math/KivProjections.h"
#include "engine/gl/renderer/KivAcceleratedUVRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLSL.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/gl/cache/CacherTestKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

// Side in texels of the square view that most tests here render and compare. EdgeDistance also
// scales by it, so its margins are in texels of this view, and the tiling test halves it, so it
// has to stay even.
constexpr int kEdge = 64;

struct UV {
    float u, v;
};

// A mesh whose faces are triangles with their texture coordinates equal to the vertices'
// x and y; z lifts the surface so that no triangle is flat in 3D.
struct UVMesh {
    // Owns the mesh. Add and the simplified links take only the raw pointer, so a UVMesh has to
    // outlive every frame that draws it.
    std::unique_ptr<KivMesh> mesh;
    // One entry per face in face order, so the index of a triangle is its face's index and
    // BruteForceFaceID can add it straight to a mesh's base id.
    std::vector<std::array<UV, 3>> triangles;
};

// Builds one vertex, one uv and one normal per point, all under the same index. Without normals
// each one is +z; without positions the vertex is (u, v, 0.3 u v), so the point (0.5, 0.4) lies at
// height 0.06. When given, normals and positions need an entry for each point, as they are read by
// the point's index.
UVMesh MakeMesh(const std::vector<UV>& points, const std::vector<std::array<int, 3>>& faces,
                const std::vector<std::array<float, 3>>* normals = nullptr,
                const std::vector<std::array<float, 3>>* positions = nullptr) {
    const int nv = int(points.size()), nf = int(faces.size());
    UVMesh out;
    // The point count goes in three times because the loop below fills as many vertices, uvs and
    // normals as there are points.
    out.mesh.reset(KivMesh::CreateAndInitializeMesh("uv", nv, nf, nv, nv, 0, 0));
    KivMesh& m = *out.mesh;
    for (int i = 0; i < nv; ++i) {
        m.uvs[i][0] = points[i].u;
        m.uvs[i][1] = points[i].v;
        for (int k = 0; k < 3; ++k) {
            m.vertices[i][k] = positions ? (*positions)[i][k]
                                         : (k == 0   ? points[i].u
                                            : k == 1 ? points[i].v
                                                     : 0.3f * points[i].u * points[i].v);
            m.normals[i][k] = normals ? (*normals)[i][k] : (k == 2 ? 1.0f : 0.0f);
        }
    }
    for (int f = 0; f < nf; ++f) {
        KivFace& face = m.faces[f];
        face.cornerCount = 3;
        // Each face gets an index array of its own with room for exactly three corners. Only
        // vertex indices are filled in, since index i stands for the vertex, the normal and the uv
        // of point i alike.
        face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), true));
        face.flags = KivFaceFlags::Visible;
        for (int k = 0; k < 3; ++k)
            face.vertexIndices[k] = faces[f][k];
        // The corners are copied by value, so the oracle keeps the layout it was built with even
        // if the mesh's uvs change later.
        out.triangles.push_back({points[faces[f][0]], points[faces[f][1]], points[faces[f][2]]});
    }
    return out;
}

// A grid of cells over [u0, u1] × [v0, v1], interior vertices jittered by up to a fifth of a
// cell, each cell split into two triangles.
UVMesh JitteredGrid(int n, float u0, float u1, float v0, float v1, std::mt19937& random) {
    // Offsets of at most 0.2 of a cell cannot turn one of these triangles over, so the faces never
    // overlap and a texel has at most one right id.
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    std::vector<UV> points;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Border vertices stay in place, so the grid fills its rectangle exactly and has
            // straight outer edges.
            const bool inner = i > 0 && j > 0 && i < n && j < n;
            // Two numbers are drawn for each inner vertex, u before v, from the caller's
            // generator. Grids built from one generator therefore depend on the order in which
            // they are made.
            const float du = inner ? jitter(random) : 0.0f, dv = inner ? jitter(random) : 0.0f;
            // With n = 4 over u from 0.05 to 0.45, an unmoved vertex in column 1 lies at 0.05 +
            // 0.4 * 1 / 4 = 0.15.
            points.push_back({u0 + (u1 - u0) * (i + du) / n, v0 + (v1 - v0) * (j + dv) / n});
        }
    std::vector<std::array<int, 3>> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Rows hold n + 1 vertices. For n = 4 the cell i = 1, j = 0 has the corners 1, 2, 6
            // and 7, and its two triangles become faces 2 (j n + i) and the next one, here 2 and
            // 3.
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
    return MakeMesh(points, faces);
}

// Signed distance of p from the edge a -> b, in pixels, positive inside a counter-clockwise
// triangle.
float EdgeDistance(UV a, UV b, UV p) {
    // The coordinates are scaled to pixels first, so the cross product divided by the edge's
    // length is a distance in pixels. For a = (0, 0), b = (1, 0) and p = (0.5, 0.25) it is 64 * 16
    // / 64 = 16. The two ends must differ, or the length is zero.
    const float ax = a.u * kEdge, ay = a.v * kEdge, bx = b.u * kEdge, by = b.v * kEdge;
    const float ex = bx - ax, ey = by - ay;
    return (ex * (p.v * kEdge - ay) - ey * (p.u * kEdge - ax)) / std::sqrt(ex * ex + ey * ey);
}

// The global id of the triangle that holds p at least margin pixels inside; nothing when p
// lies near an edge. -1 when no triangle holds p at all (and none is near).
std::optional<int> BruteForceFaceID(const std::vector<const UVMesh*>& meshes,
                                    const std::vector<int>& bases, UV p, float margin) {
    int found = -1;
    for (std::size_t m = 0; m < meshes.size(); ++m)
        for (std::size_t t = 0; t < meshes[m]->triangles.size(); ++t) {
            const auto& tri = meshes[m]->triangles[t];
            float minimum = 1e9f;
            // The side on which the third corner lies gives the winding. Multiplying by its sign
            // makes the inside positive for clockwise triangles too.
            const float sign = EdgeDistance(tri[0], tri[1], tri[2]) > 0 ? 1.0f : -1.0f;
            for (int k = 0; k < 3; ++k)
                minimum = std::min(minimum, sign * EdgeDistance(tri[k], tri[(k + 1) % 3], p));
            // The smallest of the three distances decides. Between -margin and margin the texel
            // could go either way in rasterisation, so the whole query gives up, even when another
            // triangle has already claimed the point.
            if (minimum > -margin && minimum < margin) return std::nullopt;
            // The search goes on after a hit because a later triangle may still have an edge too
            // close to p. With margin 1, distances of 5, 3 and 2 are a hit, while 5, 3 and 0.4 end
            // the query above.
            if (minimum >= margin) found = bases[m] + int(t);
        }
    return found;
}

// A unit UV sphere, u the longitude over 2π and v the latitude over π plus 1/2, with its
// analytic normals and tangent frames (along the longitude and the latitude); the rings
// next to the poles are left out.
constexpr int kSphereSegments = 48, kSphereRings = 24;

// For example (0.25, 0.5) gives longitude π/2 and latitude 0, hence the normal (0, 1, 0), and v =
// 0 gives the south pole (0, 0, -1).
std::array<float, 3> SphereNormal(float u, float v) {
    const float lon = 2.0f * float(M_PI) * u, lat = float(M_PI) * (v - 0.5f);
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

UVMesh UVSphere() {
    const int nu = kSphereSegments, nv = kSphereRings;
    std::vector<UV> points;
    std::vector<std::array<float, 3>> normals;
    // Both loops include their upper bound. The columns u = 0 and u = 1 are separate points at one
    // place in space, so no triangle has to wrap around in texture space. That makes 49 * 25 =
    // 1225 points.
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            points.push_back({float(i) / nu, float(j) / nv});
            normals.push_back(SphereNormal(points.back().u, points.back().v));
        }
    std::vector<std::array<int, 3>> faces;
    // Starting at 1 and stopping before nv - 1 skips the first and last row of cells, where one
    // side shrinks to the pole. The faces cover v from 1/24 to 23/24, and the tests keep away from
    // the empty caps.
    for (int j = 1; j < nv - 1; ++j)
        for (int i = 0; i < nu; ++i) {
            const int a = j * (nu + 1) + i, b = a + 1, c = a + nu + 1, d = c + 1;
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
    // On a unit sphere around the origin a point's position equals its normal, so one array serves
    // as both.
    UVMesh sphere = MakeMesh(points, faces, &normals, &normals);
    KivMesh& m = *sphere.mesh;
    // MakeMesh leaves the tangent frames out, so they are added here, one tangent and one binormal
    // per point under the point's own index. Both counts below have to match the allocated length.
    m.tangents = static_cast<float(*)[3]>(KIV_ALLOC(sizeof(float[3]) * points.size(), true));
    m.binormals = static_cast<float(*)[3]>(KIV_ALLOC(sizeof(float[3]) * points.size(), true));
    m.tangentCount = m.binormalCount = int(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float lon = 2.0f * float(M_PI) * points[i].u;
        const float lat = float(M_PI) * (points[i].v - 0.5f);
        // The unit direction of growing longitude, defined even at the poles. With b it forms a
        // right-handed frame, t × b = n: at longitude and latitude 0, (0, 1, 0) × (0, 0, 1) = (1,
        // 0, 0).
        const float t[3] = {-std::sin(lon), std::cos(lon), 0.0f};
        const float b[3] = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon),
                            std::cos(lat)};
        std::copy(t, t + 3, m.tangents[i]);
        std::copy(b, b + 3, m.binormals[i]);
    }
    return sphere;
}

// A host bump map of 32 × 32 texels whose red rises by kRampStep per column: the height
// h(u) = (kRampBase + kRampStep (32 u - 1/2)) / 255.
constexpr int kRampEdge = 32;
// The last column holds 40 + 4 * 31 = 164, so the ramp stays within a byte and its slope is the
// same between all neighbouring columns.
constexpr int kRampBase = 40, kRampStep = 4;

// Reports a tightly packed RGBA image of 8 bits per channel, 128 bytes per row, whatever the key
// asks for. A result of 0 means success.
int16_t RampSize(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
    buffer->imageWidth = buffer->imageHeight = kRampEdge;
    buffer->bitsPerChannel = 8;
    buffer->rowBytes = kRampEdge * 4;
    return 0;
}

// Writes the ramp into the buffer that the caller describes. The texels go through the caller's
// row stride and channel positions, so padded rows and other channel orders come out right.
int16_t RampPixels(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
    // Holds the image when the caller brings no memory of its own. Being static it stays valid
    // after the return, but every such call hands out the same 4096 bytes.
    static std::vector<uint8_t> memory(std::size_t(kRampEdge) * kRampEdge * 4);
    // The loop below writes one byte per channel, so any other depth is refused before a pixel is
    // touched.
    if (buffer->bitsPerChannel != 8) return -1;
    if (buffer->pixels == nullptr) buffer->pixels = memory.data();
    // Rows are addressed upwards from the pixel pointer, so a negative row size is used by its
    // magnitude only.
    const int stride = std::abs(buffer->rowBytes);
    for (int row = 0; row < kRampEdge; ++row)
        for (int column = 0; column < kRampEdge; ++column) {
            const uint8_t values[4] = {uint8_t(kRampBase + kRampStep * column), 0, 0, 255};
            for (int k = 0; k < 4; ++k)
                buffer
                    ->pixels[std::size_t(row) * stride + column * 4 + buffer->channelPositions[k]] =
                    values[k];
        }
    return 0;
}

// The fixture holds one display list, one render record that points to it, and one renderer that
// points to the record. A test fills the scene and the settings and then calls Render, as often as
// it likes.
class UVRendererTest : public CacherTest {
  protected:
    void SetUp() override {
        CacherTest::SetUp();
        record.displayList = &host.List();
        record.state.settings.facesOn = 1;
        record.state.uvTexturePurpose = 0;
        // With a stamp of 0 every frame rebuilds the renderer's caches, so a test may change the
        // scene or the bake settings between frames without raising a stamp.
        record.state.geometryStamp = 0.0;
        material = host.AddMaterial();
    }
    // GPU resources are given back before the base fixture is taken down. A test that never called
    // Render has no renderer here, hence the check.
    void TearDown() override {
        if (uv) uv->ReleaseUVRendererGPUResources();
        CacherTest::TearDown();
    }

    // The order of the calls matters to the face-ID tests, since the ids count through the faces
    // of the meshes in the order they were added.
    void Add(UVMesh& mesh) { host.AddMesh(host.Root(), mesh.mesh.get()); }

    // One frame into a fresh buffer of bits per channel; the buffer's bytes.
    std::vector<uint8_t> Render(bool software, int bits, int* error = nullptr) {
        // Four channels: 8 bits give 4 bytes per texel and 32 bits give 16, which are the strides
        // that ReadSoftware and ReadGPU expect.
        const int pixelBytes = 4 * bits / 8;
        // The filler makes bytes that a frame left alone stand out, where zeros would look like a
        // cleared background. Refilling also wipes the previous frame, so a caller that needs it
        // must use the returned copy.
        pixels.assign(std::size_t(kEdge) * kEdge * pixelBytes, 0xCD);
        target = RenderDrawBuffer{};
        target.pixels = pixels.data();
        target.rowBytes = kEdge * pixelBytes;
        target.imageWidth = target.imageHeight = kEdge;
        target.tileRect = KivVRect{0, 0, kEdge, kEdge};
        target.bitsPerChannel = bits;
        // The renderer is made on the first frame and kept for later ones; the stamp test depends
        // on this to see caches survive from frame to frame.
        if (!uv) uv = std::make_unique<KivAcceleratedUVRenderer>(&record);
        uv->SwitchSoftwareRenderingMode(software);
        uv->SetTargetDrawBuffer(&target);
        gml::Matrix4f projection;
        // Maps the unit square of texture coordinates onto the whole view.
        KivGenerateProjectionMatrixSSE(projection, 0, 1, 0, 1, -1, 1, true);
        uv->SetUVProjectionMatrix(&projection);
        // Starts as a failure, so a test that expects 0 also shows that the renderer really wrote
        // its result.
        int err = -1;
        uv->AcceleratedRenderUVFaces(err);
        // The renderer was given the address of a local matrix, so it must let go of it before
        // this method returns.
        uv->SetUVProjectionMatrix(nullptr);
        if (error) *error = err;
        // Returns a copy, while target goes on pointing at the member buffer that the next frame
        // overwrites.
        return pixels;
    }

    DisplayListBuilder host;
    RenderRecord record;
    KivMaterial* material = nullptr;
    RenderDrawBuffer target{};
    std::vector<uint8_t> pixels;
    // Declared last and so destroyed first, while the record it was built with still exists.
    std::unique_ptr<KivAcceleratedUVRenderer> uv;
};

// GPU output of 32 bits: RGBA floats, memory row 0 at v = 0. Software output of 8 bits:
// blue, green, red, alpha bytes, memory row 0 at v = 1, columns and rows over size - 1.
struct Texel {
    // The texture coordinate the texel stands for, by the row and column rule of the path that
    // drew it.
    UV at;
    int id;  // -1: nothing drawn
};

// Rebuilds a face id from colour, red as the high byte and blue as the low one. Id 300 is 1 * 256
// + 44, so it arrives as green 1/255 and blue 44/255. An alpha below one half means background,
// which keeps id 0 apart from a cleared texel.
Texel ReadGPU(const std::vector<uint8_t>& bytes, int c, int r) {
    float rgba[4];
    std::memcpy(rgba, &bytes[(std::size_t(r) * kEdge + c) * 16], 16);
    const int id = rgba[3] < 0.5f ? -1
                                  : (int(std::lround(rgba[0] * 255)) << 16) |
                                        (int(std::lround(rgba[1] * 255)) << 8) |
                                        int(std::lround(rgba[2] * 255));
    return {{(c + 0.5f) / kEdge, (r + 0.5f) / kEdge}, id};
}

Texel ReadSoftware(const std::vector<uint8_t>& bytes, int c, int r) {
    const uint8_t* p = &bytes[(std::size_t(r) * kEdge + c) * 4];
    // The bytes lie as blue, green, red, alpha, so the id's low byte comes first in memory.
    const int id = p[3] == 0 ? -1 : (p[2] << 16) | (p[1] << 8) | p[0];
    // Row 0 gives v = 1 and row 63 gives v = 0. In the last column u is 63.5 / 63, slightly past
    // the unit square.
    return {{(c + 0.5f) / (kEdge - 1), 1.0f - float(r) / (kEdge - 1)}, id};
}

TEST_F(UVRendererTest, EveryTextureSpaceProgramBuildsFromTheResources) {
    // Each vertex and fragment pair is linked as a whole, so a mismatch between the two stages
    // shows up here as well as a compile error.
    const char* programs[][2] = {{"uv_unlit_vertex.glsl", "uv_unlit_fragment.glsl"},
                                 {"uv_unlit_vertex.glsl", "uv_normals_reproject_fragment.glsl"},
                                 {"uv_unlit_vertex.glsl", "uv_constant_color_fragment.glsl"},
                                 {"uv_TBN_vertex.glsl", "uv_OSNM_fragment.glsl"},
                                 {"uv_TBN_vertex.glsl", "uv_OS2TS_fragment.glsl"},
                                 {"faceid_vertex.glsl", "faceid_fragment.glsl"}};
    for (const auto& sources : programs) {
        unsigned program = KivCreateShaderWarn(sources[0], sources[1]);
        EXPECT_NE(program, kInvalidGLName) << sources[1] << "\n" << gGLSLErrorMessages;
        DeleteGLSLProgram(program);
    }
}

TEST_F(UVRendererTest, FaceIDLayoutMatchesABruteForcePointInTriangleTestOnGPUAndInSoftware) {
    record.state.settings.faceStyle = KivFaceStyle::FaceIDs;
    std::mt19937 random(17);
    UVMesh left = JitteredGrid(4, 0.05f, 0.45f, 0.1f, 0.9f, random);
    // A ground plane between the two: never drawn, but its faces advance the ids.
    UVMesh ground = JitteredGrid(1, 0.0f, 1.0f, 0.0f, 1.0f, random);
    ground.mesh->kind = KivMeshKind::GroundPlane;
    UVMesh right = JitteredGrid(6, 0.55f, 0.95f, 0.05f, 0.95f, random);
    Add(left);
    Add(ground);
    Add(right);
    const std::vector<const UVMesh*> drawn = {&left, &right};
    // The left grid has 4 * 4 * 2 = 32 faces and the ground plane 2, so the ids of the right grid
    // start at 34.
    const std::vector<int> bases = {0, left.mesh->faceCount + ground.mesh->faceCount};

    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "software" : "GPU");
        int error = -1;
        // The depth goes with the reader used below: floats for ReadGPU, bytes for ReadSoftware.
        const std::vector<uint8_t> bytes = Render(software, software ? 8 : 32, &error);
        ASSERT_EQ(error, 0);
        int compared = 0;
        for (int r = 0; r < kEdge; ++r)
            for (int c = 0; c < kEdge; ++c) {
                const Texel t = software ? ReadSoftware(bytes, c, r) : ReadGPU(bytes, c, r);
                const std::optional<int> expected =
                    BruteForceFaceID(drawn, bases, t.at, software ? 1.5f : 1.0f);
                if (!expected) continue;
                ++compared;
                ASSERT_EQ(t.id, *expected) << "texel " << c << ", " << r;
            }
        // Texels near an edge are skipped, so this floor of 819 compared texels keeps the test
        // from passing with next to nothing checked.
        EXPECT_GT(compared, kEdge * kEdge / 5);
    }
    ExpectNoGLError();
}

TEST_F(UVRendererTest, FaceIDFilterDrawsOnlyTheListedFacesAndQuadsAreNeverDrawn) {
    record.state.settings.faceStyle = KivFaceStyle::FaceIDs;
    std::mt19937 random(3);
    UVMesh grid = JitteredGrid(2, 0.0f, 1.0f, 0.0f, 1.0f, random);
    grid.mesh->faces[1].cornerCount = 4;  // a quad is skipped in every mode
    Add(grid);
    // Face 1 is the quad from above: it is on the list and must still stay undrawn, which leaves
    // only 2 and 5 to be seen. The state keeps a pointer to this array, so it has to live through
    // the frame.
    uint32_t listed[] = {1, 2, 5};
    record.state.faceIDs = listed;
    record.state.faceIDCount = 3;
    const std::vector<uint8_t> bytes = Render(false, 32);
    // A 2 by 2 grid has eight faces. Counting through at() makes an id beyond them throw instead
    // of writing past the end.
    std::vector<int> seen(8, 0);
    for (int r = 0; r < kEdge; ++r)
        for (int c = 0; c < kEdge; ++c)
            if (const int id = ReadGPU(bytes, c, r).id; id >= 0) ++seen.at(std::size_t(id));
    // The counts of faces 2 and 5 are copied into the expectation, so this line only demands zeros
    // everywhere else. The next two lines demand that both were drawn.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, seen[2], 0, 0, seen[5], 0, 0}));
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[5], 0);
}

TEST_F(UVRendererTest, PositiveUnchangedGeometryStampKeepsTheCachesAndAnyOtherStampRebuilds) {
    record.state.settings.faceStyle = KivFaceStyle::FaceIDs;
    std::mt19937 random(5);
    UVMesh grid = JitteredGrid(3, 0.0f, 1.0f, 0.0f, 1.0f, random);
    Add(grid);
    struct Step {
        double stamp;
        int builds;
    };
    // Read in order: 0 builds on each frame, 4 builds once and is then kept, 5 differs and builds,
    // and -1 builds both times, because a stamp that is not positive never counts as unchanged.
    const Step steps[] = {{0.0, 1}, {0.0, 2}, {4.0, 3}, {4.0, 3}, {5.0, 4}, {-1.0, 5}, {-1.0, 6}};
    for (const Step& step : steps) {
        record.state.geometryStamp = step.stamp;
        Render(true, 8);
        EXPECT_EQ(uv->BuildCount(), step.builds) << "stamp " << step.stamp;
    }
    // A release forgets the stamp.
    record.state.geometryStamp = 5.0;
    uv->ReleaseUVRendererGPUResources();
    Render(true, 8);
    EXPECT_EQ(uv->BuildCount(), 7);
}

TEST_F(UVRendererTest, TextureTransferredToTheSimplifiedLayoutKeepsItsColourAtEachSurfacePoint) {
    // The full mesh's layout is (u, v) = (x, y); the simplified mesh has the same surface
    // and faces but the layout turned a quarter: (u, v) = (1 - y, x). A texel of the
    // simplified layout at (u, v) must take the full texture's colour at (v, 1 - u).
    kivtest::CountingTextureHost textures;
    textures.AddLayer(3, 16, 16);
    record.state.textureSizeCallback = gTexProvider.sizeCallback;
    record.state.texturePixelsCallback = gTexProvider.pixelsCallback;
    // The second argument is the map's slot. Slot 0 goes with the uvTexturePurpose of 0 from
    // SetUp, as slot 2 goes with purpose 2 in the height ramp test.
    kivtest::CacherScene::SetMap(*material, 0, 3, "ramp");
    record.state.settings.faceStyle = KivFaceStyle::UnlitTexture;
    record.state.settings.unlitTextureShowsTexture = 0;
    std::mt19937 random(11);
    UVMesh full = JitteredGrid(4, 0.0f, 1.0f, 0.0f, 1.0f, random);
    std::vector<UV> turned;
    // The point (0.25, 0.5) moves to (0.5, 0.25). This is a rotation and not a mirroring, so the
    // triangles keep their winding.
    for (int i = 0; i < full.mesh->uvCount; ++i)
        turned.push_back({1.0f - full.mesh->uvs[i][1], full.mesh->uvs[i][0]});
    std::vector<std::array<int, 3>> faces;
    std::vector<std::array<float, 3>> positions;
    for (int f = 0; f < full.mesh->faceCount; ++f)
        faces.push_back({full.mesh->faces[f].vertexIndices[0], full.mesh->faces[f].vertexIndices[1],
                         full.mesh->faces[f].vertexIndices[2]});
    for (int i = 0; i < full.mesh->vertexCount; ++i)
        positions.push_back(
            {full.mesh->vertices[i][0], full.mesh->vertices[i][1], full.mesh->vertices[i][2]});
    // Same faces and same positions as the full mesh, only other texture coordinates, so a face
    // index and a place within that face mean the same surface point on both meshes.
    UVMesh simplified = MakeMesh(turned, faces, nullptr, &positions);
    full.mesh->simplified = simplified.mesh.get();
    Add(full);

    int error = -1;
    const std::vector<uint8_t> bytes = Render(false, 32, &error);
    ASSERT_EQ(error, 0);
    int compared = 0;
    for (int r = 0; r < kEdge; ++r)
        for (int c = 0; c < kEdge; ++c) {
            const Texel t = ReadGPU(bytes, c, r);
            // The host's ramp: green is the column, the other non-constant channel the row from
            // the image's top, which lies at v = 1. Texels a border away from the texture's
            // wrapping edges only.
            const float s = t.at.v, tt = 1.0f - t.at.u;
            // Here s and tt are the full layout's coordinates of the same surface point: the texel
            // (0.25, 0.5) looks up (0.5, 0.75). The border of 0.07 is 1.12 texels of the 16 texel
            // map, wider than the half texel over which filtering would blend in the opposite
            // edge.
            if (s < 0.07f || s > 0.93f || tt < 0.07f || tt > 0.93f) continue;
            float rgba[4];
            std::memcpy(rgba, &bytes[(std::size_t(r) * kEdge + c) * 16], 16);
            // Texel centres lie at half steps, so a linear filter returns s * 16 - 0.5. For s =
            // 0.5 that is 7.5, midway between columns 7 and 8.
            ASSERT_NEAR(rgba[1] * 255.0f, s * 16.0f - 0.5f, 0.6f) << "texel " << c << ", " << r;
            const float rowChannel = std::fabs(rgba[0] * 255.0f - 3.0f) < 0.01f ? rgba[2] : rgba[0];
            // Rows count from the image's top while tt counts from the bottom, hence 1 - tt: tt =
            // 0.75 gives row 3.5.
            ASSERT_NEAR(rowChannel * 255.0f, (1.0f - tt) * 16.0f - 0.5f, 0.6f)
                << "texel " << c << ", " << r;
            ++compared;
        }
    EXPECT_GT(compared, kEdge * kEdge / 2);
}

TEST_F(UVRendererTest, FourTilesEqualTheUntiledImageWithVUpwards) {
    record.state.settings.faceStyle = KivFaceStyle::FaceIDs;
    record.state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
    std::mt19937 random(23);
    UVMesh grid = JitteredGrid(5, 0.02f, 0.98f, 0.03f, 0.97f, random);
    Add(grid);
    // This test goes through KivGLRenderer, which holds the texture-space renderer by shared
    // pointer, so it uses one of its own in place of the fixture's. TearDown does not know this
    // one, which is why the test releases it itself.
    auto shared = boost::make_shared<KivAcceleratedUVRenderer>(&record);
    KivGLRenderer renderer;
    KivHardwareSupportFlags flags;
    renderer.fUVRenderer = shared;
    // One frame of the tile (top, left, bottom, right) of the 64 × 64 view into a buffer of
    // the tile's size; RGBA floats, memory row 0 at the tile's bottom.
    auto frame = [&](const KivVRect& tile) {
        const int w = tile.right - tile.left, h = tile.bottom - tile.top;
        // No channel of a drawn or cleared texel is -1, so texels the frame never reached remain
        // recognisable.
        std::vector<float> out(std::size_t(w) * h * 4, -1.0f);
        RenderDrawBuffer buffer{};
        buffer.pixels = reinterpret_cast<uint8_t*>(out.data());
        buffer.rowBytes = w * 16;
        buffer.imageWidth = kEdge;
        buffer.imageHeight = kEdge;
        // The buffer is only as large as the tile, so its rectangle starts at 0. Where the tile
        // lies in the view is told to the camera alone, through AdjustTileRect below.
        buffer.tileRect = KivVRect{0, 0, h, w};
        buffer.bitsPerChannel = 32;
        auto camera = boost::make_shared<TulCamera>();
        camera->SetViewParameters(&buffer, tile.right - tile.left < kEdge, 0, false, false,
                                  nullptr);
        // The layer keeps the size of the full view while the tile rectangle picks a part of it;
        // the projection needs both to find the tile's share of the unit square.
        camera->AdjustBase3DLayerSize(KivVPoint{kEdge, kEdge});
        camera->AdjustTileRect(tile);
        renderer.BindEngineInfo(camera, &record.state, &flags);
        renderer.fDrawBuffer = &buffer;
        int error = -1;
        EXPECT_TRUE(renderer.RenderSceneInUVModeIfNeeded(error));
        EXPECT_EQ(error, 0);
        return out;
    };
    const std::vector<float> whole = frame(KivVRect{0, 0, kEdge, kEdge});
    const int half = kEdge / 2;
    int drawn = 0;
    for (const int top : {0, half})
        for (const int left : {0, half}) {
            const std::vector<float> tile = frame(KivVRect{top, left, top + half, left + half});
            // The tile's rows count down from the view's top; memory rows count up.
            const int firstRow = kEdge - (top + half);
            // For top = 0 the tile's first memory row is row 64 - 32 = 32 of the whole image, and
            // for top = 32 it is row 0.
            for (int r = 0; r < half; ++r)
                for (int c = 0; c < half; ++c)
                    for (int k = 0; k < 4; ++k) {
                        const float expected =
                            whole[(std::size_t(firstRow + r) * kEdge + left + c) * 4 + k];
                        ASSERT_NEAR(tile[(std::size_t(r) * half + c) * 4 + k], expected, 1.0f / 255)
                            << "tile " << top << ", " << left << " texel " << c << ", " << r;
                        // Counted on the alpha channel only, so each drawn texel adds one and not
                        // four.
                        drawn += k == 3 && expected > 0.5f;
                    }
        }
    EXPECT_GT(drawn, kEdge * kEdge / 2);
    shared->ReleaseUVRendererGPUResources();

    // The closed form: the tile (0, 512, 256, 1024) of a 1024² view shows u 0.5..1, v 0.75..1.
    auto camera = boost::make_shared<TulCamera>();
    RenderDrawBuffer big{};
    // Only the matrix is asked for, so the buffer needs no pixels, just the tile's size: 256 high
    // and 512 wide.
    big.tileRect = KivVRect{0, 0, 256, 512};
    camera->SetViewParameters(&big, true, 0, false, false, nullptr);
    camera->AdjustBase3DLayerSize(KivVPoint{1024, 1024});
    camera->AdjustTileRect(KivVRect{0, 512, 256, 1024});
    renderer.BindEngineInfo(camera, &record.state, &flags);
    gml::Matrix4f m;
    ASSERT_TRUE(KivAcceleratedUVRenderer::GetUVProjectionMatrix(renderer, m));
    // The tile's lower left corner has to land on (-1, -1) and its upper right on (1, 1), so that
    // the tile fills the viewport. The v range follows from rows 0 to 256 counted from the top: 1
    // - 256 / 1024 = 0.75.
    const gml::Vector4f low = m * gml::Vector4f(0.5f, 0.75f, 0.0f, 1.0f);
    const gml::Vector4f high = m * gml::Vector4f(1.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_NEAR(low.x(), -1.0f, 1e-5f);
    EXPECT_NEAR(low.y(), -1.0f, 1e-5f);
    EXPECT_NEAR(high.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(high.y(), 1.0f, 1e-5f);
}

TEST_F(UVRendererTest, SphereObjectSpaceBakeDecodesToItsAnalyticNormals) {
    record.state.settings.faceStyle = KivFaceStyle::Normals;
    UVMesh sphere = UVSphere();
    Add(sphere);

    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "software" : "GPU");
        int error = -1;
        const std::vector<uint8_t> bytes = Render(software, software ? 8 : 32, &error);
        ASSERT_EQ(error, 0);
        // Software texels hold 8 bits and map over size - 1: a little coarser.
        const float tolerance = software ? 0.03f : 0.02f;
        int compared = 0, wrong = 0;
        for (int r = 0; r < kEdge; ++r)
            for (int c = 0; c < kEdge; ++c) {
                float n[3];
                UV at;
                if (software) {
                    const uint8_t* p = &bytes[(std::size_t(r) * kEdge + c) * 4];
                    if (p[3] == 0) continue;
                    // Red is byte 2 and blue byte 0, so the index runs backwards to give x, y and
                    // z.
                    for (int k = 0; k < 3; ++k)
                        n[k] = p[2 - k] / 255.0f;
                    at = ReadSoftware(bytes, c, r).at;
                } else {
                    float rgba[4];
                    std::memcpy(rgba, &bytes[(std::size_t(r) * kEdge + c) * 16], 16);
                    if (rgba[3] < 0.5f) continue;
                    std::copy(rgba, rgba + 3, n);
                    at = ReadGPU(bytes, c, r).at;
                }
                // Two rows of margin from the caps that carry no faces.
                if (at.v < 1.0f / kSphereRings + 2.0f / kEdge ||
                    at.v > 1.0f - 1.0f / kSphereRings - 2.0f / kEdge || at.u < 2.0f / kEdge ||
                    at.u > 1.0f - 2.0f / kEdge)
                    continue;
                const std::array<float, 3> truth = SphereNormal(at.u, at.v);
                // The encoding puts 0 at byte 127, 1 at 254 and -1 at 0, which is why the factor
                // is 255 / 127 and not 2.
                for (int k = 0; k < 3; ++k)
                    if (std::fabs(n[k] * (255.0f / 127.0f) - 1.0f - truth[k]) > tolerance) ++wrong;
                ++compared;
            }
        EXPECT_GT(compared, kEdge * kEdge / 2);
        if (software) {
            std::vector<uint8_t> look(std::size_t(kEdge) * kEdge * 4);
            // Turns the rows around and swaps red with blue, so that the software picture is
            // stored like the GPU one: RGBA, rows from the bottom.
            for (int r = 0; r < kEdge; ++r)
                for (int c = 0; c < kEdge; ++c)
                    for (int k = 0; k < 4; ++k)
                        look[(std::size_t(kEdge - 1 - r) * kEdge + c) * 4 + k] =
                            bytes[(std::size_t(r) * kEdge + c) * 4 + (k < 3 ? 2 - k : 3)];
            rendertest::KeepPNG("uv_sphere_object_space_normals_software.png", look, kEdge);
        } else {
            std::vector<uint8_t> look(std::size_t(kEdge) * kEdge * 4);
            // Each output byte comes from one 4-byte float, clamped and rounded: 0.5 becomes 128.
            for (std::size_t i = 0; i < look.size(); ++i) {
                float f;
                std::memcpy(&f, &bytes[i * 4], 4);
                look[i] = uint8_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
            rendertest::KeepPNG("uv_sphere_object_space_normals.png", look, kEdge);
        }
    }
}

TEST_F(UVRendererTest, SphereObjectSpaceBakeConvertedToTangentSpaceIsTheFlatNormal) {
    UVMesh sphere = UVSphere();
    Add(sphere);
    record.state.settings.faceStyle = KivFaceStyle::Normals;
    std::vector<uint8_t> objectSpace = Render(false, 32);
    // Takes over size, depth and row layout of the frame just drawn. Its pixel pointer still leads
    // to the fixture's buffer, which the next Render overwrites, so the following line points it
    // at the returned copy.
    RenderDrawBuffer source = target;
    source.pixels = objectSpace.data();

    KivUVBakeSettings bake;
    bake.tangentSpaceNormals = 1;
    bake.objectSpaceNormals = &source;
    // The map has a stamp of its own, raised further down when its pixels are exchanged.
    bake.objectSpaceNormalsStamp = 1.0;
    record.state.uvBakeSettings = &bake;
    record.state.geometryStamp = 0.0;
    int error = -1;
    const std::vector<uint8_t> bytes = Render(false, 32, &error);
    ASSERT_EQ(error, 0);
    int compared = 0;
    for (int r = 0; r < kEdge; ++r)
        for (int c = 0; c < kEdge; ++c) {
            float rgba[4];
            std::memcpy(rgba, &bytes[(std::size_t(r) * kEdge + c) * 16], 16);
            const UV at = ReadGPU(bytes, c, r).at;
            if (rgba[3] < 0.5f || at.v < 1.0f / kSphereRings + 2.0f / kEdge ||
                at.v > 1.0f - 1.0f / kSphereRings - 2.0f / kEdge || at.u < 2.0f / kEdge ||
                at.u > 1.0f - 2.0f / kEdge)
                continue;
            // In the sphere's own tangent frame the baked normal is (0, 0, 1), which is encoded as
            // 127, 127, 254.
            EXPECT_NEAR(rgba[0] * 255.0f, 127.0f, 3.0f) << "texel " << c << ", " << r;
            EXPECT_NEAR(rgba[1] * 255.0f, 127.0f, 3.0f) << "texel " << c << ", " << r;
            EXPECT_NEAR(rgba[2] * 255.0f, 254.0f, 3.0f) << "texel " << c << ", " << r;
            ++compared;
        }
    EXPECT_GT(compared, kEdge * kEdge / 2);

    // The map is really read: one that holds +x everywhere is not flat in tangent space.
    std::vector<float> plusX(std::size_t(kEdge) * kEdge * 4);
    // The vector (1, 0, 0) is encoded as 254, 127, 127 over 255, with alpha 1.
    for (std::size_t i = 0; i < plusX.size(); i += 4) {
        plusX[i] = 254.0f / 255.0f;
        plusX[i + 1] = plusX[i + 2] = 127.0f / 255.0f;
        plusX[i + 3] = 1.0f;
    }
    source.pixels = reinterpret_cast<uint8_t*>(plusX.data());
    // The buffer object is the same as before and only its pixels differ, so the new stamp is what
    // marks the map as changed.
    bake.objectSpaceNormalsStamp = 2.0;
    const std::vector<uint8_t> tilted = Render(false, 32, &error);
    int bent = 0;
    for (std::size_t i = 0; i < tilted.size(); i += 16) {
        float rgba[4];
        std::memcpy(rgba, &tilted[i], 16);
        bent += rgba[3] > 0.5f && std::fabs(rgba[2] * 255.0f - 254.0f) > 20.0f;
    }
    // Around u = 0 or 1 at the equator the sphere's normal is itself close to +x, so the map looks
    // flat there. That is why only a quarter of the view is required to bend.
    EXPECT_GT(bent, kEdge * kEdge / 4);
    // The settings are a local, so the record must not keep their address once the test body ends.
    record.state.uvBakeSettings = nullptr;
}

TEST_F(UVRendererTest, SoftwareTangentSpaceBakeSamplesTheObjectSpaceMapOfItsSettings) {
    UVMesh sphere = UVSphere();
    Add(sphere);
    record.state.settings.faceStyle = KivFaceStyle::Normals;
    // Software rendering at 32 bits gives a float map that already has the row order in which the
    // software bake will read it.
    std::vector<uint8_t> objectSpace = Render(true, 32);
    RenderDrawBuffer source = target;
    source.pixels = objectSpace.data();
    std::vector<float> plusX(std::size_t(kEdge) * kEdge * 4);
    for (std::size_t i = 0; i < plusX.size(); i += 4) {
        plusX[i] = 254.0f / 255.0f;
        plusX[i + 1] = plusX[i + 2] = 127.0f / 255.0f;
        plusX[i + 3] = 1.0f;
    }
    // Same size and layout as the real map, with only the pixels replaced.
    RenderDrawBuffer tilted = source;
    tilted.pixels = reinterpret_cast<uint8_t*>(plusX.data());

    // The sphere's own object-space normals (in the software rows' order) are flat in its
    // tangent frame; +x everywhere is not. Without a map the software shader also gives the
    // flat normal, so it is the +x map that shows the renderer handing its map on to the
    // textured caches (gExternalObjectSpaceNormalMap).
    struct Case {
        RenderDrawBuffer* map;
        bool flat;
    };
    for (const Case& c : {Case{&source, true}, Case{&tilted, false}}) {
        SCOPED_TRACE(c.flat ? "own normals" : "+x");
        KivUVBakeSettings bake;
        bake.tangentSpaceNormals = 1;
        bake.objectSpaceNormals = c.map;
        // The stamps differ so that the second case is not served with the map of the first.
        bake.objectSpaceNormalsStamp = c.flat ? 1.0 : 2.0;
        record.state.uvBakeSettings = &bake;
        int error = -1;
        const std::vector<uint8_t> bytes = Render(true, 8, &error);
        // Cleared before the assertion, because a failing ASSERT leaves the test at once and the
        // settings belong to this pass of the loop.
        record.state.uvBakeSettings = nullptr;
        ASSERT_EQ(error, 0);
        int compared = 0, flat = 0;
        for (int r = 0; r < kEdge; ++r)
            for (int col = 0; col < kEdge; ++col) {
                const uint8_t* p = &bytes[(std::size_t(r) * kEdge + col) * 4];
                const UV at = ReadSoftware(bytes, col, r).at;
                if (p[3] == 0 || at.v < 1.0f / kSphereRings + 2.0f / kEdge ||
                    at.v > 1.0f - 1.0f / kSphereRings - 2.0f / kEdge || at.u < 2.0f / kEdge ||
                    at.u > 1.0f - 2.0f / kEdge)
                    continue;
                ++compared;
                // Counts texels within 4 steps of the flat normal, read as red 127, green 127 and
                // blue 254 from the blue-first bytes.
                flat += std::abs(p[2] - 127) <= 4 && std::abs(p[1] - 127) <= 4 &&
                        std::abs(p[0] - 254) <= 4;
            }
        EXPECT_GT(compared, kEdge * kEdge / 2);
        // Both limits leave room: a tenth of the texels may miss the flat normal with the sphere's
        // own map, and with the +x map a few may match it where the surface really faces +x.
        if (c.flat)
            EXPECT_GT(flat, compared * 9 / 10);
        else
            EXPECT_LT(flat, compared / 4);
    }
}

TEST_F(UVRendererTest, LinearHeightRampBakesToItsConstantNormalOnGPUAndInSoftware) {
    record.state.textureSizeCallback = RampSize;
    record.state.texturePixelsCallback = RampPixels;
    // Slot 2 is the one whose strength is set below and which uvTexturePurpose selects. The layer
    // number does not matter to the ramp callbacks, as they ignore the key.
    kivtest::CacherScene::SetMap(*material, 2, 5, "ramp");
    const float strength = 4.0f;
    material->maps[2].strength = strength;
    KivUVBakeSettings bake;
    bake.bumpToNormal = 1;
    record.state.uvBakeSettings = &bake;
    record.state.uvTexturePurpose = 2;
    record.state.settings.faceStyle = KivFaceStyle::UnlitTexture;
    record.state.settings.unlitTextureShowsTexture = 1;
    std::mt19937 random(29);
    UVMesh grid = JitteredGrid(3, 0.0f, 1.0f, 0.0f, 1.0f, random);
    Add(grid);
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "software" : "GPU");
        // Central differences one texel apart: dh/du over the step is the ramp's slope, and
        // the bump's x = -2 strength (h(u + du) - h(u - du)). The 8-bit software sampler reads
        // the map over (size - 1.5) texels.
        const float span = software ? (kRampEdge - 1.5f) / kRampEdge : 1.0f;
        // On the GPU this is -2 * 4 * 2 * 4 / 255 = -0.251, since the two samples lie two columns,
        // or 8 steps, apart. The shorter span in software makes it about -0.239.
        const float bx = -2.0f * strength * 2.0f * kRampStep * span / 255.0f;
        // Normalising (bx, 0, 1) gives about (-0.243, 0, 0.970) on the GPU. The y part is 0
        // because the ramp is the same in every row.
        const float nx = bx / std::sqrt(bx * bx + 1.0f), nz = 1.0f / std::sqrt(bx * bx + 1.0f);
        int error = -1;
        const std::vector<uint8_t> bytes = Render(software, software ? 8 : 32, &error);
        ASSERT_EQ(error, 0);
        int compared = 0;
        for (int r = 0; r < kEdge; ++r)
            for (int c = 0; c < kEdge; ++c) {
                float n[3];
                const Texel t = software ? ReadSoftware(bytes, c, r) : ReadGPU(bytes, c, r);
                // Away from the map's wrapping edge, where the differences wrap around, and
                // from the layout's border rows, which the software fill may leave cleared.
                if (t.at.u < 3.0f / kRampEdge || t.at.u > 1.0f - 3.0f / kRampEdge ||
                    t.at.v < 2.0f / kEdge || t.at.v > 1.0f - 2.0f / kEdge)
                    continue;
                if (software) {
                    const uint8_t* p = &bytes[(std::size_t(r) * kEdge + c) * 4];
                    for (int k = 0; k < 3; ++k)
                        n[k] = p[2 - k] / 255.0f;
                } else {
                    // Twelve bytes are the three colour floats; alpha is left out.
                    std::memcpy(n, &bytes[(std::size_t(r) * kEdge + c) * 16], 12);
                }
                ASSERT_NEAR(n[0] * (255.0f / 127.0f) - 1.0f, nx, 0.02f)
                    << "texel " << c << ", " << r;
                ASSERT_NEAR(n[1] * (255.0f / 127.0f) - 1.0f, 0.0f, 0.02f)
                    << "texel " << c << ", " << r;
                ASSERT_NEAR(n[2] * (255.0f / 127.0f) - 1.0f, nz, 0.02f)
                    << "texel " << c << ", " << r;
                ++compared;
            }
        EXPECT_GT(compared, kEdge * kEdge / 2);
    }
    record.state.uvBakeSettings = nullptr;
}

TEST_F(UVRendererTest, CanvasRotationTurnsAboutTheViewingAxisAndIsTheIdentityWithoutAnAngle) {
    KivGLRenderer renderer;
    KivHardwareSupportFlags flags;
    // The rotation is expected to follow from the render state's canvas and angle, so no camera is
    // bound.
    renderer.BindEngineInfo(boost::shared_ptr<TulCamera>(), &record.state, &flags);
    record.state.canvasRect = KivVRect{0, 0, 200, 300};
    gml::Matrix4f m;
    ASSERT_TRUE(KivAcceleratedUVRenderer::GetUVProjectionCanvasRotationMatrix(
        renderer, m, gml::Matrix4f::Identity()));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m(r, c), r == c ? 1.0f : 0.0f);
    record.state.canvasRotationAngle = 90.0f;
    ASSERT_TRUE(KivAcceleratedUVRenderer::GetUVProjectionCanvasRotationMatrix(
        renderer, m, gml::Matrix4f::Identity()));
    // A vector with w = 0 is a direction, so a shift that comes from turning about the canvas's
    // centre drops out and only the rotation is tested.
    const gml::Vector4f x = m * gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    const gml::Vector4f z = m * gml::Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(x.x(), 0.0f, 1e-5f);
    // The absolute value leaves the sense of the turn open; the test fixes only that x ends up
    // along the y axis.
    EXPECT_NEAR(std::fabs(x.y()), 1.0f, 1e-5f);
    EXPECT_NEAR(z.z(), 1.0f, 1e-5f);
}

TEST_F(UVRendererTest, WireframeLayoutDrawsTheEdgesInTheEdgeColourAndLeavesFacesOpen) {
    // SetUp switches faces on, so they are switched off here to leave the edges as the only thing
    // drawn.
    record.state.settings.facesOn = 0;
    record.state.settings.edgesOn = 1;
    record.state.settings.edgeStyle = KivEdgeStyle::Wireframe;
    record.state.settings.edgeColor = {1.0f, 0.5f, 0.25f};
    record.overlaySettings.wireframeEdgeOpacity = 1.0f;
    // One triangle with corners on texel centres: its edges are lines, its inside open.
    std::vector<UV> points = {
        {4.5f / kEdge, 4.5f / kEdge}, {59.5f / kEdge, 4.5f / kEdge}, {4.5f / kEdge, 59.5f / kEdge}};
    UVMesh triangle = MakeMesh(points, {{0, 1, 2}});
    Add(triangle);
    int error = -1;
    const std::vector<uint8_t> bytes = Render(false, 32, &error);
    ASSERT_EQ(error, 0);
    auto at = [&](int c, int r) {
        std::array<float, 4> rgba;
        std::memcpy(rgba.data(), &bytes[(std::size_t(r) * kEdge + c) * 16], 16);
        return rgba;
    };
    // One texel on each edge. The slanted edge runs from (59, 4) to (4, 59), where column and row
    // add up to 63, as they do for (31, 32).
    for (const auto& [c, r] : {std::pair{30, 4}, std::pair{4, 30}, std::pair{31, 32}}) {
        const auto rgba = at(c, r);
        EXPECT_NEAR(rgba[0], 1.0f, 1.0f / 255) << c << ", " << r;
        EXPECT_NEAR(rgba[1], 0.5f, 1.0f / 255) << c << ", " << r;
        EXPECT_NEAR(rgba[2], 0.25f, 1.0f / 255) << c << ", " << r;
    }
    EXPECT_EQ(at(20, 20)[3], 0.0f);  // inside
    EXPECT_EQ(at(50, 50)[3], 0.0f);  // outside
}

TEST_F(UVRendererTest, SimplifiedMeshWithFewerFacesDrawsOnlySharedFacesAndKeepsItsCoordinates) {
    record.state.settings.faceStyle = KivFaceStyle::FaceIDs;
    std::mt19937 random(31);
    UVMesh full = JitteredGrid(2, 0.0f, 1.0f, 0.0f, 1.0f, random);
    // Three of the full mesh's eight faces, the first corner's coordinate beyond the unit
    // square.
    std::vector<UV> points;
    for (int i = 0; i < full.mesh->uvCount; ++i)
        points.push_back({full.mesh->uvs[i][0], full.mesh->uvs[i][1]});
    // Point 0 is a corner of faces 0 and 1. Its place in the full grid is (0, 0), which is also
    // what clamping makes of this value, so the drawn faces still cover their usual area.
    points[0] = {-0.5f, -0.25f};
    std::vector<std::array<int, 3>> faces;
    for (int f = 0; f < 3; ++f)
        faces.push_back({full.mesh->faces[f].vertexIndices[0], full.mesh->faces[f].vertexIndices[1],
                         full.mesh->faces[f].vertexIndices[2]});
    UVMesh simplified = MakeMesh(points, faces);
    full.mesh->simplified = simplified.mesh.get();
    Add(full);
    const std::vector<uint8_t> bytes = Render(false, 32);
    std::vector<int> seen(8, 0);
    for (int r = 0; r < kEdge; ++r)
        for (int c = 0; c < kEdge; ++c)
            if (const int id = ReadGPU(bytes, c, r).id; id >= 0) ++seen.at(std::size_t(id));
    // Faces 3 to 7 exist only in the full mesh, so their ids must not appear, while 0, 1 and 2
    // must.
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(seen[f] > 0, f < 3) << "face " << f;
    // Clamping for drawing works on a copy.
    EXPECT_EQ(simplified.mesh->uvs[0][0], -0.5f);
    EXPECT_EQ(simplified.mesh->uvs[0][1], -0.25f);
}

// A simplified mesh under a map tiled twice: its stored coordinates are clamped into the unit
// square first and tiled after, so a corner stored left of the square lands on u = 0 and the
// others reach past the view. Tiling first and clamping after would fold the triangle into
// (0, 0.4), (1, 0.4), (0.4, 1) instead.
TEST_F(UVRendererTest, SimplifiedMeshIsClampedBeforeTheMapsTiling) {
    record.state.settings.faceStyle = KivFaceStyle::FaceIDs;
    kivtest::CacherScene::SetMap(*material, 0, 3, "tiles");
    // The coordinates are doubled, with no offset to shift them.
    material->maps[0].scale[0] = material->maps[0].scale[1] = 2.0f;
    material->maps[0].offset[0] = material->maps[0].offset[1] = 0.0f;
    UVMesh full = MakeMesh({{0.1f, 0.1f}, {0.5f, 0.1f}, {0.1f, 0.5f}}, {{0, 1, 2}});
    UVMesh simplified = MakeMesh({{-0.25f, 0.2f}, {0.7f, 0.2f}, {0.2f, 0.7f}}, {{0, 1, 2}});
    full.mesh->simplified = simplified.mesh.get();
    Add(full);
    // The stored corner (-0.25, 0.2) is clamped to (0, 0.2) and doubled to (0, 0.4), and (0.7,
    // 0.2) becomes (1.4, 0.4). The view's border cuts this triangle off at 1.
    UVMesh expected = MakeMesh({{0.0f, 0.4f}, {1.4f, 0.4f}, {0.4f, 1.4f}}, {{0, 1, 2}});

    const std::vector<uint8_t> bytes = Render(false, 32);
    // Drawn texels white, the rest black.
    std::vector<uint8_t> look(std::size_t(kEdge) * kEdge * 4, 255);
    for (std::size_t p = 0; p < std::size_t(kEdge) * kEdge; ++p) {
        float alpha;
        // Alpha is the fourth float of the 16-byte texel, so it starts at byte 12.
        std::memcpy(&alpha, &bytes[p * 16 + 12], 4);
        for (int c = 0; c < 3; ++c)
            look[p * 4 + c] = alpha >= 0.5f ? 255 : 0;
    }
    rendertest::KeepPNG("uv_simplified_clamped_then_tiled.png", look, kEdge);
    int compared = 0, beyondTheFold = 0;
    for (int r = 0; r < kEdge; ++r)
        for (int c = 0; c < kEdge; ++c) {
            const Texel t = ReadGPU(bytes, c, r);
            const std::optional<int> id = BruteForceFaceID({&expected}, {0}, t.at, 1.0f);
            if (!id) continue;
            ++compared;
            ASSERT_EQ(t.id, *id) << "texel " << c << ", " << r;
            // The slanted edge of the folded triangle, from (1, 0.4) to (0.4, 1), is the line u +
            // v = 1.4. Texels drawn beyond it can come only from clamping first, and more than 100
            // of them are required.
            if (*id == 0 && t.at.u + t.at.v > 1.4f) ++beyondTheFold;
        }
    EXPECT_GT(compared, kEdge * kEdge / 2);
    EXPECT_GT(beyondTheFold, 100);
    EXPECT_EQ(simplified.mesh->uvs[0][0], -0.25f) << "the host's coordinates stay";
}

}  // namespace
