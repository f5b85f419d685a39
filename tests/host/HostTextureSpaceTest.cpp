// The host's texture-space inputs: the simplified layout keeps faces and positions and
// separates its triangles, the paint image carries its face-ID map after its pixels, and
// the bake settings own what they point to.

#include "host/HostTextureSpace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"
#include "state/source/RenderState.h"

namespace {

using namespace marvane_host;

std::unique_ptr<KivMesh> Strip(int triangles) {
    std::unique_ptr<KivMesh> mesh(KivMesh::CreateAndInitializeMesh(
        "strip", triangles + 2, triangles, triangles + 2, 0, 0, 0));
    for (int v = 0; v < triangles + 2; ++v) {
        mesh->vertices[v][0] = float(v);
        mesh->vertices[v][1] = float(v % 2);
        mesh->uvs[v][0] = mesh->uvs[v][1] = 0.5f;  // a collapsed layout
    }
    for (int t = 0; t < triangles; ++t) {
        KivFace& face = mesh->faces[t];
        face.cornerCount = 3;
        face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), true));
        for (int k = 0; k < 3; ++k)
            face.vertexIndices[k] = t + k;
    }
    return mesh;
}

TEST(HostTextureSpace, SimplifiedLayoutKeepsFacesAndPositionsAndGivesEachTriangleItsOwnCell) {
    const std::unique_ptr<KivMesh> mesh = Strip(7);
    const std::unique_ptr<KivMesh> simple = MakeSimplifiedLayout(*mesh);
    ASSERT_NE(simple, nullptr);
    ASSERT_EQ(simple->faceCount, mesh->faceCount);
    const int cells = 3;  // ceil(sqrt(7))
    for (int f = 0; f < simple->faceCount; ++f) {
        const KivFace& face = simple->faces[f];
        ASSERT_NE(face.uvIndices, nullptr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(face.vertexIndices[k], mesh->faces[f].vertexIndices[k]);
            const float* uv = simple->uvs[face.uvIndices[k]];
            // Strictly inside cell f of the 3 × 3 grid: no two triangles share a texel.
            EXPECT_GT(uv[0] * cells, float(f % cells));
            EXPECT_LT(uv[0] * cells, float(f % cells + 1));
            EXPECT_GT(uv[1] * cells, float(f / cells));
            EXPECT_LT(uv[1] * cells, float(f / cells + 1));
        }
    }
    for (int v = 0; v < mesh->vertexCount; ++v)
        EXPECT_EQ(std::memcmp(simple->vertices[v], mesh->vertices[v], sizeof(float[3])), 0);
    // The original's layout is untouched.
    EXPECT_EQ(mesh->uvs[0][0], 0.5f);
}

TEST(HostTextureSpace, PaintImageCarriesItsFaceIDMapDirectlyAfterItsPixels) {
    HostPaintImage paint(8, 4);
    const uint8_t red[4] = {255, 0, 0, 255};
    paint.PaintDisc(2.0f, 2.0f, 1.0f, red);
    paint.SetFaceID(5, 1, 258);
    RenderState state;
    paint.Attach(state);
    const RenderDrawBuffer& b = state.paintBuffer;
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(b.bitsPerChannel, 8);
    EXPECT_EQ(b.tileRect.right - b.tileRect.left, 8);
    EXPECT_EQ(b.tileRect.bottom - b.tileRect.top, 4);
    EXPECT_EQ(state.faceIDMapPixels, nullptr);
    // Pixel (1, 1) is inside the disc, in blue, green, red, alpha order.
    const uint8_t* p = b.pixels + 1 * b.rowBytes + 1 * 4;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(b.pixels[3 * b.rowBytes + 7 * 4 + 3], 0);  // outside stays clear
    // The map sits (bits / 2) × width × height bytes after the pixels.
    uint32_t code = 0;
    std::memcpy(&code, b.pixels + 4 * 8 * 4 + (1 * 8 + 5) * 4, 4);
    EXPECT_EQ(code, 0xFF000102u);
    EXPECT_EQ(paint.FaceIDCode(0, 0), 0u);
}

TEST(HostTextureSpace, BakeSettingsOwnTheirNormalsAndStampEachNewCopy) {
    HostUVBake bake;
    EXPECT_EQ(bake.settings.bumpBaseValue, kKivDefaultBumpBaseValue);
    float normals[2 * 2 * 4] = {};
    normals[3] = 1.0f;
    RenderDrawBuffer source{};
    source.pixels = reinterpret_cast<uint8_t*>(normals);
    source.rowBytes = 2 * 16;
    source.imageWidth = source.imageHeight = 2;
    source.tileRect = KivVRect{0, 0, 2, 2};
    source.bitsPerChannel = 32;
    bake.SetObjectSpaceNormals(source);
    const double first = bake.settings.objectSpaceNormalsStamp;
    normals[3] = 0.0f;  // the host's buffer changes; the bake keeps its copy
    ASSERT_NE(bake.settings.objectSpaceNormals, nullptr);
    float alpha = 0.0f;
    std::memcpy(&alpha, bake.settings.objectSpaceNormals->pixels + 12, 4);
    EXPECT_EQ(alpha, 1.0f);
    bake.SetObjectSpaceNormals(source);
    EXPECT_GT(bake.settings.objectSpaceNormalsStamp, first);
    bake.DisableTexture(12);
    ASSERT_NE(bake.settings.disabledTextureIDs, nullptr);
    EXPECT_EQ(bake.settings.disabledTextureIDs->front(), 12);
    RenderState state;
    bake.Attach(state);
    EXPECT_EQ(state.uvBakeSettings, &bake.settings);
    HostUVBake::Detach(state);
    EXPECT_EQ(state.uvBakeSettings, nullptr);
}

}  // namespace
