// The uber shader's surface: the outer shade step, shadeSurface, the shading frame with its
// perturbations, the material colours, direct and indirect light, emission and the special
// outputs (face identifiers, repair-type tint, unlit map, emission-only and shadow rays).

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/quor/src/geometry/QuorGeometry.h"
#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"
#include "engine/quor/src/shaders/QuorImprovedNoise.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"
#include "engine/quor/src/shaders/QuorUberShading.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"

namespace Quor {

namespace {

// Forced into each identifier's top byte, so two identifiers that differ only in their top eight
// bits come out the same.
constexpr uint32_t kFaceIDTopByte = 0xFF000000u;
constexpr float kTinyDirection = 1e-20f;
// Limit on the squared length of a decoded normal-map texel. A white texel decodes to (1, 1, 1)
// with squared length 3 and is rejected, which leaves the normal as it was.
constexpr float kNormalMapLimit = 2.5f;
constexpr float kFullyTransparent = 0.001f;
constexpr float kPartlyTransparent = 0.999f;
// From this transmission count on, a clear surface no longer takes the full-refraction path and is
// shaded through the general path instead.
constexpr int kMaxRefractedTransmissions = 8;
// 16 × 1.1: the base frequency of the noise bump.
constexpr double kNoiseFrequency = 17.6;
constexpr double kNoiseSecondChannel = 0.7;
// The smallest number the generator gives above 0: ln stays finite.
constexpr float kSmallestUniform = 1.0f / 16777215.0f;

bool IsFinite(const float4& c) {
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]);
}

// Opaque black: an alpha of 1 in the three colour channels hides whatever lies behind, unlike the
// transparent default result.
ColorPCA Black() {
    ColorPCA result;
    result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    return result;
}

// The light-collection walk of direct light: null is an empty collection.
int LightCount(const LightCollection* lights) {
    return lights != nullptr ? lights->getNumLights() : 0;
}

// The negated comparison also catches NaN. Vectors that are too short come back unchanged, because
// scaling them by a huge reciprocal would give meaningless directions.
float4 NormalizedOrKept(const float4& v) {
    const float s = gml::LengthSquared(v);
    if (!(s >= kTinyDirection)) return v;
    return v * gml::ApproxReciprocalSqrt(s);
}

// The continuation test of a ray: its weight above integrator 2's number for it.
bool ContinuationPasses(const RayQueryContext& ray, RenderContext& context) {
    // Without an integrator u stays 0, so a ray of positive weight continues. Otherwise a weight
    // of 0.3 passes against u = 0.2 and stops against u = 0.5.
    float u = 0.0f;
    if (const ProgressiveIntegrator2D* integrator =
            context.getIntegrator(RenderContext::kContinuationIntegrator))
        integrator->generateU(ray, context, &u);
    return ray.mfWeight > u;
}

// The repair-type colour of the face when it is tinted, else null.
const float* RepairTint(const float* lut, const SurfaceContext& surface) {
    // Each entry holds four floats, a colour and a signed weight, so type 3 starts at float 12.
    // The sign picks the stage: a positive weight tints the diffuse colour before lighting, a
    // negative one covers the finished colour, and 0 does neither.
    const uint32_t type = FaceIDValue(surface);
    if (type >= static_cast<uint32_t>(MarvaneUberShader::kRepairTypeCount)) return nullptr;
    return lut + 4 * type;
}

}  // namespace

bool UberContinuationPasses(const RayQueryContext& ray, RenderContext& context) {
    return ContinuationPasses(ray, context);
}

ColorPCA MarvaneUberShader::shade(const RayQueryContext& ray, const SurfaceContext& surface,
                                  RenderContext& context) const {
    // An invisible face returns before any shading, for shadow rays as well. A missing or invalid
    // flag stream leaves the face visible.
    if (surface.mpGeometry != nullptr) {
        const DataStream* flags = surface.mpGeometry->getFaceDataStream(eFaceFlags);
        if (flags != nullptr && flags->isValid() &&
            (*flags->element(surface.mPrimitiveIndex) & kFaceInvisible) != 0)
            return ColorPCA{};
    }
    ColorPCA r = shadeSurface(ray, surface, context);
    // Face identifiers are bit patterns, some of them NaN: they pass untouched.
    if (!mbRenderFaceIDs && !IsFinite(r.color)) {
        // Shading draws jitter and random numbers as it goes, so a second run can take other
        // samples and come out finite where one unlucky sample did not.
        r = shadeSurface(ray, surface, context);
        // A non-finite colour would spoil the pixel's running average for good.
        if (!IsFinite(r.color)) return Black();
    }
    if (mbIncludeFaceRepairType) {
        const float* entry = RepairTint(mfRepairTypeColorLUT, surface);
        if (entry != nullptr && entry[3] < 0.0f) {
            // The magnitude of the negative weight is the share of the tint: −0.25 gives a quarter
            // of the entry's colour and three quarters of the shaded one. Lighting has no effect
            // on the tint here, unlike in diffuseColour.
            const float w = std::fabs(entry[3]);
            for (int k = 0; k < 3; ++k)
                r.color[k] = w * entry[k] + (1.0f - w) * r.color[k];
            // Alpha is reduced to its mean in all three channels, so the dispersed mark is cleared
            // with it.
            const float m = MeanRGB(r.alpha);
            r.alpha = float4(m, m, m, 0.0f);
            r.dispersed = false;
        }
    }
    return r;
}

// The order matters: outputs that need no normal leave first, then the frame and the diffuse
// colour are made, then shadow rays and volume containers leave. The specular lobe and the lights
// are reached last, so the early exits don't pay for them.
ColorPCA MarvaneUberShader::shadeSurface(const RayQueryContext& ray, const SurfaceContext& surface,
                                         RenderContext& context) const {
    if (mbRenderFaceIDs) {
        ColorPCA ids;
        ids.color = getFaceIDColor(surface);
        ids.color[3] = 0.0f;
        ids.alpha = float4();
        return ids;
    }
    // Depth 50 is still shaded; depth 51 is the first to come back empty.
    if (ray.mnDepth > kMaxShadedDepth) return ColorPCA{};

    const UberHit hit = MakeUberHit(ray, surface, context);
    const uint32_t kind = ray.kind();
    ColorPCA special;
    if (shadeUnlitOutput(special, hit, kind)) return special;
    // This looks at the parameter alone. Transparency that comes from an opacity map is found
    // further down, through the opacity values.
    const bool transparencyFlag =
        mvTransparency[0] > 0.0f || mvTransparency[1] > 0.0f || mvTransparency[2] > 0.0f;

    UberFrame frame;
    computeShadingFrame(hit, frame);
    PhongBRDF brdf;
    // Set before the shadow exit because shadowTransmission tints the passing light with this
    // colour.
    brdf.mDiffuse = diffuseColour(hit, surface);

    // Volume containers get no lighting of their own on non-shadow rays. A shadow ray at a
    // container takes neither of these two returns and goes on below.
    const bool isVolumeContainer = VolumeDataOf(surface) != nullptr;
    if (kind == kRayKindShadow && !isVolumeContainer) return shadowTransmission(hit, brdf);
    if (kind != kRayKindShadow && isVolumeContainer)
        return shadeVolumeContainer(hit, transparencyFlag);

    // Full refraction replaces lighting altogether and needs all three channels nearly clear, as
    // with a "Transparency" of 1 and no opacity map. The continuation test stands last, so the
    // integrator is asked only when the other conditions hold. If one fails, the surface is lit as
    // usual and ends in shadeTransparency.
    const float4 o = materialOpacity(hit.uv, hit.footprint, hit.primary);
    if (o[0] < kFullyTransparent && o[1] < kFullyTransparent && o[2] < kFullyTransparent &&
        hit.diffuseCount == 0 &&
        RayCounter(ray.mnKindBits, kTransmissionShift) < kMaxRefractedTransmissions &&
        ContinuationPasses(ray, context))
        return shadeFullRefraction(hit, frame);

    setSpecularLobe(brdf, hit);
    const float4 P = offsetShadingPoint(surface, frame);
    const bool partlyTransparent =
        o[0] < kPartlyTransparent || o[1] < kPartlyTransparent || o[2] < kPartlyTransparent;
    ColorPCA front;
    front.color = gatherLight(ray, surface, context, hit, frame, brdf, P);
    // Either condition is enough: an opacity map can open a material whose "Transparency" is 0,
    // and a positive "Transparency" counts even where the map makes the texel opaque.
    if (transparencyFlag || partlyTransparent) {
        front.alpha = o;
        return shadeTransparency(front, hit, frame, true, o);
    }
    front.alpha = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return front;
}

bool MarvaneUberShader::shadeUnlitOutput(ColorPCA& out, const UberHit& hit, uint32_t kind) const {
    // The fourth component of the given colour is its coverage. It is spread over the three alpha
    // channels and cleared from the colour.
    const auto asOutput = [&out](const float4& c) {
        out.color = float4(c[0], c[1], c[2], 0.0f);
        out.alpha = float4(c[3], c[3], c[3], 0.0f);
        return true;
    };
    // Tested before the ray kind, so with an unlit map set, shadow and emission-only rays get the
    // map's colour too.
    if (mUnlitDiffuseTexture) return asOutput(getUnlitDiffuse(hit.uv, hit.footprint));
    if (kind == kRayKindEmissionOnly) {
        if (!emitsLight()) {
            out = Black();
            return true;
        }
        return asOutput(emissionAt(hit.uv, hit.footprint));
    }
    if (kind == kRayKindOrdinary && (hit.faceFlags & kFaceShadowCatcher) != 0)
        return asOutput(shadeShadowCatcher(hit));
    return false;
}

float4 MarvaneUberShader::diffuseColour(const UberHit& hit, const SurfaceContext& surface) const {
    const bool vertexColourBase = mbUseVertexColorChannelForDiffuse && hit.geometry != nullptr &&
                                  hit.geometry->getVertexColorPresenceFlag();
    const float4 base = vertexColourBase ? surface.mColor : mvDiffuse;
    float4 diffuse;
    if (mDiffuseTexture) {
        const float4 texel =
            lookupMap(*mDiffuseTexture, kDiffuseMap, hit.uv, hit.footprint, hit.primary);
        // When one texture serves both maps, its alpha is opacity and materialOpacity already
        // applies it. The texel's colour is then taken as it is, since blending by alpha here
        // would count it twice.
        diffuse = mOpacityTexture.get() == mDiffuseTexture.get() ? texel : BlendOver(base, texel);
        diffuse[3] = 1.0f;
    } else {
        diffuse = base;
    }
    if (mbIncludeFaceRepairType) {
        const float* entry = RepairTint(mfRepairTypeColorLUT, surface);
        // A positive weight tints the material before lighting, so the tint is shaded with the
        // surface. Negative weights wait for shade.
        if (entry != nullptr && entry[3] > 0.0f) {
            for (int k = 0; k < 3; ++k)
                diffuse[k] = entry[3] * entry[k] + (1.0f - entry[3]) * diffuse[k];
        }
    }
    return diffuse;
}

ColorPCA MarvaneUberShader::shadowTransmission(const UberHit& hit, const PhongBRDF& brdf) const {
    const float4 o = getOpacity(hit.uv, hit.footprint);
    ColorPCA shadow;
    for (int k = 0; k < 3; ++k) {
        const float tau = 1.0f - o[k];
        const float d = brdf.mDiffuse[k];
        // The light kept is tau × (d + (1 − d) × tau): a clear surface passes light untinted, a
        // denser one colours it more. With tau = 0.5 and d = 0.2 it keeps 0.5 × 0.6 = 0.3, so
        // alpha is 0.7; with tau = 1 alpha is 0 whatever d is.
        shadow.alpha[k] = 1.0f - tau * (d + (1.0f - d) * tau);
    }
    return shadow;
}

void MarvaneUberShader::setSpecularLobe(PhongBRDF& brdf, const UberHit& hit) const {
    if (mSpecularTexture) {
        brdf.mSpecular = BlendOver(mvSpecular, lookupMap(*mSpecularTexture, kSpecularMap, hit.uv,
                                                         hit.footprint * 0.125f, hit.primary));
        brdf.mSpecular[3] = 1.0f;
    } else {
        brdf.mSpecular = mvSpecular;
    }
    if (mShininessTexture) {
        const float4 texel = lookupMap(*mShininessTexture, kShininessMap, hit.uv,
                                       hit.footprint * 0.125f, hit.primary);
        brdf.mShininess = ExponentFromMapValue(texel[0]);
        // The cut-off kept in mfShininessCutoff belongs to the "Shininess" parameter and would not
        // fit an exponent that changes from texel to texel, so it is set to 0 here.
        brdf.mSpecularCutoff = 0.0f;
    } else {
        brdf.mShininess = mfShininess;
        // The cosine at which the lobe falls to 0.0001. For the default exponent 25 it is about
        // 0.692, as 0.692 to the power 25 is about 0.0001.
        brdf.mSpecularCutoff = mfShininessCutoff;
    }
    brdf.mAmbient = mvAmbient;
}

float4 MarvaneUberShader::offsetShadingPoint(const SurfaceContext& surface,
                                             const UberFrame& frame) const {
    // Without geometry the point stays on the surface. The lift follows Ni and not the perturbed
    // N, so normal maps, bumps and roughness don't move the point from which light is gathered.
    float d = 0.0f;
    if (surface.mpGeometry != nullptr)
        d = surface.mpGeometry->computeSurfaceOffset(surface.mPrimitiveIndex, surface.mBarycentric,
                                                     surface.mFaceNormal, frame.backFace);
    // The offset rises towards the viewer, and Ni is already turned to the viewer's side.
    return frame.P + frame.Ni * d;
}

float4 MarvaneUberShader::gatherLight(const RayQueryContext& ray, const SurfaceContext& surface,
                                      RenderContext& context, const UberHit& hit,
                                      const UberFrame& frame, PhongBRDF& brdf,
                                      const float4& P) const {
    // A hit without face flags counts as receiving shadows.
    const bool receivesShadows = !hit.hasFaceFlags || (hit.faceFlags & kFaceReceivesShadows) != 0;
    float4 accumulated = directLight(hit, frame, brdf, P, receivesShadows);
    // With the default limit of 1, only hits before the first diffuse bounce gather indirect
    // light; a limit of 0 turns it off.
    if (hit.diffuseCount < mnIrradianceMaxBounces && ContinuationPasses(ray, context)) {
        context.drawJitter();
        accumulated += shadeInterReflection(hit, brdf, frame, P);
    }
    if (hit.diffuseCount == 0) {
        const LightCollection* virtualLights = surface.mpVirtualLightCollection;
        float4 shadowOrigin = P;
        bool shadowOriginReady = true;
        for (int i = 0; i < LightCount(virtualLights); ++i) {
            // The jitter is drawn before the null check, so the number of draws depends on the
            // size of the collection and not on which entries are filled. directLight keeps the
            // same order.
            context.drawJitter();
            const Light* light = virtualLights->getLightPtr(i);
            if (light == nullptr) continue;
            light->evaluate(P, shadowOrigin, shadowOriginReady, frame.N, frame.Ng, frame.V, ray,
                            surface, context, brdf, receivesShadows, frame.backFace, true, true,
                            &accumulated);
        }
    }
    float4 reflection = shadeReflection(hit, frame, P, false);
    // The fourth component is the reflection's coverage, not light, so it must not enter the sum.
    reflection[3] = 0.0f;
    accumulated += reflection;
    // Must be set before unlit adds the emission and ambient terms. After a diffuse bounce the
    // emission is left out, as directLight leaves out mesh lights there.
    brdf.mEmissive = hit.diffuseCount != 0 ? float4() : emissionAt(hit.uv, hit.footprint);
    accumulated += brdf.unlit(frame.N, frame.V);
    accumulated[3] = 0.0f;
    return accumulated;
}

float4 MarvaneUberShader::directLight(const UberHit& hit, const UberFrame& frame,
                                      const PhongBRDF& brdf, const float4& P,
                                      bool receivesShadows) const {
    float4 accumulated;
    const LightCollection* lights = hit.surface.mpLightCollection;
    float4 shadowOrigin = P;
    bool shadowOriginReady = true;
    for (int i = 0; i < LightCount(lights); ++i) {
        hit.context.drawJitter();
        const Light* light = lights->getLightPtr(i);
        if (light == nullptr) continue;
        // Skipped after the jitter draw, so leaving out a mesh light does not shift the draws of
        // the lights after it.
        if (light->getKind() == kLightKindMesh && hit.diffuseCount != 0) continue;
        light->evaluate(P, shadowOrigin, shadowOriginReady, frame.N, frame.Ng, frame.V, hit.ray,
                        hit.surface, hit.context, brdf, receivesShadows, frame.backFace, true, true,
                        &accumulated);
    }
    return accumulated;
}

ColorPCA MarvaneUberShader::shadeVolumeContainer(const UberHit& hit, bool transparencyFlag) const {
    UberFrame frame;
    computeShadingFrame(hit, frame);
    // Starts from an empty front with no colour and no coverage, so what returns comes from behind
    // the surface, and integrateVolumes then adds the medium to it.
    ColorPCA nothing;
    nothing.alpha = float4();
    return integrateVolumes(shadeTransparency(nothing, hit, frame, transparencyFlag, float4()),
                            hit);
}

ColorPCA MarvaneUberShader::shadeFullRefraction(const UberHit& hit, const UberFrame& frame) const {
    // Starts at the surface point itself, not at the point lifted towards the viewer, because the
    // ray goes on to the far side. Its direction −V is the incoming ray's, normalised.
    const float4 R = shadeRefraction(hit, frame.P, -frame.V, frame.N, frame.backFace);
    ColorPCA refracted;
    refracted.color = float4(R[0], R[1], R[2], 0.0f);
    refracted.alpha = float4(R[3], R[3], R[3], 0.0f);
    refracted.dispersed = mfDispersion > 0.0f;
    return integrateVolumes(refracted, hit);
}

float4 MarvaneUberShader::materialOpacity(const float4& uv, float footprint, bool primary) const {
    const float4 opaque = float4(1.0f, 1.0f, 1.0f, 0.0f) - mvTransparency;
    float4 o = float4(opaque[0], opaque[1], opaque[2], 0.0f);
    if (!mOpacityTexture) return o;
    const float4 texel = lookupMap(*mOpacityTexture, kOpacityMap, uv, footprint, primary);
    if (mOpacityTexture.get() == mDiffuseTexture.get()) {
        o = o * texel[3];
    } else {
        float a = texel[3];
        if (a > 1.1f) a /= 255.0f;
        // The texel's brightest channel replaces the material's opacity in proportion to its
        // alpha. With opacity 0.5, brightness 0.2 and alpha 0.25 the result is 0.375 + 0.05 =
        // 0.425.
        o = o * (1.0f - a) + float4(1.0f, 1.0f, 1.0f, 0.0f) * (MaxRGB(texel) * a);
    }
    o[3] = 0.0f;
    return o;
}

float4 MarvaneUberShader::getOpacity(const float4& uv, float footprint) const {
    if (!mOpacityTexture) {
        return float4(1.0f - mvTransparency[0], 1.0f - mvTransparency[1], 1.0f - mvTransparency[2],
                      0.0f);
    }
    // Asks for the plain lookup whatever the ray, so shadow rays read the map as camera paths do.
    float4 o = materialOpacity(uv, footprint, true);
    for (int k = 0; k < 3; ++k)
        o[k] = std::clamp(o[k], 0.0f, 1.0f);
    return o;
}

float4 MarvaneUberShader::getFaceIDColor(const SurfaceContext& surface) const {
    // A missing identifier stream gives identifier 0.
    const uint32_t bits = FaceIDValue(surface) | kFaceIDTopByte;
    // The bits are copied, not converted, since a numeric conversion would round large
    // identifiers. Identifiers with bit 23 set give an infinity or a NaN, which is why shade
    // leaves its finite test out for them.
    float first;
    std::memcpy(&first, &bits, sizeof first);
    return float4(first, 0.0f, 0.0f, 0.0f);
}

void MarvaneUberShader::computeShadingFrame(const UberHit& hit, UberFrame& frame) const {
    const SurfaceContext& surface = hit.surface;
    frame.V = -NormalizedOrKept(hit.ray.mvDirection);
    float4 Ng = surface.mFaceNormal;
    float4 Ni = surface.mNormal;
    // The geometric normal decides the side, and both normals are turned together, so a smooth
    // normal leaning past the silhouette cannot make a front face count as a back face.
    frame.backFace = gml::Dot4(Ng, frame.V) < 0.0f;
    if (frame.backFace) {
        Ng = -Ng;
        Ni = -Ni;
    }
    float4 N = mbFlatShading ? Ng : Ni;
    // The normal map, bump map and roughness act on ordinary rays alone; other kinds keep the
    // plain normal, apart from the noise bump.
    const bool camera = hit.ray.kind() == kRayKindOrdinary;
    const float4& T = surface.mTangent;
    const float4& B = surface.mBinormal;

    if (camera && mNormalTexture) {
        const MapPlacement& p = mPlacement[kNormalMap];
        const float4 texel = mNormalTexture->sample<false, Texture2D::kRepeatRepeat>(
            hit.uv, 0.0f, float2(p.scale[0], p.scale[1]), float2(p.offset[0], p.offset[1]));
        const float nx = (texel[0] - 0.5f) * 2.0f;
        const float ny = (texel[1] - 0.5f) * 2.0f;
        const float nz = (texel[2] - 0.5f) * 2.0f;
        // Built on Ni, so an accepted texel replaces the flat-shading normal. The texel (0.5, 0.5,
        // 1) decodes to (0, 0, 1) and gives Ni back.
        if (nx * nx + ny * ny + nz * nz < kNormalMapLimit)
            N = gml::Normalized(T * nx + B * ny + Ni * nz);
    }
    if (camera && mBumpTexture) {
        const MapPlacement& p = mPlacement[kBumpMap];
        const float4 at(hit.uv[0] * p.scale[0] + p.offset[0], hit.uv[1] * p.scale[1] + p.offset[1],
                        0.0f, 0.0f);
        // The map's alpha scales the bump strength, so alpha 0 leaves the normal unbent; the
        // heights themselves come from the red channel.
        const float h = mBumpTexture->sample<true, Texture2D::kRepeatRepeat>(at, 0.0f)[3];
        const float2 g = computeBumpGradient(hit.uv);
        float k = 2.0f * mfBumpStrength * h;
        // On a back face the normal was negated but T and B were not. Negating k as well makes the
        // bent normal the exact opposite of the front side's.
        if (frame.backFace) k = -k;
        N = gml::Normalized(N + T * (k * g[0]) + B * (k * g[1]));
    }
    if (camera) {
        float sigma = 0.0f;
        bool rough = false;
        if (mRoughnessTexture) {
            const MapPlacement& p = mPlacement[kRoughnessMap];
            const float4 at(hit.uv[0] * p.scale[0] + p.offset[0],
                            hit.uv[1] * p.scale[1] + p.offset[1], 0.0f, 0.0f);
            const float4 texel =
                mRoughnessTexture->sample<true, Texture2D::kRepeatRepeat>(at, 0.0f);
            sigma = (texel[3] * texel[0] + (1.0f - texel[3]) * mfRoughnessStrength) * 0.5f;
            rough = true;
        } else if (mfRoughnessStrength != 0.0f) {
            sigma = mfRoughnessStrength * 0.5f;
            rough = true;
        }
        if (rough) {
            // Box–Muller: two uniform numbers become two independent Gaussian offsets of deviation
            // sigma, one along T and one along side. The floor on u1 keeps the logarithm finite
            // and limits r to about 5.8 sigma.
            const float u1 = std::max(hit.context.nextRandomFloat(), kSmallestUniform);
            const float u2 = hit.context.nextRandomFloat();
            const float r = std::sqrt(-2.0f * std::log(u1)) * sigma;
            const float theta = 2.0f * std::numbers::pi_v<float> * u2;
            const float4 side = gml::Normalized(gml::Cross(N, T));
            N = gml::Normalized(N + side * (r * std::sin(theta)) + T * (r * std::cos(theta)));
        }
    }
    if (mfVolumeNoiseParameters[3] > 0.0f) perturbNormalByNoise(N, surface.mPosition);
    // The last resort for a normal that is exactly zero, so that lighting still gets a direction.
    if (N[0] == 0.0f && N[1] == 0.0f && N[2] == 0.0f && N[3] == 0.0f) N = Ng;

    frame.P = surface.mPosition;
    frame.N = N;
    frame.Ng = Ng;
    // Ni is stored without the perturbations; offsetShadingPoint relies on that.
    frame.Ni = Ni;
}

void MarvaneUberShader::perturbNormalByNoise(float4& N, const float4& P) const {
    const double g = mfVolumeNoiseParameters[0];
    const double f = mfVolumeNoiseParameters[1];
    const double s = mfVolumeNoiseParameters[2];
    const double strength = mfVolumeNoiseParameters[3];
    const float* M = mfWorldToNormalizedUnitBBOXMatrix;
    double q[3];
    // The point is multiplied as a row vector, so the matrix keeps its translation in elements 12
    // to 14.
    for (int j = 0; j < 3; ++j)
        q[j] = s * (P[0] * static_cast<double>(M[j]) + P[1] * static_cast<double>(M[4 + j]) +
                    P[2] * static_cast<double>(M[8 + j]) + P[3] * static_cast<double>(M[12 + j]));
    // Sums three octaves: f multiplies the frequency and g divides the amplitude at each step.
    // With f = 2 and g = 2 the frequencies are 17.6, 35.2 and 70.4, at weights 1, 1/2 and 1/4. g
    // must not be 0 while the strength is positive.
    auto octaves = [&](double x, double y, double z) {
        const double a = kNoiseFrequency;
        return ImprovedNoise(a * x, a * y, a * z) +
               ImprovedNoise(a * f * x, a * f * y, a * f * z) / g +
               ImprovedNoise(a * f * f * x, a * f * f * y, a * f * f * z) / (g * g);
    };
    const double X = octaves(q[0], q[1], q[2]);
    // The same noise read at a shifted point, so the offsets of x and y don't move in step.
    const double Y =
        octaves(q[0] + kNoiseSecondChannel, q[1] + kNoiseSecondChannel, q[2] + kNoiseSecondChannel);
    N[0] += static_cast<float>((X - 0.5) * strength);
    N[1] += static_cast<float>((Y - 0.5) * strength);
}

float2 MarvaneUberShader::computeBumpGradient(const float4& uv) const {
    const MapPlacement& p = mPlacement[kBumpMap];
    // The steps below divide by the scale, so a scale near 0 gives a flat gradient instead of an
    // infinite step.
    if (std::fabs(p.scale[0]) < 1e-22f || std::fabs(p.scale[1]) < 1e-22f) return float2(0.0f, 0.0f);
    const Texture2D& map = *mBumpTexture;
    const float W = static_cast<float>(map.getWidth());
    const float H = static_cast<float>(map.getHeight());
    if (!(W > 0.0f) || !(H > 0.0f)) return float2(0.0f, 0.0f);
    // One texel expressed in unplaced coordinates: with a width of 256 and a scale of 2 the step
    // is 1/512, which the placement turns back into 1/256.
    const float du = (1.0f / W) / p.scale[0];
    const float dv = (1.0f / H) / p.scale[1];
    // The nearest texel, read at its centre so that the bilinear lookup returns it alone.
    auto height = [&](float u, float v) {
        // With a width of 4, a placed coordinate of 0.3 falls in texel 1 and is read at 1.5 / 4 =
        // 0.375.
        const float x = std::floor((u * p.scale[0] + p.offset[0]) * W);
        const float y = std::floor((v * p.scale[1] + p.offset[1]) * H);
        return map.sampleFinestLevel(float2((x + 0.5f) / W, (y + 0.5f) / H),
                                     Texture2D::kRepeatRepeat)[0];
    };
    const float u = uv[0], v = uv[1];
    // Lower neighbour minus upper neighbour, so the gradient is negative where the height rises
    // and the normal leans away from the slope.
    return float2(height(u - du, v) - height(u + du, v), height(u, v - dv) - height(u, v + dv));
}

float4 MarvaneUberShader::shadeInterReflection(const UberHit& hit, const PhongBRDF& brdf,
                                               const UberFrame& frame, const float4& P) const {
    float4 result;
    const float4& kd = brdf.mDiffuse;
    // A black diffuse colour would multiply the gathered light to nothing, so the costly
    // irradiance sample is skipped; the specular part does the same.
    if (mbDiffuseInterReflection && (kd[0] != 0.0f || kd[1] != 0.0f || kd[2] != 0.0f)) {
        const float4 c = hit.context.irradiance1(hit.ray, P, frame.N, frame.Ng,
                                                 mbFastDiffuseInterReflection, false);
        result += kd * c;
    }
    const float4& ks = brdf.mSpecular;
    if (mbPhongInterReflection && (ks[0] != 0.0f || ks[1] != 0.0f || ks[2] != 0.0f)) {
        // V mirrored about N, which assumes N has unit length; looking straight along the normal
        // gives R = V.
        const float4 R = frame.N * (2.0f * gml::Dot4(frame.N, frame.V)) - frame.V;
        const float4 c =
            hit.context.irradiancePhong1(hit.ray, P, frame.N, R, brdf.mShininess, false);
        // The lobe's colour and exponent come from setSpecularLobe, which must therefore run
        // before gatherLight.
        result += ks * c;
    }
    return result;
}

}  // namespace Quor
