#pragma once
// What the vertex-buffer and renderer tests share: a geometry with colours, materials,
// transparency and face ids over the fake sources, flat grids of triangles in clip space,
// a material switcher that shades through the default program with one constant colour per
// material (or vertex colours) and records what it was asked, and readback of the 64 × 64
// viewport of the drawing fixture.

#include <GL/glew.h>
#include <boost/make_shared.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace kit {

class Geometry : public fake::Geometry {
  public:
    const float* GetColorPtr() const override { return colours.empty() ? nullptr : colours.data(); }
    const float* GetUVPtr() const override { return uvs.empty() ? nullptr : uvs.data(); }
    int GetTriangleMaterialID(int t) const override {
        return materials.empty() ? 0 : materials[static_cast<std::size_t>(t)];
    }
    bool IncludeTriangleInTransparencyProcessing(int t) const override {
        return transparent.count(t) != 0;
    }
    int GetFirstTriangleFaceID() const override { return firstFaceID; }

    std::vector<float> colours, uvs;
    std::vector<int> materials;
    std::set<int> transparent;
    int firstFaceID = 0;
};

// A geometry with its id and hash set, ready for a cacher.
inline boost::shared_ptr<Geometry> MakeGeometry(const std::string& id) {
    auto geometry = boost::make_shared<Geometry>();
    geometry->SetUniqueIDText(id);
    geometry->SetHashText(id + "-1");
    return geometry;
}

// Adds a cols × rows grid of quads, two counter-clockwise triangles each, over
// [x0, x1] × [y0, y1] at depth z; returns the first new triangle.
inline int AddGrid(Geometry& g, float x0, float y0, float x1, float y1, int cols, int rows,
                   float z = 0.0f, int material = -1) {
    const int base = static_cast<int>(g.positions.size() / 3);
    const int firstTriangle = static_cast<int>(g.indices.size() / 3);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            g.positions.insert(g.positions.end(),
                               {x0 + (x1 - x0) * i / cols, y0 + (y1 - y0) * j / rows, z});
            g.normals.insert(g.normals.end(), {0.0f, 0.0f, 1.0f});
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const int a = base + j * (cols + 1) + i, b = a + 1, c = a + cols + 1, d = c + 1;
            g.indices.insert(g.indices.end(), {a, b, d, a, d, c});
            if (material >= 0) g.materials.insert(g.materials.end(), {material, material});
        }
    return firstTriangle;
}

class Switcher : public TulIMaterialSwitcher {
  public:
    void InitializeShadingState() override {
        ++initializations;
        KivActivateDefaultShader();
        KivDisableTextureForDefaultShader();
        if (vertexColours) {
            KivEnableVertexColorsInDefaultShader();
        } else {
            KivDisableVertexColorsInDefaultShader();
            Apply(0);
        }
    }
    bool SwitchMaterial(int material) override {
        materials.push_back(material);
        // The modelview may have changed since the program was made current.
        KivActivateShader(DefaultShader());
        if (!vertexColours) Apply(material);
        return refused.count(material) == 0;
    }
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh) override {
        meshes.push_back(mesh.get());
    }
    bool IsMaterialSwitchNeeded() const override { return perMaterial; }
    bool IsFlatShadingMode() const override { return flat; }

    void Apply(int material) const {
        const auto it = colours.find(material);
        const gml::Vector4f c = it != colours.end() ? it->second : gml::Vector4f(1, 1, 1, 1);
        KivSetConstantColor4f(c.x(), c.y(), c.z(), c.w());
    }

    std::map<int, gml::Vector4f> colours;  // white for a material without one
    std::set<int> refused;
    bool vertexColours = false;
    bool perMaterial = true;
    bool flat = false;
    int initializations = 0;
    std::vector<int> materials;
    std::vector<const TulITransformedMeshDataSource*> meshes;
};

// The fixture's whole viewport, RGBA, bottom row first.
inline std::vector<uint8_t> ReadViewport(int size = 64) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

// The pixel under a clip-space point with identity matrices in the 64 × 64 viewport.
inline std::array<uint8_t, 4> PixelAtClip(float x, float y, int size = 64) {
    const auto px = static_cast<int32_t>(std::floor((x + 1.0f) * 0.5f * size));
    const auto py = static_cast<int32_t>(std::floor((y + 1.0f) * 0.5f * size));
    return kivtest::ReadPixelRGBA(px, py);
}

inline bool Lit(const std::array<uint8_t, 4>& pixel) {
    return pixel[0] + pixel[1] + pixel[2] > 30;
}

// The largest channel difference of two images of one size.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

}  // namespace kit
