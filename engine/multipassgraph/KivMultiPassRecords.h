#pragma once
// The value records of a multi-pass graph: what a kernel execution produced, one image
// input of a kernel, a render target of the master renderer, and a named, typed parameter.
//
// Names are fixed NUL-terminated arrays (at most 255 characters) and compare
// case-insensitively. GL names are kKivMPNoGLName until created.

#include <cstdint>

#include "base/math/KivValueTypes.h"

struct KivRenderSettings;
class KivMasterRenderer;
class TiXmlElement;

inline constexpr uint32_t kKivMPNoGLName = 47789;
inline constexpr int kKivMPNameBytes = 256;
// Every render target is this wide, and this high per slot.
inline constexpr int32_t kKivMPTargetSide = 512;

// Bits per RGBA channel of a render target.
enum KivMPPrecision : int32_t {
    kKivMPUnsignedByte = 0,
    kKivMPFloat16 = 1,
    kKivMPFloat32 = 2,
};

// The output of one kernel execution: the render target's colour texture and the part of
// it drawn, rows slot x height to (slot + 1) x height, columns 0 to width.
struct KivGLKernelResult {
    uint32_t texture = kKivMPNoGLName;
    KivVRect area{};
};

struct KivKernelImageInput {
    char name[kKivMPNameBytes] = {};     // a connection's toInput selects it
    char sampler[kKivMPNameBytes] = {};  // render target and sampler uniform
    int32_t slot = 0;                    // horizontal strip of the render target, 0 lowest
    int32_t precision = kKivMPUnsignedByte;
};

struct KivGLRenderTarget {
    uint32_t colorTexture = kKivMPNoGLName;
    uint32_t depthTexture = kKivMPNoGLName;
    int32_t precision = kKivMPUnsignedByte;
    int32_t width = kKivMPTargetSide;
    int32_t height = kKivMPTargetSide;  // of one slot
    int32_t slots = 1;
    char name[kKivMPNameBytes] = {};  // the sampler name

    // Deletes both textures; their names go back to kKivMPNoGLName.
    void ReleaseGPUResources();
};

enum KivMPParameterType : int32_t {
    kKivMPKernelResult = 1,
    kKivMPInt = 2,
    kKivMPFloat = 3,
    kKivMPString = 4,
    kKivMPPointer = 5,
    kKivMPFloat4 = 6,
    kKivMPRenderSettings = 7,
    kKivMPMatrix = 8,  // 4 x 4, column-major
};

// A named, typed value. Documents make ints, floats, strings and render settings; the
// rest come from evaluation and the built-in shader inputs.
struct KivActualParameter {
    char key[kKivMPNameBytes] = {};
    int32_t type = kKivMPString;
    union Value {
        Value() : i(0) {}
        int32_t i;
        float f;
        char s[kKivMPNameBytes];
        void* pointer;
        KivGLKernelResult result;
        float f4[4];
        KivRenderSettings* settings;  // held by the master renderer's settings store
        float matrix[16];
    } value;

    // Fills the parameter from a parameter element; render settings are registered with
    // master. Throws KivMultiPassException.
    void ParseActualParameterXMLElementThrow(const TiXmlElement* element,
                                             KivMasterRenderer* master);
    // Sets one uniform of the current GLSL program from the value: a kernel result binds
    // its texture on textureUnit; ints, strings, pointers and settings pass nothing.
    void StuffAsGLSLParameter(int handle, int textureUnit) const;
    // Cg programs are not run: only the GL error state is checked.
    void StuffAsCgParameter(int textureUnit) const;
};
