// Vertex attribute streams: byte sizes, the attribute each stream type feeds, uploads and
// their failure, and byte colours reaching a program unnormalised.

#include "opengl_core/KivGLVertexAttributeStreamState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "opengl_core/KivGLSL.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

struct AttributeState {
    GLint enabled, size, type, normalized;
};

// GL keeps an array's size and type after the array is disabled, so for an unbound stream only the
// enabled field is telling.
AttributeState AttributeAt(GLuint location) {
    AttributeState s{};
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.enabled);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &s.size);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &s.type);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &s.normalized);
    return s;
}

// Brings an assigned stream to the point where it can be bound. The buffer must be generated
// before the load, since a load without a buffer uploads nothing. With gpu false the same calls
// leave the stream reading from client memory.
void Enable(AttributeStreamState& stream, bool gpu) {
    stream.mEnabled = true;
    stream.mUseGPUBuffer = gpu;
    stream.GenerateGLBuffer();
    stream.LoadVertexAttributeStream(false);
}

TEST(AttributeStreams, ByteSizeFollowsTheStreamType) {
    // 400 floats are 1600 bytes, more than the largest case describes, which is 1200.
    const float data[400] = {};
    int indices[3] = {};
    struct Case {
        int type, components, count;
        uint64_t bytes;
    };
    // Bytes are components × count × component size: 3 × 100 × 4 = 1200 for float positions, but 3
    // × 100 × 1 = 300 for byte colours. Bone indices also count one byte per component, and
    // triangle indices four.
    const Case cases[] = {
        {kKivStreamPosition, 3, 100, 1200},   {kKivStreamColor3Bytes, 3, 100, 300},
        {kKivStreamBoneIndices, 4, 100, 400}, {kKivStreamTriangleIndices, 3, 100, 1200},
        {kKivStreamPosition4, 4, 6, 96},      {kKivStreamTexCoord, 2, 5, 40}};
    for (const Case& c : cases) {
        AttributeStreamState stream;
        stream.AssignAttributeStream(c.type, data, c.components, c.count, indices);
        EXPECT_EQ(stream.mByteSize, c.bytes) << "type " << c.type;
        // The index pointer is passed in every case but kept only for the triangle index type.
        EXPECT_EQ(stream.mIndexData, c.type == kKivStreamTriangleIndices ? indices : nullptr);
        EXPECT_TRUE(stream.StreamInitialized());
        // Assigning describes the data without uploading it, so this test needs no GL fixture.
        EXPECT_FALSE(stream.StreamGPUCached());
    }
}

TEST_F(GLDrawing, EachTypeFeedsItsLocationUnnormalised) {
    const float floats[16] = {};
    const uint8_t bytes[12] = {};
    struct Case {
        int type;
        const void* data;
        GLuint location;
        GLint size;
        GLenum componentType;
    };
    // Two colour types share location 1 and differ in size and component type, so the second must
    // fully replace the array format set by the first.
    const Case cases[] = {{kKivStreamColor4, floats, 1, 4, GL_FLOAT},
                          {kKivStreamColor3Bytes, bytes, 1, 3, GL_UNSIGNED_BYTE},
                          {kKivStreamTexCoord3, floats, 3, 3, GL_FLOAT},
                          {kKivStreamBoneIndices, bytes, 6, 4, GL_UNSIGNED_BYTE},
                          {kKivStreamPosition2, floats, 0, 2, GL_FLOAT}};
    for (const Case& c : cases) {
        AttributeStreamState stream;
        stream.AssignAttributeStream(c.type, c.data, c.size, 2, nullptr);
        Enable(stream, true);
        ASSERT_TRUE(stream.BindStreamGLBuffer());
        const AttributeState bound = AttributeAt(c.location);
        EXPECT_EQ(bound.enabled, GL_TRUE) << "type " << c.type;
        EXPECT_EQ(bound.size, c.size) << "type " << c.type;
        EXPECT_EQ(bound.type, static_cast<GLint>(c.componentType)) << "type " << c.type;
        EXPECT_EQ(bound.normalized, GL_FALSE) << "type " << c.type;
        stream.UnbindStreamGLBuffer();
        // Unbinding has to disable the array; otherwise the next case on the same location would
        // find it enabled already and its check would prove nothing.
        EXPECT_EQ(AttributeAt(c.location).enabled, GL_FALSE);
        stream.KillGLBuffer();
    }
    ExpectNoGLError();
}

TEST_F(GLDrawing, StreamsWithoutDataOrBufferTouchNothing) {
    const float floats[6] = {};
    AttributeStreamState disabled;
    disabled.AssignAttributeStream(kKivStreamNormal, floats, 3, 2, nullptr);
    // A stream that was never enabled reports success: having nothing to bind is not a failure.
    EXPECT_TRUE(disabled.BindStreamGLBuffer());
    EXPECT_EQ(AttributeAt(2).enabled, GL_FALSE);

    // The counter is a running total, so only differences from this value are compared.
    const uint64_t pushed = KivTotalBytesPushedToGeometryGPUMemory();
    disabled.LoadVertexAttributeStream(false);  // no buffer
    EXPECT_EQ(KivTotalBytesPushedToGeometryGPUMemory(), pushed);

    AttributeStreamState stream;
    stream.AssignAttributeStream(kKivStreamNormal, floats, 3, 2, nullptr);
    Enable(stream, true);
    // 2 vertices × 3 floats × 4 bytes = 24.
    EXPECT_EQ(KivTotalBytesPushedToGeometryGPUMemory(), pushed + 24);
    EXPECT_EQ(stream.GPUMemoryUsed(), 24u);
    // The name is saved first so that GL can still be asked about it once the stream has let the
    // buffer go.
    const unsigned buffer = stream.mBufferID;
    stream.KillGLBuffer();
    EXPECT_FALSE(stream.StreamGPUCached());
    EXPECT_EQ(stream.GPUMemoryUsed(), 0u);
    EXPECT_FALSE(stream.StreamInitialized());
    // The byte size survives the kill although the stream no longer counts as initialized, so a
    // non-zero size does not mean that a stream is usable.
    EXPECT_EQ(stream.mByteSize, 24u);
    EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    ExpectNoGLError();
}

TEST_F(GLDrawing, FailedUploadThrowsTheTextAndAStaleErrorDoesNot) {
    const float floats[6] = {};
    AttributeStreamState stream;
    stream.AssignAttributeStream(kKivStreamNormal, floats, 3, 2, nullptr);
    glEnable(0xFFFF);  // a stale GL_INVALID_ENUM
    // GL holds the error flag until someone reads it. An upload that checked for errors without
    // clearing old ones first would take this one for its own failure.
    EXPECT_NO_THROW(Enable(stream, true));
    stream.KillGLBuffer();

    // A negative count gives a size GL refuses.
    AttributeStreamState refused;
    refused.AssignAttributeStream(kKivStreamNormal, floats, 3, -1, nullptr);
    const uint64_t pushed = KivTotalBytesPushedToGeometryGPUMemory();
    // What is thrown is a plain C string, so a handler for std::exception would not catch it.
    // Enable is left after its buffer was generated, which is why the kill below is still needed.
    try {
        Enable(refused, true);
        ADD_FAILURE() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Vertex Buffer of out memory");
    }
    // The total and the stream's own figure grow only after a successful upload.
    EXPECT_EQ(KivTotalBytesPushedToGeometryGPUMemory(), pushed);
    EXPECT_EQ(refused.GPUMemoryUsed(), 0u);
    refused.KillGLBuffer();
    ExpectNoGLError();
}

TEST_F(GLDrawing, ByteColoursReachTheProgramAsWholeNumbers) {
    std::string vertex =
        "attribute vec4 kiv_position;\nattribute vec4 kiv_color;\nvarying vec4 c;\n"
        "void main() { c = kiv_color; gl_Position = kiv_position; }\n";
    // Dividing by 255 in the shader makes the result depend on unnormalised input: 128 arrives as
    // 128.0 and gives about 0.5. Normalised colours would be divided twice and come out almost
    // black.
    std::string fragment =
        "varying vec4 c;\nvoid main() { gl_FragColor = vec4(c.rgb / 255.0, 1.0); }\n";
    AttachGLSLVersionSpecificationToShaderString(vertex);
    AttachGLSLVersionSpecificationToShaderString(fragment);
    // No attribute locations are set here, so the draw relies on the program being linked with
    // kiv_position at 0 and kiv_color at 1, where the streams feed them.
    unsigned program = CreateGLSLProgram(vertex, fragment);
    ASSERT_NE(program, kInvalidGLName) << gGLSLErrorMessages;
    glUseProgram(program);

    // The corners span the whole of clip space in fan order, and the shader applies no matrix, so
    // the quad fills the viewport.
    const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    const uint8_t colours[12] = {255, 128, 0, 255, 128, 0, 255, 128, 0, 255, 128, 0};
    AttributeStreamState positions, bytes;
    positions.AssignAttributeStream(kKivStreamPosition2, corners, 2, 4, nullptr);
    Enable(positions, false);  // from client memory
    bytes.AssignAttributeStream(kKivStreamColor3Bytes, colours, 3, 4, nullptr);
    Enable(bytes, true);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The buffered stream is bound before the client-memory one. If its buffer stayed attached to
    // GL_ARRAY_BUFFER, GL would read the corners pointer as an offset into that buffer.
    EXPECT_TRUE(bytes.BindStreamGLBuffer());
    EXPECT_TRUE(positions.BindStreamGLBuffer());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    positions.UnbindStreamGLBuffer();
    bytes.UnbindStreamGLBuffer();
    bytes.KillGLBuffer();
    ExpectColor(kivtest::ReadPixelRGBA(32, 32), 1.0f, 128 / 255.0f, 0.0f, 1.0f, 1);
    glUseProgram(0);
    DeleteGLSLProgram(program);
    ExpectNoGLError();
}

}  // namespace
