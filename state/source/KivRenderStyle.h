#pragma once
// The style values of the render settings: one value at a time in each of the face, edge,
// vertex and volume style fields. They are powers of two so that masks can test groups of
// them. Edge and vertex styles reuse the face values where they apply.

#include <cstdint>

struct KivFaceStyle {
    static constexpr uint64_t Constant = 1;
    static constexpr uint64_t Flat = 2;
    static constexpr uint64_t Smooth = 4;  // shown as Solid
    static constexpr uint64_t BoundingBox = 8;
    static constexpr uint64_t RayTraced = 16;
    static constexpr uint64_t UnlitTexture = 32;
    static constexpr uint64_t FaceIDs = 64;
    static constexpr uint64_t DepthMap = 128;
    static constexpr uint64_t Normals = 256;
    static constexpr uint64_t Cartoon = 0x2000;  // drawn through an XML multi-pass graph
    static constexpr uint64_t AllWhite = 0x20000;
    static constexpr uint64_t LegacyMode29 = 0x40000;  // legacy render mode 29; no polygon offset
    static constexpr uint64_t DepthNoColor = 0x80000;
    static constexpr uint64_t PaintMask = 0x400000;
    static constexpr uint64_t ProjectScreenCoords = 0x800000;
    static constexpr uint64_t MaterialPreview = 0x1000000;
    static constexpr uint64_t GeometryPreview = 0x2000000;
    static constexpr uint64_t RayTraceOverlay = 0x4000000;
    static constexpr uint64_t LightingOnly = 0x80000000;
    static constexpr uint64_t Sketch = 0x100000000;  // drawn through an XML multi-pass graph
    static constexpr uint64_t SurfaceAsVolume = 0x200000000;
};

struct KivEdgeStyle {
    static constexpr uint64_t Constant = 1;
    static constexpr uint64_t Flat = 2;
    static constexpr uint64_t Smooth = 4;
    static constexpr uint64_t BoundingBox = 8;
    static constexpr uint64_t Wireframe = 2048;  // unlit, like Constant
    static constexpr uint64_t Legacy = 0x1000;   // the legacy modes 12 to 14
};

struct KivVolumeStyle {
    static constexpr uint64_t MaximumIntensity = 0x200;
    static constexpr uint64_t AlphaBlended = 0x400;
    static constexpr uint64_t TransferFunction = 0x100000;
    static constexpr uint64_t Normal = 0x200000;  // blended
    static constexpr uint64_t SolidShaded = 0x400000000;
};
