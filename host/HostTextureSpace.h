#pragma once
// The host's inputs to texture-space work, as the editor supplies them:
//   - HostUVBake: the bake settings record that the render state points to while a map is
//     baked, with the disabled-texture list and the object-space normal buffer it names;
//   - HostPaintImage: the screen-space stroke of a painting pass (8-bit, four channels in
//     the host's blue, green, red, alpha order) with the view's face-ID map stored directly
//     after its pixels, where the engine looks for it by default;
//   - MakeSimplifiedLayout: a mesh to stand as another mesh's simplified mesh, with the same
//     faces and positions (the engine reads both with one face index) and a layout of its own
//     in which no two triangles overlap.
// Everything is owned by these objects and must outlive the render calls that borrow it.

#include <cstdint>
#include <memory>
#include <vector>

#include "state/source/KivUVBakeSettings.h"
#include "state/source/RenderDrawBuffer.h"

struct KivMesh;
struct RenderState;

namespace marvane_host {

class HostUVBake {
  public:
    HostUVBake() { settings.bumpBaseValue = kKivDefaultBumpBaseValue; }
    HostUVBake(const HostUVBake&) = delete;
    HostUVBake& operator=(const HostUVBake&) = delete;

    // Textures whose key hash is listed are left out of the bake.
    void DisableTexture(int32_t keyHash);
    // A copy of the object-space normals (RGBA floats, rows as the engine wrote them) as the
    // source of tangent-space conversion; each call is a new change stamp.
    void SetObjectSpaceNormals(const RenderDrawBuffer& normals);
    // Points the render state at the settings; Detach clears the pointer.
    void Attach(RenderState& state);
    static void Detach(RenderState& state);

    KivUVBakeSettings settings;

  private:
    std::vector<int32_t> fDisabled;
    std::vector<float> fNormals;
    RenderDrawBuffer fNormalBuffer{};
};

class HostPaintImage {
  public:
    // A transparent stroke of width × height pixels; every face-ID-map pixel says "no face".
    HostPaintImage(int width, int height);
    HostPaintImage(const HostPaintImage&) = delete;
    HostPaintImage& operator=(const HostPaintImage&) = delete;

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    // A filled disc of paint in (red, green, blue, alpha) at pixel centre (x, y), rows down.
    void PaintDisc(float x, float y, float radius, const uint8_t rgba[4]);
    // The face-ID map: the global face id seen at each pixel (below 0: none).
    void SetFaceID(int x, int y, int32_t faceID);
    uint32_t FaceIDCode(int x, int y) const;
    // The render state's paint buffer describes the stroke; the map follows its pixels.
    void Attach(RenderState& state);

  private:
    int fWidth;
    int fHeight;
    std::vector<uint8_t> fBytes;  // the stroke, then the face-ID map
};

// The face-ID-map code of a global face id: the id with an opaque top byte.
uint32_t HostFaceIDCode(int32_t faceID);

// A copy of mesh whose texture coordinates lay every triangle out in a cell of its own, on
// a square grid of cells over [0, 1]², the corners inset from the cell's border by a
// texel's worth of margin; null when the mesh has no triangular faces or memory runs out.
// The caller owns the copy and sets it as mesh's simplified mesh.
std::unique_ptr<KivMesh> MakeSimplifiedLayout(const KivMesh& mesh);

}  // namespace marvane_host
