#pragma once
// One kernel of a multi-pass graph: what a node draws (its kind) and, for a custom kernel,
// with which GLSL shaders, and the image inputs it samples. The master renderer executes
// it; the graph's kernels live as long as the graph.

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
    // Set when an output of a node using this kernel goes to the host's pixels; never
    // cleared.
    uint8_t rendersIntoHostPixels = 0;
};
