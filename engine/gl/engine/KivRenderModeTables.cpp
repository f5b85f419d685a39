/*
 * Holds the render mode lists for three levels of OpenGL support as constant data and hands each
 * out as one table. Within a level, index i of the name, bitfield and style arrays describes the
 * same mode, so a row has to be added, removed or moved in all three at once. The shorter lists
 * repeat rows of the full one with the same styles, and the masks at the end combine style bits.
 */
#include "engine/gl/engine/KivRenderModeTables.h"

// The red/blue row carries the capability bit 0x200000000 only in the full table.

const wchar_t gRenderModeNameList[kKivFullOpenGLRenderModeCount][kKivRenderModeNameSlot] = {
    L"@@@/Tivro3DPlugin/RenderMode/NormalBlendedVolume=Normal",
    L"@@@/Tivro3DPlugin/RenderMode/MIP=Maximum Intensity Projection",
    L"@@@/Tivro3DPlugin/RenderMode/AlphaBlendedVolume=Alpha Blended",
    L"@@@/Tivro3DPlugin/RenderMode/TransferFunction=Transfer Function",
    L"@@@/Tivro3DPlugin/RenderMode/ShadedVolume=Solid Shaded Volume",
    L"@@@/Tivro3DPlugin/RenderMode/Smooth=Solid",
    L"@@@/Tivro3DPlugin/RenderMode/UnlitTexture=Unlit Texture",
    L"@@@/Tivro3DPlugin/RenderMode/Flat=Flat",
    L"@@@/Tivro3DPlugin/RenderMode/Constant=Constant",
    L"@@@/Tivro3DPlugin/RenderMode/BoundingBox=Bounding Box",
    L"@@@/Tivro3DPlugin/RenderMode/Normals=Normals",
    L"@@@/Tivro3DPlugin/RenderMode/DepthMap=Depth Map",
    L"@@@/Tivro3DPlugin/RenderMode/PaintMask=Paint Mask",
    L"@@@/Tivro3DPlugin/RenderMode/ExternalXMLFile=Cartoon",
    L"@@@/Tivro3DPlugin/RenderMode/LightingOnly=Lighting Only",
    L"@@@/Tivro3DPlugin/RenderMode/Constant=Constant",
    L"@@@/Tivro3DPlugin/RenderMode/Flat=Flat",
    L"@@@/Tivro3DPlugin/RenderMode/Smooth=Solid",
    L"@@@/Tivro3DPlugin/RenderMode/BoundingBox=Bounding Box",
    L"@@@/Tivro3DPlugin/RenderMode/Constant=Constant",
    L"@@@/Tivro3DPlugin/RenderMode/Flat=Flat",
    L"@@@/Tivro3DPlugin/RenderMode/Smooth=Solid",
    L"@@@/Tivro3DPlugin/RenderMode/BoundingBox=Bounding Box",
    L"@@@/Tivro3DPlugin/RenderMode/RedBlue=Red/Blue",
    L"@@@/Tivro3DPlugin/RenderMode/VerticalInterlaced=Vertical Interlaced",
    L"@@@/Tivro3DPlugin/RenderMode/HorizontalInterlaced=Horizontal Interlaced",
    L"@@@/Tivro3DPlugin/RenderMode/SideBySideParallel=Side-by-Side Parallel",
    L"@@@/Tivro3DPlugin/RenderMode/SideBySideCrossEyed=Side-by-Side Cross-Eyed",
    L"@@@/Tivro3DPlugin/RenderMode/SideBySideMirrorSplit=Side-by-Side Mirror Split",
    L"@@@/Tivro3DPlugin/RenderMode/Alioscopy=Alioscopy",
    L"@@@/Tivro3DPlugin/RenderMode/Sketch=Sketch",
};
// Exactly one of the lowest five bits is set in each row, which splits the modes into groups: 0x1
// for rows 0 to 4, 0x2 for 5 to 14 and 30, 0x4 for 15 to 18, 0x8 for 19 to 22, 0x10 for 23 to 29.
// Names repeat between groups: Constant is row 8 with 0x1102, row 15 with 0x80078004 and row 19
// with 0x100380008.
const uint64_t gRenderModeBitfields[kKivFullOpenGLRenderModeCount] = {
    0x40000001,  0x40000041,  0x40000041,  0x40000061,  0x40000041,  0x20007E02,  0x1082,
    0x1002,      0x1102,      0x102,       0x1002,      0x1002,      0x1002,      0x102,
    0xF02,       0x80078004,  0x80058004,  0x80058004,  0x10004,     0x100380008, 0x100280008,
    0x100280008, 0x80008,     0x200400010, 0x200C00010, 0x200C00010, 0x200C00010, 0x200C00010,
    0x200C00010, 0x200C00010, 0x1082,
};
// Each style is a single bit, unique only within its group: 0x1 stands at rows 8, 15 and 19, so a
// lookup by style also needs the group bit. Rows 4 and 30 use bits above the low 32, which a
// 32-bit type would lose.
const uint64_t gRenderModeStyles[kKivFullOpenGLRenderModeCount] = {
    0x200000, 0x200,   0x400,     0x100000,   0x400000000, 0x4,        0x20,        0x2,
    0x1,      0x8,     0x100,     0x80,       0x400000,    0x2000,     0x80000000,  0x1,
    0x2,      0x4,     0x8,       0x1,        0x2,         0x4,        0x8,         0x4000,
    0x8000,   0x10000, 0x8000000, 0x10000000, 0x20000000,  0x40000000, 0x100000000,
};

const wchar_t
    gMinimalOpenGLRenderModeNameList[kKivMinimalOpenGLRenderModeCount][kKivRenderModeNameSlot] = {
        L"@@@/Tivro3DPlugin/RenderMode/Smooth=Solid",
        L"@@@/Tivro3DPlugin/RenderMode/UnlitTexture=Unlit Texture",
        L"@@@/Tivro3DPlugin/RenderMode/Flat=Flat",
        L"@@@/Tivro3DPlugin/RenderMode/Constant=Constant",
        L"@@@/Tivro3DPlugin/RenderMode/BoundingBox=Bounding Box",
        L"@@@/Tivro3DPlugin/RenderMode/Constant=Constant",
        L"@@@/Tivro3DPlugin/RenderMode/BoundingBox=Bounding Box",
        L"@@@/Tivro3DPlugin/RenderMode/Constant=Constant",
        L"@@@/Tivro3DPlugin/RenderMode/BoundingBox=Bounding Box",
        L"@@@/Tivro3DPlugin/RenderMode/RedBlue=Red/Blue",
        L"@@@/Tivro3DPlugin/RenderMode/VerticalInterlaced=Vertical Interlaced",
        L"@@@/Tivro3DPlugin/RenderMode/HorizontalInterlaced=Horizontal Interlaced",
        L"@@@/Tivro3DPlugin/RenderMode/SideBySideParallel=Side-by-Side Parallel",
        L"@@@/Tivro3DPlugin/RenderMode/SideBySideCrossEyed=Side-by-Side Cross-Eyed",
        L"@@@/Tivro3DPlugin/RenderMode/SideBySideMirrorSplit=Side-by-Side Mirror Split",
};
// Rows 5 to 8 keep just Constant and Bounding Box from the 0x4 and 0x8 groups, and no row has the
// 0x1 group bit.
const uint64_t gMinimalOpenGLRenderModeBitfields[kKivMinimalOpenGLRenderModeCount] = {
    0x20007E02,  0x1082,      0x1002,      0x1102,      0x102,
    0x80078004,  0x10004,     0x100380008, 0x80008,     0x400010,
    0x200C00010, 0x200C00010, 0x200C00010, 0x200C00010, 0x200C00010,
};
const uint64_t gMinimalOpenGLRenderModeStyles[kKivMinimalOpenGLRenderModeCount] = {
    0x4, 0x20,   0x2,    0x1,     0x8,       0x1,        0x8,        0x1,
    0x8, 0x4000, 0x8000, 0x10000, 0x8000000, 0x10000000, 0x20000000,
};

const wchar_t gNoGLRenderModeNameList[kKivNoOpenGLRenderModeCount][kKivRenderModeNameSlot] = {
    L"@@@/Tivro3DPlugin/RenderMode/Smooth=Solid",
    L"@@@/Tivro3DPlugin/RenderMode/UnlitTexture=Unlit Texture",
    L"@@@/Tivro3DPlugin/RenderMode/RedBlue=Red/Blue",
    L"@@@/Tivro3DPlugin/RenderMode/VerticalInterlaced=Vertical Interlaced",
    L"@@@/Tivro3DPlugin/RenderMode/SideBySideParallel=Side-by-Side Parallel",
    L"@@@/Tivro3DPlugin/RenderMode/SideBySideCrossEyed=Side-by-Side Cross-Eyed",
    L"@@@/Tivro3DPlugin/RenderMode/SideBySideMirrorSplit=Side-by-Side Mirror Split",
};
// Only the 0x2 and 0x10 groups appear here. A mode's index differs between lists: Red/Blue is row
// 23 in the full list, 9 in the minimal one and 2 here, so an index is valid only with the list it
// came from.
const uint64_t gNoGLRenderModeBitfields[kKivNoOpenGLRenderModeCount] = {
    0x20007E02, 0x1082, 0x400010, 0x200C00010, 0x200C00010, 0x200C00010, 0x200C00010,
};
const uint64_t gNoGLRenderModeStyles[kKivNoOpenGLRenderModeCount] = {
    0x4, 0x20, 0x4000, 0x8000, 0x8000000, 0x10000000, 0x20000000,
};

// No row count is passed along, so the caller has to bound its loop with the count constant of the
// same list.
KivRenderModeTable KivFullOpenGLRenderModes() {
    return {gRenderModeNameList, gRenderModeBitfields, gRenderModeStyles};
}

KivRenderModeTable KivMinimalOpenGLRenderModes() {
    return {gMinimalOpenGLRenderModeNameList, gMinimalOpenGLRenderModeBitfields,
            gMinimalOpenGLRenderModeStyles};
}

KivRenderModeTable KivNoOpenGLRenderModes() {
    return {gNoGLRenderModeNameList, gNoGLRenderModeBitfields, gNoGLRenderModeStyles};
}

// Read against the style tables, the bits are 0x2 Flat and 0x4 Solid.
const uint64_t gFaceRenderModesRequiringIlluminationShaders = 0x6;
// Normals is 0x100 and Paint Mask 0x400000; neither is in the minimal list.
const uint64_t gFaceRenderModesUnsupportedInMinimalGLMode = 0x400100;
// Flat 0x2, Solid 0x4, Unlit Texture 0x20, and 0x40, which no row uses. Solid and 0x40 are also in
// the next mask, so the two masks do not exclude each other.
const uint64_t gFaceRenderModesRequiringFallbackInMinimalGLMode = 0x66;
const uint64_t gFaceRenderModesSupportedInMinimalGLMode = 0xC00CD;
// Bounding Box 0x8, Unlit Texture 0x20, Depth Map 0x80, Normals 0x100 and Paint Mask 0x400000.
const uint64_t gFaceRenderModesWithNoGroundPlane = 0x4001A8;
