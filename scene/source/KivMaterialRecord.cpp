/*
 * Creates, resets, copies, compares and frees host material records, and converts between
 * shininess and a Phong exponent. Creation and reset share one path, which zeroes the bytes and
 * then constructs the defaults. Copying is bytewise except for the preservation, which the copy
 * gets as its own duplicate. Comparison allows floats a tolerance but needs texts, flags and
 * integers to match exactly.
 */
#include "scene/source/KivMaterialRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "base/source/KivAlloc.h"
#include "scene/source/KivPreservations.h"

namespace {

constexpr float kMinimumShininess = 0.0f;
constexpr float kMaximumShininess = 1.0f;
// The exponent limits are 2^1 and 2^9, the images of shininess 0 and 1, so they must change
// together with the conversion formulas.
constexpr float kMinimumPhongExponent = 2.0f;
constexpr float kMaximumPhongExponent = 512.0f;
constexpr double kLn2 = 0.6931471805599453;

// A difference that is not a number passes as equal.
bool NearlyEqual(float a, float b) {
    return !(std::fabs(static_cast<double>(a) - static_cast<double>(b)) >
             kKivMaterialFloatTolerance);
}

template <std::size_t N>
bool AllNearlyEqual(const float (&a)[N], const float (&b)[N]) {
    return std::equal(std::begin(a), std::end(a), std::begin(b), NearlyEqual);
}

// Stops at the first NUL, so bytes after the terminator don't count; an array without one is read
// no further than N.
template <std::size_t N>
bool SameText(const char (&a)[N], const char (&b)[N]) {
    return std::strncmp(a, b, N) == 0;
}

// The colours, shininess, roughness, transparency and reflectivity: sixteen floats in a row.
bool SameSurface(const KivMaterial& a, const KivMaterial& b) {
    const auto surface = [](const KivMaterial& m) {
        return std::array<float, 16>{
            m.ambient.red,   m.ambient.green, m.ambient.blue,   m.diffuse.red,
            m.diffuse.green, m.diffuse.blue,  m.specular.red,   m.specular.green,
            m.specular.blue, m.emissive.red,  m.emissive.green, m.emissive.blue,
            m.shininess,     m.roughness,     m.transparency,   m.reflectivity};
    };
    const auto sa = surface(a), sb = surface(b);
    return std::equal(sa.begin(), sa.end(), sb.begin(), NearlyEqual);
}

bool SameHostValues(const KivMaterial& a, const KivMaterial& b) {
    return NearlyEqual(a.hostValue93644, b.hostValue93644) &&
           NearlyEqual(a.indexOfRefraction, b.indexOfRefraction) &&
           a.groundPlane == b.groundPlane && a.selected == b.selected &&
           a.hostValue320 == b.hostValue320 && a.hostValue324 == b.hostValue324 &&
           a.twoSided == b.twoSided && a.hostFlag93641 == b.hostFlag93641 &&
           a.hostFlag93642 == b.hostFlag93642 && a.hostValue93648 == b.hostValue93648;
}

// Path, texture name, strength, transformation and the compared host fields.
bool SameMap(const KivTextureMatProp& a, const KivTextureMatProp& b) {
    const float ta[6] = {a.strength,  a.scale[0],  a.scale[1],
                         a.offset[0], a.offset[1], a.transformValue};
    const float tb[6] = {b.strength,  b.scale[0],  b.scale[1],
                         b.offset[0], b.offset[1], b.transformValue};
    // The layer id takes no part, so maps that differ in it alone still match.
    return SameText(a.path, b.path) && SameText(a.textureName, b.textureName) &&
           AllNearlyEqual(ta, tb) && a.hostValue2336 == b.hostValue2336 &&
           a.hostFlag2340 == b.hostFlag2340 && AllNearlyEqual(a.hostValues2896, b.hostValues2896);
}

}  // namespace

KivMaterial* KivCreateMaterial() {
    void* block = KivMemoryAllocLog(sizeof(KivMaterial), __FILE__, __LINE__, false);
    if (block == nullptr) return nullptr;
    auto* material = static_cast<KivMaterial*>(block);
    KivInitializeDefaultMaterial(material);
    return material;
}

// A preservation pointer already in the record is overwritten, not released, so a caller that owns
// one must release it beforehand.
void KivInitializeDefaultMaterial(KivMaterial* material) {
    if (material == nullptr) return;
    // Gives padding bytes a fixed value too, which construction alone need not do.
    std::memset(static_cast<void*>(material), 0, sizeof(KivMaterial));
    new (material) KivMaterial{};
}

void KivCopyMaterial(KivMaterial& dst, const KivMaterial& src) {
    // Without this, a self-copy would null its own preservation before duplicating it.
    if (&dst == &src) return;
    std::memcpy(static_cast<void*>(&dst), &src, sizeof(KivMaterial));
    // The copied pointer is the source's: it must never be released through dst.
    dst.preservation = nullptr;
    KivPreservation* copy = nullptr;
    // When this throws, dst holds the copied fields and a null preservation, so it shares nothing
    // with src.
    if (!KivDuplicatePreservation(src.preservation, copy)) throw kiv_exception(kKivErrOutOfMemory);
    dst.preservation = copy;
}

bool KivColorsEqual(const KivColor& a, const KivColor& b) {
    return NearlyEqual(a.red, b.red) && NearlyEqual(a.green, b.green) &&
           NearlyEqual(a.blue, b.blue);
}

// Names, unique ids, preservations, UV settings and lighting-effects values are not compared. Two
// nulls are equal. Because of the tolerance, a matching b and b matching c does not prove that a
// matches c.
bool KivMaterialsEqual(const KivMaterial* a, const KivMaterial* b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (!SameSurface(*a, *b) || !SameHostValues(*a, *b)) return false;
    return std::equal(std::begin(a->maps), std::end(a->maps), std::begin(b->maps), SameMap);
}

// Null entries are skipped. A record may be listed just once, since a second entry would free it
// again.
void KivMaterialListFree(std::vector<KivMaterial*>& materials) {
    for (KivMaterial*& material : materials) {
        if (material != nullptr) KivMemoryFree(material);
        material = nullptr;
    }
    materials.clear();
}

// Computes 2^(1 + 8s): 0 gives 2, 0.5 gives 2^5 = 32 and 1 gives 512.
float ShininessToPhongExponent(float shininess) {
    const float s = std::clamp(shininess, kMinimumShininess, kMaximumShininess);
    return std::exp2(9.0f * s + (1.0f - s));
}

// Inverts ShininessToPhongExponent: 32 gives (5 - 1) * 0.125 = 0.5. The clamp keeps zero and
// negative exponents away from the logarithm.
float PhongExponentToShininess(float exponent) {
    const float e = std::clamp(exponent, kMinimumPhongExponent, kMaximumPhongExponent);
    return static_cast<float>((std::log(static_cast<double>(e)) / kLn2 - 1.0) * 0.125);
}
