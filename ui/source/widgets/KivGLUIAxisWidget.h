#pragma once
// The axis widget's handles: the host models the widget as a small scene whose meshes are
// handles or decorations, named either with a number in their first three characters or with
// a "kiv_widget_..." prefix; these functions tell which handle a mesh is and which handles
// form the translation, rotation and scale groups. Beside them stand two small helpers of the
// widget's drag code: a segment's window-space projection and the release of the host's
// constraint arrays. The renderer that draws the widget is the engine's
// (engine/gl/engine/KivGLAxisWidgetRenderer.h). Reentrant.

#include <cstdint>

// A handle of the axis widget; bit h of a handle mask stands for handle h.
enum KivAxisWidgetHandleType : uint32_t {
    kKivAxisWidgetNoHandle = 0,  // a decoration
    kKivAxisWidgetUniformScale = 1,
    kKivAxisWidgetXTranslate = 2,
    kKivAxisWidgetXRotate = 3,
    kKivAxisWidgetXScale = 4,
    kKivAxisWidgetYTranslate = 5,
    kKivAxisWidgetYRotate = 6,
    kKivAxisWidgetYScale = 7,
    kKivAxisWidgetZTranslate = 8,
    kKivAxisWidgetZRotate = 9,
    kKivAxisWidgetZScale = 10,
    // 11 to 22: further translation handles, named by number only and never drawn.
    kKivAxisWidgetFirstExtraTranslate = 11,
    kKivAxisWidgetLastExtraTranslate = 22,
    // 28 to 31: numbered parts that are never highlighted; 28 is never drawn either.
    kKivAxisWidgetHiddenPart = 28,
    kKivAxisWidgetLastUnhighlightedPart = 31,
};

// Handle of a mesh name: the number in its first three characters (non-digits read as
// blanks) when it is 0 to 22 or 28 to 31, setting clone to whether the name holds "CLONE";
// otherwise, for a name beginning "kiv_widget", the first of the named prefixes it begins
// with. Names shorter than three characters are no handle and leave clone alone. The caller
// clears clone first.
KivAxisWidgetHandleType KivGetWidgetHandleByMeshName(const char* name, bool& clone);
// The number-prefix step alone: 0, with clone false, for any other number.
KivAxisWidgetHandleType KivGetWidgetHandleByMeshNameWithNumberPrefix(const char* name, bool& clone);

uint32_t AxisWidgetTranslationControlsMask();  // handles 2, 5, 8 and 11 to 22
uint32_t AxisWidgetRotationControlsMask();     // handles 3, 6, 9
uint32_t AxisWidgetScaleControlsMask();        // handles 1, 4, 7, 10

// The GL scene renderer's hook for the on-canvas widgets' lighting when it sets its fill and
// depth modes; the widgets light themselves, so it does nothing.
void SetOnCanvasWidgetGLLighting();

// out = window(b) − window(a): x, y and depth, through gluProject with the given column-major
// matrices and viewport.
void KivCalculate3DSegmentProjection(const float* a, const float* b, double* modelview,
                                     double* projection, int* viewport, float (&out)[3]);

// The host's array of constraint entries (88 bytes each, every one owning a buffer of points
// beside its count); the header holds the array's size in bytes and its pointer.
struct KivConstraintEntry {
    uint64_t header = 0;
    uint64_t pointCount = 0;
    void* points = nullptr;  // engine allocator
    uint8_t rest[64] = {};
};
static_assert(sizeof(KivConstraintEntry) == 88);
struct KivConstraintArray {
    uint64_t header = 0;
    uint64_t byteSize = 0;
    KivConstraintEntry* entries = nullptr;  // engine allocator
};
static_assert(sizeof(KivConstraintArray) == 24);
// Frees every entry's buffer (zeroing its count and pointer), then the array, and zeroes the
// header.
void DeallocateConstraintArray(KivConstraintArray& array);
