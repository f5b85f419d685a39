/*
 * Describes one stream of vertex data, copies it into a GL buffer and connects it to a shader
 * attribute. A caller assigns the data, sets the enabled and GPU-buffer flags, generates the
 * buffer and then loads it; binding and unbinding around a draw can be repeated. A table indexed
 * by stream type decides location and format, so the component count given on assignment affects
 * only the byte size here. A stream without a buffer name is bound from client memory.
 */
#include "opengl_core/KivGLVertexAttributeStreamState.h"

#include <GL/glew.h>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"

namespace {

uint64_t gTotalBytesPushedToGeometryGPUMemory = 0;

}  // namespace

uint64_t KivTotalBytesPushedToGeometryGPUMemory() {
    return gTotalBytesPushedToGeometryGPUMemory;
}

void KivAddBytesPushedToGeometryGPUMemory(uint64_t bytes) {
    gTotalBytesPushedToGeometryGPUMemory += bytes;
}

void KivResetTotalBytesPushedToGeometryGPUMemory() {
    gTotalBytesPushedToGeometryGPUMemory = 0;
}

// Indexed by stream type; the bone types 13 and 14 have no entry, so test the type first.
const std::string_view gVertexStreamName[13] = {
    "Vertex",  "TriangleIndex", "Normal",  "TexCoord",    "Tangent", "Binormal",   "Visibility",
    "Vertex4", "Color4",        "Vertex2", "Color3_8Bit", "Color3",  "TexCoord_3",
};

namespace {

// How a stream type binds; location -1 binds no attribute.
struct StreamBinding {
    int location;
    int components;
    GLenum componentType;
};

constexpr StreamBinding kNoAttribute{-1, 0, 0};

// Rows follow the order of KivVertexStreamType, because the type is the index. Types that share a
// location, such as the three position forms at 0, replace each other when bound together.
constexpr StreamBinding kStreamBindings[] = {
    {0, 3, GL_FLOAT},          // position
    kNoAttribute,              // triangle indices
    {2, 3, GL_FLOAT},          // normal
    {3, 2, GL_FLOAT},          // texture coordinate
    {4, 3, GL_FLOAT},          // tangent
    {5, 3, GL_FLOAT},          // binormal
    kNoAttribute,              // visibility
    {1, 4, GL_FLOAT},          // colour RGBA
    {0, 4, GL_FLOAT},          // position xyzw
    {0, 2, GL_FLOAT},          // position xy
    {1, 3, GL_UNSIGNED_BYTE},  // colour RGB bytes
    {1, 3, GL_FLOAT},          // colour RGB
    {3, 3, GL_FLOAT},          // texture coordinate uvw
    {6, 4, GL_UNSIGNED_BYTE},  // bone indices
    {7, 4, GL_FLOAT},          // bone weights
};

// A type outside the table, such as kKivStreamNone (-1), gets the entry without a location, so
// binding it does nothing and counts as success.
const StreamBinding& BindingOf(int type) {
    if (type < 0 || type >= static_cast<int>(std::size(kStreamBindings))) return kNoAttribute;
    return kStreamBindings[type];
}

constexpr uint64_t kIndexTripleBytes = 12;

// Bone indices, byte colours and index triples have fixed element sizes and ignore components. 10
// normals take 3 * 10 * 4 = 120 bytes. elementCount must not be negative, since the cast would
// wrap it to a huge size.
uint64_t StreamBytes(int type, int components, int elementCount) {
    const auto count = static_cast<uint64_t>(elementCount);
    switch (type) {
        case kKivStreamBoneIndices:
            return count * 4;
        case kKivStreamColor3Bytes:
            return count * 3;
        case kKivStreamTriangleIndices:
            return count * kIndexTripleBytes;
        default:
            return static_cast<uint64_t>(components) * count * sizeof(float);
    }
}

}  // namespace

void AttributeStreamState::AssignAttributeStream(int type, const void* data, int components,
                                                 int elementCount, void* indexData) {
    mStreamType = type;
    mData = data;
    mComponents = components;
    mElementCount = elementCount;
    mIndexData = type == kKivStreamTriangleIndices ? indexData : nullptr;
    mByteSize = StreamBytes(type, components, elementCount);
}

void AttributeStreamState::GenerateGLBuffer() {
    // Data and both flags must be set before this call, or no name is made. An existing name is
    // kept, so a later push refills the same buffer.
    if (HasEnabledData() && mUseGPUBuffer && mBufferID == kInvalidGLName && glGenBuffers != nullptr)
        mBufferID = KivGenGLName(KivGLNameKind::Buffer);
    KIV_CHECK_GL();
}

void AttributeStreamState::LoadVertexAttributeStream(bool useIndexData) {
    if (mData == nullptr || mBufferID == kInvalidGLName) return;
    const bool indices = mStreamType == kKivStreamTriangleIndices;
    const GLenum target = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    const void* bytes = indices && useIndexData ? mIndexData : mData;
    // Errors left by earlier calls would otherwise pass for a failed upload.
    KivDrainGLErrors();
    glBindBuffer(target, mBufferID);
    glBufferData(target, static_cast<GLsizeiptr>(mByteSize), bytes, GL_STATIC_DRAW);
    // Thrown as a const char*, so a handler must catch that type. At this point neither the
    // counter nor mGPUBytes has taken the new size.
    if ((KivDrainGLErrors() > 0)) throw kKivVertexBufferOutOfMemory;
    KivAddBytesPushedToGeometryGPUMemory(mByteSize);
    mGPUBytes = mByteSize;
    KIV_CHECK_GL();
}

// With the data pointer and flags cleared, binding skips this stream until it is assigned and
// enabled again.
void AttributeStreamState::KillGLBuffer() {
    KivGLDeleteBuffer(mBufferID);
    mBufferID = kInvalidGLName;
    mGPUBytes = 0;
    mData = nullptr;
    mEnabled = false;
    mUseGPUBuffer = false;
}

bool AttributeStreamState::BindStreamGLBuffer() const {
    if (!HasEnabledData()) return true;
    KIV_CHECK_GL();
    const StreamBinding& binding = BindingOf(mStreamType);
    if (binding.location < 0) return true;
    const auto location = static_cast<GLuint>(binding.location);
    glEnableVertexAttribArray(location);
    const void* pointer = nullptr;  // offset 0 of the bound buffer
    if (StreamGPUCached()) {
        // The attribute is already enabled here, so after a false result it stays so until
        // UnbindStreamGLBuffer.
        if (glIsBuffer(mBufferID) != GL_TRUE) return false;
        glBindBuffer(GL_ARRAY_BUFFER, mBufferID);
    } else {
        // A buffer left bound by the stream before would turn the pointer into an offset.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        pointer = mData;
    }
    // GL stores the buffer bound at this moment with the attribute, so the bind must come first,
    // and streams bound later do not disturb it.
    glVertexAttribPointer(location, binding.components, binding.componentType, GL_FALSE, 0,
                          pointer);
    return !(KivDrainGLErrors() > 0);
}

void AttributeStreamState::UnbindStreamGLBuffer() const {
    if (!HasEnabledData()) return;
    const StreamBinding& binding = BindingOf(mStreamType);
    if (binding.location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(binding.location));
}

// Tells that a buffer name exists, not that data has reached it; mGPUBytes covers that.
bool AttributeStreamState::StreamGPUCached() const {
    return mBufferID != kInvalidGLName;
}

// The caller gives format and stride here, without the type table; data is used only when there is
// no buffer.
bool KivEnableGenericPerVertexAttributeFeed(unsigned location, unsigned buffer, int components,
                                            unsigned componentType, int stride, const void* data) {
    glEnableVertexAttribArray(location);
    if (buffer == kInvalidGLName) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(location, components, componentType, GL_FALSE, stride, data);
    } else {
        if (glIsBuffer(buffer) != GL_TRUE) return false;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(location, components, componentType, GL_FALSE, stride, nullptr);
    }
    return !(KivDrainGLErrors() > 0);
}

void KivDisableGenericPerVertexAttributeFeed(unsigned location) {
    glDisableVertexAttribArray(location);
    KIV_CHECK_GL();
}
