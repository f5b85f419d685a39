/*
 * Keeps six vertices' worth of attributes in CPU arrays, copies them into one GL buffer per
 * attribute and draws them as two triangles. The setters only spread four corner values over the
 * arrays; PushOntoGPU carries them to the GPU, where Draw uses them. Positions are uploaded at
 * every push, colours and texture coordinates only once a setter has raised their flag. A program
 * has to be current before Draw, which passes the matrix into it.
 */
#include "opengl_core/KivGLQuad.h"

#include <GL/glew.h>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"

namespace {

// The quad's corner of each of the six triangle vertices.
constexpr int kCornerOfVertex[KivGLQuad::kVertices] = {0, 1, 2, 0, 2, 3};

// Corners a, b, c, d become the vertices a, b, c, a, c, d: corners 0 and 2 lie on the diagonal
// both triangles share, so they appear twice. Taking the arrays by reference makes the compiler
// reject any other length.
template <typename T, typename From>
void SpreadCorners(T (&out)[KivGLQuad::kVertices], const From (&corners)[KivGLQuad::kCorners],
                   T (*convert)(const From&)) {
    for (int v = 0; v < KivGLQuad::kVertices; ++v)
        out[v] = convert(corners[kCornerOfVertex[v]]);
}

gml::Vector4f Same(const gml::Vector4f& v) {
    return v;
}

gml::Vector2f FirstTwo(const gml::Vector4f& v) {
    return gml::Vector2f(v.x(), v.y());
}

// components is the number of floats per vertex and must match the element type behind data: 4 for
// Vector4f, 2 for Vector2f.
void UploadStream(AttributeStreamState& stream, int type, const void* data, int components) {
    stream.AssignAttributeStream(type, data, components, KivGLQuad::kVertices, nullptr);
    stream.mEnabled = true;
    stream.mUseGPUBuffer = true;
    stream.GenerateGLBuffer();
    stream.LoadVertexAttributeStream(false);
}

void UnbindVertexBuffers() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace

KivGLQuad::KivGLQuad() {
    // Until corners are set, all six vertices coincide, so both triangles have no area and cover
    // no pixels.
    for (int v = 0; v < kVertices; ++v) {
        mPositions[v] = gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
        mColors[v] = gml::Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        mTextureCoordinates[v] = gml::Vector2f(0.0f, 0.0f);
    }
}

KivGLQuad::~KivGLQuad() {
    // This makes GL calls, so the context still has to be current when the quad is destroyed.
    ReleaseGPUResources();
}

void KivGLQuad::BindAllStreams() {
    mPositionStream.BindStreamGLBuffer();
    mColorStream.BindStreamGLBuffer();
    mTextureCoordinateStream.BindStreamGLBuffer();
}

void KivGLQuad::UnbindAllStreams() {
    mPositionStream.UnbindStreamGLBuffer();
    mColorStream.UnbindStreamGLBuffer();
    mTextureCoordinateStream.UnbindStreamGLBuffer();
}

void KivGLQuad::SetVertices(const gml::Vector4f (&corners)[kCorners]) {
    SpreadCorners(mPositions, corners, Same);
}

void KivGLQuad::SetVertices(const gml::Vector4f& c0, const gml::Vector4f& c1,
                            const gml::Vector4f& c2, const gml::Vector4f& c3) {
    const gml::Vector4f corners[kCorners] = {c0, c1, c2, c3};
    SetVertices(corners);
}

void KivGLQuad::SetVerticesXYRect(float x0, float y0, float x1, float y1, float z) {
    // With x0 < x1 and y0 < y1 the corners run counter-clockwise, which is front-facing under GL's
    // default winding.
    SetVertices(gml::Vector4f(x0, y0, z, 1.0f), gml::Vector4f(x1, y0, z, 1.0f),
                gml::Vector4f(x1, y1, z, 1.0f), gml::Vector4f(x0, y1, z, 1.0f));
}

void KivGLQuad::SetVerticesFillClipSpaceRect() {
    SetVerticesXYRect(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
}

void KivGLQuad::SetVerticesUnitRect(float z) {
    SetVerticesXYRect(0.0f, 0.0f, 1.0f, 1.0f, z);
}

void KivGLQuad::SetColors(const gml::Vector4f (&colors)[kCorners]) {
    SpreadCorners(mColors, colors, Same);
    // Nothing lowers this flag again, so every later push uploads colours too.
    mColorsSet = true;
}

void KivGLQuad::SetColors(const gml::Vector4f& c0, const gml::Vector4f& c1, const gml::Vector4f& c2,
                          const gml::Vector4f& c3) {
    const gml::Vector4f colors[kCorners] = {c0, c1, c2, c3};
    SetColors(colors);
}

void KivGLQuad::SetTextureCoordinates(const gml::Vector4f (&uvs)[kCorners]) {
    SpreadCorners(mTextureCoordinates, uvs, FirstTwo);
    mTextureCoordinatesSet = true;
}

void KivGLQuad::SetTextureCoordinates(const gml::Vector4f& t0, const gml::Vector4f& t1,
                                      const gml::Vector4f& t2, const gml::Vector4f& t3) {
    const gml::Vector4f uvs[kCorners] = {t0, t1, t2, t3};
    SetTextureCoordinates(uvs);
}

void KivGLQuad::SetTextureCoordinatesRect(float sLow, float tLow, float sHigh, float tHigh) {
    // The corner order matches SetVerticesXYRect: (sLow, tLow) lands on (x0, y0) and (sHigh,
    // tHigh) on (x1, y1). Passing tLow and tHigh swapped flips the image vertically.
    SetTextureCoordinates(
        gml::Vector4f(sLow, tLow, 0.0f, 0.0f), gml::Vector4f(sHigh, tLow, 0.0f, 0.0f),
        gml::Vector4f(sHigh, tHigh, 0.0f, 0.0f), gml::Vector4f(sLow, tHigh, 0.0f, 0.0f));
}

void KivGLQuad::PushOntoGPU() {
    UploadStream(mPositionStream, kKivStreamPosition4, mPositions, 4);
    if (mTextureCoordinatesSet)
        UploadStream(mTextureCoordinateStream, kKivStreamTexCoord, mTextureCoordinates, 2);
    if (mColorsSet) UploadStream(mColorStream, kKivStreamColor4, mColors, 4);
}

void KivGLQuad::Draw() {
    KIV_CHECK_GL();
    UnbindVertexBuffers();
    // The matrix goes into the program that is current at this moment, so switching programs calls
    // for another Draw, not another push.
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    // Virtual, so a derived class can bind further streams here; it then has to undo them in
    // UnbindAllStreams.
    BindAllStreams();
    // No index buffer is needed, because the shared corners were already duplicated in the arrays.
    glDrawArrays(GL_TRIANGLES, 0, kVertices);
    KIV_CHECK_GL();
    UnbindAllStreams();
    UnbindVertexBuffers();
}

// Only the GL buffers go; the arrays and the two flags keep their values.
void KivGLQuad::ReleaseGPUResources() {
    mPositionStream.KillGLBuffer();
    mTextureCoordinateStream.KillGLBuffer();
    mColorStream.KillGLBuffer();
}
