#pragma once
// One kernel of a multi-pass graph: what a node draws (its kind) and, for a custom kernel,
// with which GLSL shaders, and the image inputs it samples. The master renderer executes
// it; the graph's kernels live as long as the graph.
//
// A custom kernel draws one quad with its GLSL program (made from two resources at its
// first execution, retried after a failure, deleted by ReleaseGPUResources). Its uniforms
// are the samplers of its image inputs and the built-in inputs "kiv_Dims" to
// "kiv_LineWidth" that the program declares; node parameters never become uniforms.
// Texture units are handed out from 0 at every execution. Host rendering thread, GL
// context current.

#include <cstdint>
#include <vector>

#include "engine/multipassgraph/KivMultiPassRecords.h"

class KivMasterRenderer;

enum KivKernelKind : int32_t {
    kKivKernelStandard = 1,
    kKivKernelDepth = 2,
    kKivKernelNormals = 3,
    kKivKernelIntensity = 4,
    kKivKernelAlioscopy = 5,
    kKivKernelCustom = 6,
    kKivKernelImage = 7,
};

enum KivKernelShadingAPI : int32_t {
    kKivShadingCg = 0,
    kKivShadingGLSL = 1,
    kKivShadingQuillet = 2,
    kKivShadingQuillet3D = 3,
};

inline constexpr int kKivMPFileNameBytes = 2048;

// One uniform of a custom kernel's program with the value it receives.
struct KivActualShaderParameter {
    KivActualParameter value;
    char uniformName[kKivMPNameBytes] = {};
    int32_t handle = -1;       // uniform location; -1 when the program has none
    int32_t textureUnit = -1;  // for a kernel result; -1 otherwise
};

// The built-in inputs a custom kernel's program may declare, in the order they are bound.
inline constexpr const char* kKivBuiltInShaderInputs[] = {
    "kiv_Dims",
    "kiv_CameraMVPMatrix",
    "kiv_CameraMVPMatrixInverted",
    "kiv_CameraModelViewMatrix",
    "kiv_CameraModelViewMatrixInverted",
    "kiv_CameraProjectionMatrix",
    "kiv_CameraProjectionMatrixInverted",
    "kiv_TileUVToDocumentUV",
    "kiv_PostProcessAlphaFlags",
    "kiv_LineColorOpacity",
    "kiv_LineWidth",
};

struct KivKernel {
    char name[kKivMPNameBytes] = {};
    int32_t kind = kKivKernelStandard;
    char vertexFileName[kKivMPFileNameBytes] = {};
    char fragmentFileName[kKivMPFileNameBytes] = {};
    char vertexShaderName[kKivMPNameBytes] = {};
    char fragmentShaderName[kKivMPNameBytes] = {};
    int32_t api = kKivShadingGLSL;
    uint32_t program = kKivMPNoGLName;
    KivMasterRenderer* master = nullptr;  // borrowed
    std::vector<KivKernelImageInput> imageInputs;
    // Rebuilt at every execution: the image inputs that have values, in input order, then
    // the built-in inputs the program declares.
    std::vector<KivActualShaderParameter> shaderParameters;
    int32_t nextTextureUnit = 0;
    // Set when an output of a node using this kernel goes to the host's pixels; never
    // cleared.
    uint8_t rendersIntoHostPixels = 0;

    // Runs the kernel by kind on a node's evaluated parameters; always true.
    bool Execute(const std::vector<KivActualParameter>& parameters);

    // Custom kernels. Compiles when needed, binds the inputs and draws one quad; false when
    // the kernel cannot be drawn.
    bool ExecuteCustomShaderRendering(const std::vector<KivActualParameter>& parameters);
    // Rebuilds shaderParameters; always true.
    bool CacheShaderParameters(const std::vector<KivActualParameter>& parameters);
    // Adds one built-in input when the program declares it; true when added.
    bool AddBuiltInShaderParameter(const char* name);
    // Fills out's key and uniform name with name and its location; true when the program
    // has that uniform.
    bool QueryParameterHandle(const char* name, KivActualShaderParameter* out) const;
    // Appends p, handing a kernel result the next texture unit. A uniform already cached
    // is not added again: true for the same location, false for another.
    bool AddActualShaderParameter(const KivActualShaderParameter& p);
    // Every cached parameter to the current program; always true.
    bool PassCachedShaderParameters();
    void ActivateCustomShader() const;
    int DeactivateCustomShader() const;
    // Deletes the GLSL program; the next execution makes it again.
    void ReleaseGPUResources();
    // The image input whose name matches; null when there is none.
    const KivKernelImageInput* GetKernelInputByName(const char* inputName) const;
};
