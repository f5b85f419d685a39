#pragma once
// One stream of per-vertex data that a GLSL program reads through a generic vertex
// attribute, or the triangle index list. The stream's type alone fixes its attribute
// location, component count and component type, so that every drawing path binds its
// data alike and every program (whose locations are bound at link time, KivGLSL.h) finds
// it. Bindings never normalise (byte colours and bone indices reach shaders as 0 to 255)
// and are tightly packed.
//
// The stream does not own its data: the owner keeps it alive as long as the stream may
// bind from client memory. It owns its GPU buffer once generated; owners release it with
// KillGLBuffer. GL thread only; the byte counter is a plain integer.

#include <cstdint>
#include <string_view>

#include "opengl_core/KivGLNames.h"

// Stream types; the comment gives location, components and component type.
enum KivVertexStreamType : int {
    kKivStreamNone = -1,
    kKivStreamPosition = 0,         // 0, 3 floats
    kKivStreamTriangleIndices = 1,  // element array, three 32-bit indices per element
    kKivStreamNormal = 2,           // 2, 3 floats
    kKivStreamTexCoord = 3,         // 3, 2 floats
    kKivStreamTangent = 4,          // 4, 3 floats
    kKivStreamBinormal = 5,         // 5, 3 floats
    kKivStreamVisibility = 6,       // no attribute
    kKivStreamColor4 = 7,           // 1, 4 floats
    kKivStreamPosition4 = 8,        // 0, 4 floats
    kKivStreamPosition2 = 9,        // 0, 2 floats
    kKivStreamColor3Bytes = 10,     // 1, 3 unsigned bytes
    kKivStreamColor3 = 11,          // 1, 3 floats
    kKivStreamTexCoord3 = 12,       // 3, 3 floats
    kKivStreamBoneIndices = 13,     // 6, 4 unsigned bytes
    kKivStreamBoneWeights = 14,     // 7, 4 floats
};

// The thrown text when an upload leaves a GL error (typically no GPU memory left).
inline constexpr const char* kKivVertexBufferOutOfMemory = "Vertex Buffer of out memory";

// gTotalBytesPushedToGeometryGPUMemory, process-wide and owned by this layer: every byte
// uploaded by LoadVertexAttributeStream since the count was last reset (the GL engine resets
// it when a frame starts and takes it into the frame's statistics when the frame ends).
// Uploads add; nothing subtracts. Host thread only, unlocked.
uint64_t KivTotalBytesPushedToGeometryGPUMemory();
void KivAddBytesPushedToGeometryGPUMemory(uint64_t bytes);
void KivResetTotalBytesPushedToGeometryGPUMemory();
// Display names of the first thirteen stream types.
extern const std::string_view gVertexStreamName[13];

class AttributeStreamState {
  public:
    AttributeStreamState() = default;

    // Every field to its default; an existing GPU buffer is not deleted (KillGLBuffer).
    void Reset() { *this = AttributeStreamState(); }
    // Stores the stream and its byte size; indexData is kept for the index type only.
    // Touches no GL state.
    void AssignAttributeStream(int type, const void* data, int components, int elementCount,
                               void* indexData);
    // One buffer, when the stream has data, is enabled, wants a GPU buffer and has none.
    void GenerateGLBuffer();
    // Uploads the data (for the index type, indexData when useIndexData) into the buffer,
    // which stays bound. Throws kKivVertexBufferOutOfMemory when GL reports an error.
    void LoadVertexAttributeStream(bool useIndexData);
    // Deletes the buffer and forgets the data pointer and flags; type and sizes stay.
    void KillGLBuffer();
    // Enables the attribute and points it at the GPU buffer or the client data. False when
    // the buffer is no longer a buffer or GL reports an error.
    bool BindStreamGLBuffer() const;
    void UnbindStreamGLBuffer() const;

    bool StreamInitialized() const { return mStreamType != kKivStreamNone && mData != nullptr; }
    bool StreamGPUCached() const;
    uint64_t GPUMemoryUsed() const { return mGPUBytes; }

    int mStreamType = kKivStreamNone;
    const void* mData = nullptr;
    const void* mIndexData = nullptr;
    int mComponents = 0;
    int mElementCount = 0;
    uint64_t mByteSize = 0;
    uint64_t mGPUBytes = 0;
    unsigned mBufferID = kInvalidGLName;
    bool mEnabled = false;
    bool mUseGPUBuffer = false;

  private:
    bool HasEnabledData() const { return mData != nullptr && mEnabled; }
};

// Enables the attribute at location and points it at client memory (buffer
// kInvalidGLName) or at offset 0 of buffer; never normalises. False when buffer is not a
// buffer (the attribute stays enabled) or GL reports an error.
bool KivEnableGenericPerVertexAttributeFeed(unsigned location, unsigned buffer, int components,
                                            unsigned componentType, int stride, const void* data);
void KivDisableGenericPerVertexAttributeFeed(unsigned location);
