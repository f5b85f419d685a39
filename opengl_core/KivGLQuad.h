#pragma once
// A quad of two triangles in GPU vertex buffers, with optional per-corner colours and
// texture coordinates, drawn with whatever program is current and the emulated
// projection × modelview. It serves full-screen passes (the clip-space rectangle),
// textured planes and screen rectangles.
//
// Corners are given in order 0, 1, 2, 3 around the quad and stored as the triangles
// (0, 1, 2) and (0, 2, 3). Set corners (and colours or texture coordinates), push once,
// draw as often as needed; push again after any change. The quad owns its three buffers;
// the streams point at its own arrays. GL thread only.

#include "base/math/GmlVector.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"

class KivGLQuad {
  public:
    static constexpr int kCorners = 4;
    static constexpr int kVertices = 6;

    KivGLQuad();
    virtual ~KivGLQuad();
    KivGLQuad(const KivGLQuad&) = delete;
    KivGLQuad& operator=(const KivGLQuad&) = delete;

    virtual void BindAllStreams();
    virtual void UnbindAllStreams();

    void SetVertices(const gml::Vector4f (&corners)[kCorners]);
    void SetVertices(const gml::Vector4f& c0, const gml::Vector4f& c1, const gml::Vector4f& c2,
                     const gml::Vector4f& c3);
    // Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) at depth z, w = 1.
    void SetVerticesXYRect(float x0, float y0, float x1, float y1, float z);
    // (-1, -1) to (1, 1) at depth 0: the whole viewport under identity matrices.
    void SetVerticesFillClipSpaceRect();
    void SetVerticesUnitRect(float z = 0.0f);
    void SetColors(const gml::Vector4f (&colors)[kCorners]);
    void SetColors(const gml::Vector4f& c0, const gml::Vector4f& c1, const gml::Vector4f& c2,
                   const gml::Vector4f& c3);
    // The first two components of each vector.
    void SetTextureCoordinates(const gml::Vector4f (&uvs)[kCorners]);
    void SetTextureCoordinates(const gml::Vector4f& t0, const gml::Vector4f& t1,
                               const gml::Vector4f& t2, const gml::Vector4f& t3);
    void SetTextureCoordinatesRect(float sLow, float tLow, float sHigh, float tHigh);

    // Uploads the positions, and the texture coordinates and colours that were set.
    // Throws kKivVertexBufferOutOfMemory when the upload fails.
    void PushOntoGPU();
    void Draw();
    void ReleaseGPUResources();

    const gml::Vector4f* Positions() const { return mPositions; }

  private:
    AttributeStreamState mPositionStream;
    AttributeStreamState mTextureCoordinateStream;
    AttributeStreamState mColorStream;
    gml::Vector4f mPositions[kVertices];
    gml::Vector4f mColors[kVertices];
    gml::Vector2f mTextureCoordinates[kVertices];
    bool mColorsSet = false;
    bool mTextureCoordinatesSet = false;
};
