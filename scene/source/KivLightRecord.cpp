/*
 * Allocates light records and fills them in by kind. The creation functions share one construction
 * path and return a light that is in no list and has no id; the adding functions also number it,
 * give it an id and put it in the list. The orientation matrix is derived from kind, position and
 * target, so it is rebuilt after they are written. Allocation failure comes back as null
 * throughout.
 */
#include "scene/source/KivLightRecord.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivLightDefaultPlacement.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivSceneLists.h"

namespace {

constexpr const char* kInfiniteLightName = "Infinite Light %d";
constexpr const char* kPointLightName = "Point Light %d";
constexpr const char* kSpotLightName = "Spot Light %d";
constexpr const char* kImageBasedLightName = "Image Based Light %d";
// The ids the engine gives the lights it adds: a fixed head and a serial number, 36
// characters in the layout of the host's ids.
constexpr const char* kEngineLightIDFormat = "4b69764c-6967-4874-8000-%012llx";

// The values a creation function writes for the light's kind.
struct KindValues {
    // Zeroed vectors mean a light at the origin aimed at the origin, so each kind sets only what
    // differs.
    KivLightKind kind = KivLightKind::Unset;
    float position[3] = {};
    float target[3] = {};
    float color[3] = {kKivDefaultLightColor, kKivDefaultLightColor, kKivDefaultLightColor};
    float intensity = 1.0f;
    float softness = 0.0f;
    bool flag = false;
};

void Set(float (&to)[3], float x, float y, float z) {
    to[0] = x;
    to[1] = y;
    to[2] = z;
}

void RegenerateOrientation(KivLight& light) {
    KivGenerateCoordinateSystemForLightSource(&light, light.orientation);
}

// Leaves the orientation matrix stale; the caller must regenerate it afterwards. Cone and hotspot
// angles are written for every kind, not just spot lights.
void WriteKindValues(KivLight& light, const KindValues& values) {
    light.kind = values.kind;
    std::memcpy(light.position, values.position, sizeof(light.position));
    std::memcpy(light.target, values.target, sizeof(light.target));
    std::memcpy(light.color, values.color, sizeof(light.color));
    light.coneAngle = kKivDefaultConeAngle;
    light.hotspotAngle = kKivDefaultHotspotAngle;
    light.intensity = values.intensity;
    light.castsShadows = 1;
    light.shadowSoftness = values.softness;
    light.hostFlag = values.flag ? 1 : 0;
}

// A name too long for the field is cut short but still terminated.
void WriteName(KivLight& light, const char* format, int number) {
    std::snprintf(light.list.name, sizeof(light.list.name), format, number);
}

// The construction every creation function shares; name null leaves the name empty and
// values null keeps the unset kind.
KivLight* ConstructLight(const char* nameFormat, int number, const KindValues* values) {
    // The block comes from the engine's allocator and the light is built in place, so it must not
    // be freed with delete.
    void* block = KivMemoryAllocLog(sizeof(KivLight), __FILE__, __LINE__, false);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(KivLight));
    auto* light = new (block) KivLight{};
    KivIdentityMatrix(light->orientation);
    RegenerateOrientation(*light);
    KivInitializeLightAttenuationState(light);
    if (nameFormat != nullptr) WriteName(*light, nameFormat, number);
    if (values != nullptr) WriteKindValues(*light, *values);
    // The earlier matrix was made for the unset kind; this one takes in the kind, position and
    // target just written.
    RegenerateOrientation(*light);
    KivInitializeLightAttenuationState(light);
    return light;
}

// Counts lights of one kind, so each kind has its own numbering: with two point lights and a spot
// light listed, the next point light is number 3. The number is only a label; the unique id tells
// lights apart.
int CountOfKind(KivLight* head, KivLightKind kind) {
    int count = 0;
    for (const KivLight* l = head; l != nullptr; l = KivListNext(l))
        count += l->kind == kind ? 1 : 0;
    return count;
}

KivLight* AddLight(KivLight** list, const char* nameFormat, const KindValues& values) {
    if (list == nullptr) return nullptr;
    // Counted before the new light joins the list, hence the 1 added; an empty list gives number
    // 1. If construction fails, the list stays as it was.
    KivLight* light = ConstructLight(nameFormat, 1 + CountOfKind(*list, values.kind), &values);
    if (light == nullptr) return nullptr;
    KivGiveLightUnusedID(*list, light);
    KivListAdd(KivListHead(*list), &light->list);
    return light;
}

// Only the first kKivUniqueIDCompareLength characters decide, so ids that differ beyond them count
// as equal.
bool HoldsID(const KivLight* list, const char* id) {
    for (const KivLight* l = list; l != nullptr; l = KivListNext(l))
        if (std::strncmp(l->uniqueID, id, kKivUniqueIDCompareLength) == 0) return true;
    return false;
}

// The position stays at the origin and the direction is stored as the target, so the light looks
// along (dx, dy, dz): for (0, 0, −1) its local Z axis is (0, 0, 1).
KindValues InfiniteValues(float dx, float dy, float dz, float r, float g, float b, bool flag) {
    KindValues values;
    values.kind = KivLightKind::Infinite;
    Set(values.target, dx, dy, dz);
    Set(values.color, r, g, b);
    values.flag = flag;
    return values;
}

// A point or spot light at (x, y, z) aimed at the origin.
KindValues AimedAtOrigin(KivLightKind kind, float x, float y, float z, float r, float g, float b,
                         bool flag) {
    KindValues values;
    values.kind = kind;
    Set(values.position, x, y, z);
    Set(values.color, r, g, b);
    values.flag = flag;
    return values;
}

}  // namespace

// A light that already has an id keeps it, so calling this again is harmless.
void KivGiveLightUnusedID(const KivLight* list, KivLight* light) {
    if (light == nullptr || light->uniqueID[0] != 0) return;
    char id[sizeof light->uniqueID];
    // Takes the lowest serial not in the list, so one freed by a removed light can come back.
    // Serials are written in hexadecimal padded to 12 digits: the tenth ends in 00000000000a.
    for (unsigned long long serial = 1;; ++serial) {
        std::snprintf(id, sizeof id, kEngineLightIDFormat, serial);
        if (!HoldsID(list, id)) break;
    }
    std::memcpy(light->uniqueID, id, sizeof id);
}

// The light has an empty name, the unset kind and an identity matrix; the caller fills in the
// rest.
KivLight* KivCreateLight() {
    return ConstructLight(nullptr, 0, nullptr);
}

// Switches attenuation off and clears its data and both distances; the light's other fields are
// untouched.
void KivInitializeLightAttenuationState(KivLight* light) {
    if (light == nullptr) return;
    light->attenuationOn = 0;
    std::memset(light->attenuationData, 0, sizeof(light->attenuationData));
    light->attenuationOuter = 0.0f;
    light->attenuationInner = 0.0f;
}

// A null position or target keeps the stored one, so either can be changed alone. The matrix is
// rebuilt in any case, which for an image-based light replaces its up-direction turn with the
// identity.
void KivSetLightLegacyPositionAndTarget(KivLight* light, const float* position,
                                        const float* target) {
    if (light == nullptr) return;
    if (position != nullptr) std::memcpy(light->position, position, sizeof(light->position));
    if (target != nullptr) std::memcpy(light->target, target, sizeof(light->target));
    RegenerateOrientation(*light);
}

KivLight* KivAddInfiniteLight(KivLight** list, float dx, float dy, float dz, float r, float g,
                              float b, bool flag, float intensity, float softness) {
    KindValues values = InfiniteValues(dx, dy, dz, r, g, b, flag);
    // Overrides the defaults of 1 and 0, which KivCreateInfiniteLight keeps.
    values.intensity = intensity;
    values.softness = softness;
    return AddLight(list, kInfiniteLightName, values);
}

KivLight* KivAddPointLight(KivLight** list, float x, float y, float z, float r, float g, float b,
                           bool flag) {
    return AddLight(list, kPointLightName,
                    AimedAtOrigin(KivLightKind::Point, x, y, z, r, g, b, flag));
}

// The coordinates are used as given, with no box to adjust them, and the falloff power is left as
// constructed, unlike in KivCreateSpotLight.
KivLight* KivAddSpotLight(KivLight** list, float x, float y, float z, float r, float g, float b,
                          bool flag) {
    return AddLight(list, kSpotLightName,
                    AimedAtOrigin(KivLightKind::Spot, x, y, z, r, g, b, flag));
}

// The number n goes into the name as it is; no list is consulted.
KivLight* KivCreateInfiniteLight(float dx, float dy, float dz, float r, float g, float b, bool flag,
                                 int n) {
    const KindValues values = InfiniteValues(dx, dy, dz, r, g, b, flag);
    return ConstructLight(kInfiniteLightName, n, &values);
}

KivLight* KivCreateImageBasedLight(KivUpDirection up, float r, float g, float b, bool flag, int n) {
    KindValues values;
    values.kind = KivLightKind::ImageBased;
    // The matrix has no say in this target: reading an image-based light back returns the stored
    // one.
    Set(values.target, 1.0f, 1.0f, 1.0f);
    Set(values.color, r, g, b);
    values.flag = flag;
    KivLight* light = ConstructLight(kImageBasedLightName, n, &values);
    if (light == nullptr) return nullptr;
    // After construction: rebuilding the matrix from the kind would make it the identity.
    gml::Matrix4f fromZUp;
    KivMakeSSEMatrixTransformationFromZUp(fromZUp, up);
    KivConvertSSEMatrixToLegacyKivMatrix(light->orientation, fromZUp);
    return light;
}

KivLight* KivCreatePointLight(float x, float y, float z, float r, float g, float b, bool flag,
                              int n, const KivBoundingBox* box) {
    KindValues values = AimedAtOrigin(KivLightKind::Point, x, y, z, r, g, b, flag);
    // Done before construction so that the matrix is built from the final position. Without a box,
    // or with one flat in no axis, (x, y, z) stands.
    AttemptToCalculateDefaultPointLightPositionForNimbo(values.position, box);
    return ConstructLight(kPointLightName, n, &values);
}

KivLight* KivCreateSpotLight(float x, float y, float z, float r, float g, float b, bool flag, int n,
                             const KivBoundingBox* box) {
    const KindValues values = AimedAtOrigin(KivLightKind::Spot, x, y, z, r, g, b, flag);
    KivLight* light = ConstructLight(kSpotLightName, n, &values);
    if (light == nullptr) return nullptr;
    // Set ahead of the placement, which does nothing without a box, so the light has this falloff
    // power either way.
    light->falloffPower = kKivSpotFalloffPower;
    // Needs a finished light, as it acts only on the spot kind; it may replace the position and
    // target passed in and rebuilds the matrix itself.
    KivModifySpotLightToCreateDefaultNimboSpotlight(light, box);
    return light;
}
