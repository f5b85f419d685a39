/*
 * Maps mesh names of the axis widget to handle numbers and groups those numbers into bit masks. A
 * name is first read as a number prefix; a result of zero sends it on to a table of text prefixes,
 * while the clone flag is settled in the number step for both routes. Two independent helpers
 * project a segment into window space and free a nested constraint array.
 */
#include "ui/source/widgets/KivGLUIAxisWidget.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "base/source/KivAlloc.h"
#include "opengl_core/KivGLProjection.h"

namespace {

constexpr std::size_t kNumberPrefixLength = 3;
constexpr const char* kNamedHandlePrefix = "kiv_widget";
constexpr const char* kCloneMark = "CLONE";

struct NamedHandle {
    const char* prefix;
    KivAxisWidgetHandleType handle;
};
// In the order they are tried: the first prefix a name begins with wins.
constexpr NamedHandle kNamedHandles[] = {
    {"kiv_widget_uniform_scale", kKivAxisWidgetUniformScale},
    {"kiv_widget_x_translate", kKivAxisWidgetXTranslate},
    {"kiv_widget_x_rotate", kKivAxisWidgetXRotate},
    {"kiv_widget_x_scale", kKivAxisWidgetXScale},
    {"kiv_widget_y_translate", kKivAxisWidgetYTranslate},
    {"kiv_widget_y_rotate", kKivAxisWidgetYRotate},
    {"kiv_widget_y_scale", kKivAxisWidgetYScale},
    {"kiv_widget_z_translate", kKivAxisWidgetZTranslate},
    {"kiv_widget_z_rotate", kKivAxisWidgetZRotate},
    {"kiv_widget_z_scale", kKivAxisWidgetZScale},
};

bool BeginsWith(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The decimal number of the first three characters with every non-digit read as a blank:
// leading blanks skipped, reading stops at the first blank after a digit.
int NumberPrefix(const char* name) {
    // "12_" gives 12, " 7a" gives 7 and "1x2" gives 1, since the x ends the number. Without a
    // digit the result is 0, the same as a written zero.
    int value = 0;
    bool started = false;
    for (std::size_t i = 0; i < kNumberPrefixLength; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        if (digit) {
            value = value * 10 + (name[i] - '0');
            started = true;
        } else if (started) {
            break;
        }
    }
    return value;
}

bool IsNumberedHandle(int value) {
    return (value >= 0 && value <= static_cast<int>(kKivAxisWidgetLastExtraTranslate)) ||
           (value >= static_cast<int>(kKivAxisWidgetHiddenPart) &&
            value <= static_cast<int>(kKivAxisWidgetLastUnhighlightedPart));
}

}  // namespace

KivAxisWidgetHandleType KivGetWidgetHandleByMeshNameWithNumberPrefix(const char* name,
                                                                     bool& clone) {
    if (name == nullptr || std::strlen(name) < kNumberPrefixLength) return kKivAxisWidgetNoHandle;
    const int value = NumberPrefix(name);
    // A name without digits reads as 0, which is accepted, so the clone mark is still looked for:
    // "kiv_widget_x_rotate_CLONE" leaves here with handle 0 and clone true. Numbers 23 to 27 and
    // those above 31 are rejected.
    if (!IsNumberedHandle(value)) {
        clone = false;
        return kKivAxisWidgetNoHandle;
    }
    clone = std::strstr(name, kCloneMark) != nullptr;
    return static_cast<KivAxisWidgetHandleType>(value);
}

KivAxisWidgetHandleType KivGetWidgetHandleByMeshName(const char* name, bool& clone) {
    if (name == nullptr || std::strlen(name) < kNumberPrefixLength) return kKivAxisWidgetNoHandle;
    const KivAxisWidgetHandleType numbered =
        KivGetWidgetHandleByMeshNameWithNumberPrefix(name, clone);
    if (numbered != kKivAxisWidgetNoHandle) return numbered;
    if (!BeginsWith(name, kNamedHandlePrefix)) return kKivAxisWidgetNoHandle;
    for (const NamedHandle& named : kNamedHandles)
        if (BeginsWith(name, named.prefix)) return named.handle;
    return kKivAxisWidgetNoHandle;
}

uint32_t AxisWidgetTranslationControlsMask() {
    // Bits 2, 5 and 8 make 0x124 and bits 11 to 22 add 0x7FF800, so the mask is 0x7FF924.
    uint32_t mask = (1u << kKivAxisWidgetXTranslate) | (1u << kKivAxisWidgetYTranslate) |
                    (1u << kKivAxisWidgetZTranslate);
    for (uint32_t h = kKivAxisWidgetFirstExtraTranslate; h <= kKivAxisWidgetLastExtraTranslate; ++h)
        mask |= 1u << h;
    return mask;
}

uint32_t AxisWidgetRotationControlsMask() {
    return (1u << kKivAxisWidgetXRotate) | (1u << kKivAxisWidgetYRotate) |
           (1u << kKivAxisWidgetZRotate);
}

uint32_t AxisWidgetScaleControlsMask() {
    return (1u << kKivAxisWidgetUniformScale) | (1u << kKivAxisWidgetXScale) |
           (1u << kKivAxisWidgetYScale) | (1u << kKivAxisWidgetZScale);
}

void SetOnCanvasWidgetGLLighting() {}

void KivCalculate3DSegmentProjection(const float* a, const float* b, double* modelview,
                                     double* projection, int* viewport, float (&out)[3]) {
    // Zero to begin with, so the subtraction reads defined values even where a projection writes
    // nothing; it is done in double and narrowed last.
    double wa[3] = {}, wb[3] = {};
    KivGLUProject(a[0], a[1], a[2], modelview, projection, viewport, &wa[0], &wa[1], &wa[2]);
    KivGLUProject(b[0], b[1], b[2], modelview, projection, viewport, &wb[0], &wb[1], &wb[2]);
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(wb[k] - wa[k]);
}

void DeallocateConstraintArray(KivConstraintArray& array) {
    if (array.entries != nullptr) {
        // The header stores bytes, not entries: 264 bytes are 3 entries of 88, and a remainder is
        // dropped. The point buffers go first, because their pointers live in the array freed
        // after them.
        const uint64_t count = array.byteSize / sizeof(KivConstraintEntry);
        for (uint64_t i = 0; i < count; ++i) {
            KivConstraintEntry& entry = array.entries[i];
            if (entry.points != nullptr) KivMemoryFree(entry.points);
            entry.points = nullptr;
            entry.pointCount = 0;
        }
        KivMemoryFree(array.entries);
    }
    // Cleared for a null array too, so a second call finds nothing to free.
    array.header = 0;
    array.byteSize = 0;
    array.entries = nullptr;
}
