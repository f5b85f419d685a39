/*
 * Keeps the material's parameters and the state derived from them, reads its maps, and supplies
 * the helpers that describe a hit, composite layers and cast child rays. The constructor binds
 * parameter names to members; onParamChange then refreshes the shininess cutoff, the environment
 * background, the bounce limit and the light-source record. The compositing helpers work on
 * colours that are not multiplied by their alpha. The casting helpers differ in which background
 * an escaping ray sees, and SeenColourAndMeanAlpha reads what the trace left in the child.
 */
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/quor/src/geometry/QuorGeometry.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorIVolumeData.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorSphereMapBackground.h"
#include "engine/quor/src/shaders/QuorUberShading.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"

namespace Quor {

constinit const MarvaneUberShader::type_t MarvaneUberShader::mType;

namespace {

constexpr float kCutoffLevel = 0.0001f;
constexpr float kExponentCap = 128.0f;
constexpr float kByteScaleAlphaLimit = 1.1f;

// The parameter stems of the placed maps, in the order of MarvaneUberShader::Map.
constexpr const char* kPlacedMapStems[MarvaneUberShader::kPlacedMapCount] = {
    "Diffuse",     "Specular",   "Shininess", "Bump",    "Roughness",
    "Environment", "Reflection", "Emissive",  "Opacity", "Normal"};

// The low byte of the face's flag word.
uint8_t ReadFaceByte(const DataStream* stream, int face) {
    return *stream->element(face);
}

}  // namespace

MarvaneUberShader::MarvaneUberShader() : mEnvironment(new SphereMapBackground) {
    // Builds the shared table now, so that lookups while rendering find it ready.
    ExponentTable();
    registerParameters();
    // The default shininess needs its cutoff here, before any change is reported. The cutoff is
    // the base that, raised to the shininess, gives 0.0001: about 0.69 for a shininess of 25.
    mfShininessCutoff = std::pow(kCutoffLevel, 1.0f / mfShininess);
    if (mEnvironment) mEnvironment->setParam("Use Constant Color", false);
}

MarvaneUberShader::~MarvaneUberShader() = default;

// Each call binds a name to a member's address with its number of components. The count must match
// the member's size, or a write by name would run past it.
void MarvaneUberShader::registerParameters() {
    registerParam("TrueReflections", &mbTrueReflections, 1, INTERP_VALUES);
    registerParam("TrueRefractions", &mbTrueRefractions, 1, INTERP_VALUES);
    registerParam("Diffuse", &mvDiffuse[0], 4, INTERP_COLOR);
    registerParam("Specular", &mvSpecular[0], 4, INTERP_COLOR);
    registerParam("Ambient", &mvAmbient[0], 4, INTERP_COLOR);
    registerParam("Shininess", &mfShininess, 1, INTERP_VALUES);
    registerParam("Reflection", &mvReflection[0], 4, INTERP_COLOR);
    registerParam("Emissive", &mvEmissive[0], 4, INTERP_COLOR);
    registerParam("Diffuse Inter-reflection", &mbDiffuseInterReflection, 1, INTERP_VALUES);
    registerParam("Fast Diffuse Inter-reflection", &mbFastDiffuseInterReflection, 1, INTERP_VALUES);
    registerParam("Phong Inter-reflection", &mbPhongInterReflection, 1, INTERP_VALUES);
    registerParam("BlendUnlitWithBaseValue", &mbBlendUnlitWithBaseValue, 1, INTERP_VALUES);
    registerParam("DiffuseTexture", &mDiffuseTexture);
    registerParam("SpecularTexture", &mSpecularTexture);
    registerParam("ShininessTexture", &mShininessTexture);
    registerParam("BumpTexture", &mBumpTexture);
    registerParam("RoughnessTexture", &mRoughnessTexture);
    registerParam("EnvironmentTexture", &mEnvironmentTexture);
    registerParam("ReflectionTexture", &mReflectionTexture);
    registerParam("EmissiveTexture", &mEmissiveTexture);
    registerParam("OpacityTexture", &mOpacityTexture);
    registerParam("UnlitDiffuseTexture", &mUnlitDiffuseTexture);
    registerParam("NormalTexture", &mNormalTexture);
    registerParam("IOR", &mfIOR, 1, INTERP_VALUES);
    registerParam("Dispersion", &mfDispersion, 1, INTERP_VALUES);
    registerParam("Transparency", &mvTransparency[0], 4, INTERP_COLOR);
    registerParam("Bump Strength", &mfBumpStrength, 1, INTERP_VALUES);
    registerParam("Roughness Strength", &mfRoughnessStrength, 1, INTERP_VALUES);
    registerParam("RenderFaceIDs", &mbRenderFaceIDs, 1, INTERP_VALUES);
    registerParam("IncludeFaceRepairType", &mbIncludeFaceRepairType, 1, INTERP_VALUES);
    registerParam("Irradiance Samples", &mnIrradianceSamples, 1, INTERP_VALUES);
    registerParam("Irradiance Max Bounces", &mnIrradianceMaxBounces, 1, INTERP_VALUES);
    registerParam("EnvironmentTransform", mfEnvironmentTransform, 16, INTERP_MATRIX44);
    registerParam("EnvironmentTransformLinearArray", mfEnvironmentTransformLinearArray, 16,
                  INTERP_VALUES);
    registerParam("RepairTypeColorLUT", mfRepairTypeColorLUT, 4 * kRepairTypeCount, INTERP_VALUES);
    // The collection copies every name, so one buffer serves all twenty.
    char name[64];
    // The map index selects both the stem and the placement: index 3 binds "BumpTextureScale" here
    // and "BumpTextureOffset" in the next loop, both to mPlacement[3]. Reordering one list without
    // the other would cross the maps.
    for (int map = 0; map < kPlacedMapCount; ++map) {
        std::snprintf(name, sizeof name, "%sTextureScale", kPlacedMapStems[map]);
        registerParam(name, mPlacement[map].scale, 2, INTERP_VALUES);
    }
    for (int map = 0; map < kPlacedMapCount; ++map) {
        std::snprintf(name, sizeof name, "%sTextureOffset", kPlacedMapStems[map]);
        registerParam(name, mPlacement[map].offset, 2, INTERP_VALUES);
    }
    registerParam("Render SDM", &mbRenderSDM, 1, INTERP_VALUES);
    registerParam("EmissiveTextureRange", mfEmissiveTextureRange, 2, INTERP_VALUES);
    registerParam("VolumeNoiseParameters", mfVolumeNoiseParameters, 4, INTERP_VALUES);
    registerParam("WorldToNormalizedUnitBBOXMatrix", mfWorldToNormalizedUnitBBOXMatrix, 16,
                  INTERP_MATRIX44);
    registerParam("FlatShading", &mbFlatShading, 1, INTERP_VALUES);
    registerParam("UseVertexColorChannelForDiffuse", &mbUseVertexColorChannelForDiffuse, 1,
                  INTERP_VALUES);
}

// The index is ignored and all derived state is recomputed whichever parameter changed, so a new
// derived value needs only a line here.
void MarvaneUberShader::onParamChange(int) {
    mfShininessCutoff = std::pow(kCutoffLevel, 1.0f / mfShininess);
    if (mEnvironment) {
        // The owned background gets the same texture as the material, but its matrix comes from
        // "EnvironmentTransformLinearArray", not from "EnvironmentTransform".
        mEnvironment->setParam("Environment Map", Ref<ITexture2D>(mEnvironmentTexture.get()));
        mEnvironment->setParam("EnvironmentTransform", mfEnvironmentTransformLinearArray, 16);
    }
    // Without a texture the active environment is null, which is how CastReflection knows to use
    // the scene's global environment. The pointer is borrowed; mEnvironment keeps the ownership.
    mpActiveEnvironment = mEnvironmentTexture ? mEnvironment.get() : nullptr;
    // The limit is written back into the parameter itself: a value of 5 is stored as 1, while 0
    // and 1 stay.
    if (mnIrradianceMaxBounces >= 2) mnIrradianceMaxBounces = 1;
    recordIsLightSource(emitsLight());
}

bool MarvaneUberShader::hasTransparency() const {
    return mvTransparency[0] > 0.0f || mvTransparency[1] > 0.0f || mvTransparency[2] != 0.0f ||
           mOpacityTexture;
}

bool MarvaneUberShader::emitsLight() const {
    // A bound emissive texture counts as emission even if its texels are black, since the texels
    // are not examined.
    return mEmissiveTexture || mvEmissive[0] > 0.0f || mvEmissive[1] > 0.0f || mvEmissive[2] > 0.0f;
}

const float* MarvaneUberShader::ExponentTable() {
    static float table[kExponentTableSize];
    static std::once_flag built;
    // Several threads may ask first at the same time; one fills the table while the others wait.
    std::call_once(built, [] {
        for (int i = 0; i < kExponentTableSize; ++i) {
            // The exponents start at 2 and double every tenth of the table, so they reach the cap
            // of 128 at six tenths and stay there.
            const float e = 2.0f * std::exp2(10.0f * static_cast<float>(i) / kExponentTableSize);
            table[i] = std::min(kExponentCap, std::max(0.0f, e));
        }
    });
    return table;
}

float MarvaneUberShader::ExponentFromMapValue(float value) {
    // Host textures are floats: a value outside [0, 1] must not index outside the table.
    const float scaled = value * static_cast<float>(kExponentTableSize - 1);
    // The index starts at 0 because a NaN fails both comparisons below. The range is settled
    // before the cast, which would be undefined for a float too large for int. Values between
    // entries round down.
    int index = 0;
    if (scaled >= static_cast<float>(kExponentTableSize - 1))
        index = kExponentTableSize - 1;
    else if (scaled > 0.0f)
        index = static_cast<int>(scaled);
    return ExponentTable()[index];
}

// A base of 0.2 under a texel of 0.8 with alpha 0.25 gives 0.35. The result keeps the base's
// alpha, so callers that need an opaque colour set it themselves.
float4 MarvaneUberShader::BlendOver(const float4& base, const float4& texel) {
    float a = texel[3];
    if (a > kByteScaleAlphaLimit) a /= 255.0f;
    float4 result = base;
    for (int k = 0; k < 3; ++k)
        result[k] = base[k] * (1.0f - a) + texel[k] * a;
    return result;
}

float4 MarvaneUberShader::lookupMap(const Texture2D& map, Map placement, const float4& uv,
                                    float footprint, bool primary) const {
    const MapPlacement& p = mPlacement[placement];
    // Both branches honour the placement, but only this one applies it to uv beforehand; the other
    // leaves it to the sampler.
    if (primary) {
        const float4 at(uv[0] * p.scale[0] + p.offset[0], uv[1] * p.scale[1] + p.offset[1], 0.0f,
                        0.0f);
        return map.sample<true, Texture2D::kRepeatRepeat>(
            at, (p.scale[0] + p.scale[1]) * footprint * 0.5f);
    }
    return map.sample<false, Texture2D::kRepeatRepeat>(
        uv, footprint, float2(p.scale[0], p.scale[1]), float2(p.offset[0], p.offset[1]));
}

float4 MarvaneUberShader::emissionAt(const float4& uv, float footprint) const {
    // The untextured emission keeps its own alpha, whereas the textured one below is given alpha
    // 1.
    if (!mEmissiveTexture) return mvEmissive;
    const MapPlacement& p = mPlacement[kEmissiveMap];
    const float4 at(uv[0] * p.scale[0] + p.offset[0], uv[1] * p.scale[1] + p.offset[1], 0.0f, 0.0f);
    // Emission uses the filtered lookup for every ray, with no choice like the one lookupMap
    // offers through primary.
    const float4 texel = mEmissiveTexture->sample<true, Texture2D::kRepeatRepeat>(
        at, (p.scale[0] + p.scale[1]) * footprint * 0.5f);
    float4 e = BlendOver(mvEmissive, texel);
    e[3] = 1.0f;
    return e;
}

float4 MarvaneUberShader::getEmission(const float4& uv, float footprint, const SurfaceContext&,
                                      RenderContext&) const {
    return emissionAt(uv, footprint);
}

float4 MarvaneUberShader::getUnlitDiffuse(const float4& uv, float footprint) const {
    // The texture must be bound before this call. It has no placement parameters, so uv is used as
    // it comes. Without blending the texel is returned whole, its alpha included.
    const float4 texel =
        mUnlitDiffuseTexture->sample<true, Texture2D::kRepeatRepeat>(uv, footprint);
    if (!mbBlendUnlitWithBaseValue) return texel;
    float4 c = BlendOver(mvDiffuse, texel);
    c[3] = 1.0f;
    return c;
}

// ---------------------------------------------------------------------------------------------
// Shared shading helpers (QuorUberShading.h).

UberHit MakeUberHit(const RayQueryContext& ray, const SurfaceContext& surface,
                    RenderContext& context) {
    // A hit on geometry of another kind, or on none, leaves mesh and geometry null, so users of
    // the hit must test both.
    const auto* mesh = dynamic_cast<const TransformedTriMesh*>(surface.mpGeometry);
    Geometry* geometry = nullptr;
    if (mesh != nullptr && mesh->getGeometryInst() != nullptr)
        geometry = mesh->getGeometryInst()->getGeometryPtr();
    const int diffuseCount = RayCounter(ray.mnKindBits, kDiffuseBounceShift);
    // The values fill the members by position, so this list must follow the order of UberHit's
    // declaration. The footprint grows with distance: spread 0.001, mfTMax 100 and a starting
    // footprint of 0.01 make 0.11, which a texture scale of 2 turns into 0.22.
    UberHit hit{ray,
                surface,
                context,
                surface.mTexCoord[0],
                (ray.mfFootprintSpread * ray.mfTMax + ray.mfFootprint) * surface.mTexCoordScale[0],
                diffuseCount,
                diffuseCount == 0,
                false,
                0,
                mesh,
                geometry};
    if (surface.mpGeometry != nullptr) {
        const DataStream* flags = surface.mpGeometry->getFaceDataStream(eFaceFlags);
        if (flags != nullptr && flags->isValid()) {
            // The separate mark tells a face whose flags are 0 from a mesh that has no flags at
            // all.
            hit.hasFaceFlags = true;
            hit.faceFlags = ReadFaceByte(flags, surface.mPrimitiveIndex);
        }
    }
    return hit;
}

uint32_t FaceIDValue(const SurfaceContext& surface) {
    if (surface.mpGeometry == nullptr) return 0;
    const DataStream* ids = surface.mpGeometry->getFaceDataStream(eFaceID);
    // A missing stream and a stored identifier of 0 give the same answer, so callers cannot tell
    // them apart.
    if (ids == nullptr || !ids->isValid()) return 0;
    uint32_t value = 0;
    std::memcpy(&value, ids->element(surface.mPrimitiveIndex), sizeof value);
    return value;
}

const IVolumeData* VolumeDataOf(const SurfaceContext& surface) {
    if (surface.mpGeometry == nullptr) return nullptr;
    // The cast also passes a null through, so a surface without volume data needs no separate
    // test.
    return dynamic_cast<const IVolumeData*>(surface.mpGeometry->isVolume());
}

// Each colour channel has its own alpha. A front of 1 over a back of 0, both with alpha 0.5, gives
// w = 0.25, a total alpha of 0.75 and a colour of 0.5 / 0.75, about 0.67.
ColorPCA CompositeOver(const ColorPCA& front, const ColorPCA& back) {
    auto all = [](const float4& a, float v) { return a[0] == v && a[1] == v && a[2] == v; };
    // The early exits return one layer untouched, its dispersed flag included. If both layers are
    // fully transparent, the front wins.
    if (all(front.alpha, 1.0f) || all(back.alpha, 0.0f)) return front;
    if (all(front.alpha, 0.0f)) return back;
    ColorPCA result;
    result.dispersed = front.dispersed || back.dispersed;
    // Over an opaque back the alphas add up to 1, so no division is needed. Storing exactly 1 lets
    // later calls match the exact comparisons above.
    if (all(back.alpha, 1.0f)) {
        for (int k = 0; k < 3; ++k) {
            const float af = front.alpha[k];
            result.color[k] = front.color[k] * af + back.color[k] * (1.0f - af);
            result.alpha[k] = 1.0f;
        }
        return result;
    }
    for (int k = 0; k < 3; ++k) {
        const float af = front.alpha[k];
        const float w = (1.0f - af) * back.alpha[k];
        const float A = af + w;
        // A channel that neither layer covers gets 0 instead of a division by zero.
        result.color[k] = A > 0.0f ? (w * back.color[k] + af * front.color[k]) / A : 0.0f;
        result.alpha[k] = A;
    }
    return result;
}

// Follows the same rule as CompositeOver, with one alpha for all channels, carried in the fourth
// component.
float4 CompositeOverSingle(const float4& front, const float4& back) {
    const float af = front[3];
    const float ab = back[3];
    if (af == 1.0f || ab == 0.0f) return front;
    if (af == 0.0f) return back;
    if (ab == 1.0f) {
        float4 c = front * af + back * (1.0f - af);
        // The blend above also mixed the fourth components, giving 0.75 for a front alpha of 0.5,
        // so the alpha has to be stored afterwards.
        c[3] = 1.0f;
        return c;
    }
    const float w = (1.0f - af) * ab;
    const float A = af + w;
    float4 c = A > 0.0f ? (back * w + front * af) * (1.0f / A) : float4();
    c[3] = A;
    return c;
}

// The parent decides what an escaping child sees: the eye background before any specular bounce,
// then the background its reflection carries, or else the global environment. The child must be
// initialised by the caller.
bool CastContinuation(RenderContext& context, const RayQueryContext& parent,
                      RayQueryContext& child) {
    if (RayCounter(parent.mnKindBits, kSpecularBounceShift) == 0)
        return traceRayQuery(context, child, context.getEyeBackground());
    if (parent.mpReflectionBackground != nullptr)
        return traceRayQuery(context, child, parent.mpReflectionBackground);
    child.mbShaderLookup = true;
    const bool hit = traceRayQuery(context, child, context.getGlobalEnvironment());
    child.mbShaderLookup = false;
    return hit;
}

// Starts a reflection, so the background is chosen from the material and recorded in the child,
// where CastContinuation finds it for rays cast onward. The specular counter is not raised here;
// that is left to the caller.
bool CastReflection(const MarvaneUberShader& shader, RenderContext& context,
                    RayQueryContext& child) {
    BackgroundShader* environment = shader.getActiveEnvironment();
    child.mpReflectionBackground = environment;
    if (environment != nullptr) return traceRayQuery(context, child, environment);
    child.mbShaderLookup = true;
    const bool hit = traceRayQuery(context, child, context.getGlobalEnvironment());
    child.mbShaderLookup = false;
    return hit;
}

// To be called after the trace has filled the child's result. The alpha goes into the fourth
// component, where CompositeOverSingle expects it, and replaces whatever the colour held there.
float4 SeenColourAndMeanAlpha(const RayQueryContext& child) {
    float4 c = child.mResult.color;
    c[3] = MeanRGB(child.mResult.alpha);
    return c;
}

}  // namespace Quor
