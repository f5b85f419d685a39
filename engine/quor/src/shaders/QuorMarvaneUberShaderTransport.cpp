// What the uber shader sees beyond its surface: reflection (traced, or read from an
// environment), refraction through nested media with Fresnel splitting and dispersion,
// transparency that continues the ray behind the surface, media enclosed by volume geometry,
// and shadow-catcher faces.

#include <cmath>

#include "engine/quor/src/geometry/QuorGeometry.h"
#include "engine/quor/src/geometry/QuorIVolumeData.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorEnvironmentLookup.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"
#include "engine/quor/src/shaders/QuorUberShading.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"

namespace Quor {

namespace {

constexpr float kReflectivityFloor = 0.0002f;  // float4_ZEROPLUSE
// Lies above kReflectivityFloor, so a faint material is treated differently by path: with a
// largest component of 0.0005 the environment-only path still adds its reflection, while
// tracedReflection returns zero without casting a ray.
constexpr float kTracedReflectivity = 0.001f;
constexpr int kMaxEnvironmentOnlySpecular = 3;
constexpr int kMaxTotalReflections = 4;
constexpr int kStraightThroughTransmissions = 8;
constexpr double kIORUnity = 1e-14;
constexpr float kRefractionEpsilon = 1e-12f;
constexpr double kFresnelTiny = 1e-6;
constexpr float kVolumeStep = 0.0005f;
constexpr float kVolumeDensityFloor = 0.001f;
constexpr float kCatcherOpaque = 0.999f;

// The shading normal is the starting value, and stays the answer when the hit has no geometry to
// compute a reflection normal.
float4 ReflectionNormal(const UberHit& hit, const UberFrame& frame) {
    float4 N = frame.N;
    if (hit.surface.mpGeometry != nullptr)
        hit.surface.mpGeometry->computeReflectionNormal(
            hit.surface.mPrimitiveIndex, hit.surface.mBarycentric, frame.backFace, frame.V, N);
    return N;
}

// V points from the surface to the viewer, so the result also leaves the surface: N = (0, 0, 1)
// and V = (0.6, 0, 0.8) give (-0.6, 0, 0.8).
float4 MirrorOfViewer(const float4& N, const float4& V) {
    return N * (2.0f * gml::Dot4(N, V)) - V;
}

// Unpolarised Fresnel reflectance, (Rs + Rp) / 2, as one fraction.
double FresnelReflectance(double ni, double nt, double cosI, double cosT) {
    // Both ratios share one denominator, so there is a single division. Going from index 1 to 1.5
    // head on, the differences are -0.5 and the sums 2.5, giving 3.125 / 78.125 = 0.04.
    const double sMinus = ni * cosI - nt * cosT, sPlus = ni * cosI + nt * cosT;
    const double pMinus = ni * cosT - nt * cosI, pPlus = ni * cosT + nt * cosI;
    const double numerator = sMinus * sMinus * pPlus * pPlus + pMinus * pMinus * sPlus * sPlus;
    const double denominator = 2.0 * sPlus * sPlus * pPlus * pPlus;
    // At grazing angles both cosines approach zero and the fraction becomes 0 / 0; it is then
    // taken as full reflection.
    if (numerator < kFresnelTiny && denominator < kFresnelTiny) return 1.0;
    return numerator / denominator;
}

// A refraction child's counters: one more transmission, and one more specular bounce when the
// parent had some, as the continuation background expects.
void RaiseTransmission(RayQueryContext& child, const RayQueryContext& parent) {
    child.mnKindBits = RaiseCounter(child.mnKindBits, kTransmissionShift);
    if (RayCounter(parent.mnKindBits, kSpecularBounceShift) > 0)
        child.mnKindBits = RaiseCounter(child.mnKindBits, kSpecularBounceShift);
}

}  // namespace

float4 MarvaneUberShader::shadeReflection(const UberHit& hit, const UberFrame& frame,
                                          const float4& P, bool catcherForm) const {
    float4 rho = mvReflection;
    if (mReflectionTexture) {
        rho = BlendOver(mvReflection, lookupMap(*mReflectionTexture, kReflectionMap, hit.uv,
                                                hit.footprint, hit.primary));
        rho[3] = 0.0f;
    }
    // An environment texture takes over here, before the tests on diffuse bounces, specular depth
    // and reflectivity below, so none of those limits applies to it.
    if (mEnvironmentTexture) {
        const float4 R = MirrorOfViewer(ReflectionNormal(hit, frame), frame.V);
        return mReflectionTexture ? traceOrSampleEnvironment(*this, hit.context, hit.ray, hit.uv, R,
                                                             hit.footprint, P, hit.primary)
                                  : traceOrSampleEnvironment2(*this, hit.context, hit.ray, hit.uv,
                                                              R, hit.footprint, P, hit.primary);
    }
    const int specular = RayCounter(hit.ray.mnKindBits, kSpecularBounceShift);
    // Tracing stops at the third specular bounce, which bounds mirror-to-mirror recursion; from
    // there only the environment is read. After a diffuse bounce neither is done and the
    // reflection is zero.
    if (!mbTrueReflections || hit.diffuseCount != 0 || specular >= kMaxEnvironmentOnlySpecular) {
        if (hit.diffuseCount != 0 || !AnyAbove(rho, kReflectivityFloor)) return float4();
        return environmentOnlyReflection(hit, rho,
                                         MirrorOfViewer(ReflectionNormal(hit, frame), frame.V), P);
    }
    if (!AnyAbove(rho, kReflectivityFloor)) return float4();
    return tracedReflection(hit, rho, MirrorOfViewer(ReflectionNormal(hit, frame), frame.V), P,
                            catcherForm);
}

// The child is never cast into the scene. It only carries the origin, direction, weight and raised
// bounce counter that the background shader receives. The shader's active environment takes
// precedence over the global one.
float4 MarvaneUberShader::environmentOnlyReflection(const UberHit& hit, const float4& rho,
                                                    const float4& R, const float4& origin) const {
    RayQueryContext child;
    child.initChildRayWithWeight(hit.ray, origin, R, Max4(rho) * hit.ray.mfWeight);
    child.mnKindBits = RaiseCounter(child.mnKindBits, kSpecularBounceShift);
    const BackgroundShader* environment =
        mpActiveEnvironment != nullptr ? mpActiveEnvironment : hit.context.getGlobalEnvironment();
    // Without any environment the reflection sees the all-zero result.
    if (environment == nullptr) return float4();
    const ColorPCA seen = environment->shade(child, hit.context);
    float4 result = rho * seen.color * seen.alpha;
    result[3] = rho[3] * MeanRGB(seen.alpha);
    return result;
}

float4 MarvaneUberShader::tracedReflection(const UberHit& hit, float4 rho, const float4& R,
                                           const float4& origin, bool catcherForm) const {
    // The catcher gets the seen colour unscaled, with the reflection strength in the fourth
    // component, because shadeShadowCatcher uses that component as its blend factor. Scaling the
    // colour by rho here as well would weaken the reflection twice.
    if (catcherForm) {
        const float reach = Max4(rho);
        RayQueryContext child;
        child.initChildRayWithWeight(hit.ray, origin, R, reach * hit.ray.mfWeight);
        traceRayQuery(hit.context, child, nullptr);
        float4 result = child.mResult.color;
        result[3] = reach * MeanRGB(child.mResult.alpha);
        return result;
    }
    // Written as a negated comparison so that a NaN reflectivity also ends here instead of
    // spawning a ray.
    if (!(Max4(rho) > kTracedReflectivity)) return float4();
    RayQueryContext child;
    child.initChildRayWithWeight(hit.ray, origin, R, Max4(rho) * hit.ray.mfWeight);
    child.mnKindBits = RaiseCounter(child.mnKindBits, kSpecularBounceShift);
    CastReflection(*this, hit.context, child);
    float4 result = rho * child.mResult.color * child.mResult.alpha;
    result[3] = rho[3] * MeanRGB(child.mResult.alpha);
    return result;
}

// Keeps the direction and leaves the media list alone, but still counts a transmission, so a stack
// of unrefracting layers also reaches the limit in shadeTransparency.
float4 MarvaneUberShader::passStraightThrough(const UberHit& hit, const float4& origin,
                                              const float4& d) const {
    RayQueryContext child;
    child.initChildRay(hit.ray, origin, d);
    RaiseTransmission(child, hit.ray);
    CastContinuation(hit.context, hit.ray, child);
    return SeenColourAndMeanAlpha(child);
}

float4 MarvaneUberShader::shadeRefraction(const UberHit& hit, const float4& origin, const float4& d,
                                          const float4& N, bool exiting) const {
    // The test is on the magnitude, so an index of 0.9 goes straight through just as 1.0 does;
    // only magnitudes above 1 bend the ray.
    if (std::fabs(static_cast<double>(mfIOR)) - 1.0 < kIORUnity || !mbTrueRefractions ||
        !UberContinuationPasses(hit.ray, hit.context))
        return passStraightThrough(hit, origin, d);

    const float4 R = d - N * (2.0f * gml::Dot4(N, d));
    IOROrderedList& media = hit.context.getIORList();
    media.SetCurrentObject(hit.geometry);
    // Dispersion shifts the index linearly with the ray's wavelength value: index 1.5 with
    // dispersion 0.04 gives 1.52 at value 1 and the plain 1.5 at value 0.
    const float n = mfIOR + mfDispersion * hit.ray.mfWavelength * 0.5f;
    float ni, nt;
    // On the way out this medium must be popped before topIOR, which then gives the medium
    // outside. On the way in the top is still the surrounding medium, and the push waits until a
    // ray is known to enter.
    if (exiting) {
        media.pop();
        ni = n;
        nt = media.topIOR();
    } else {
        ni = media.topIOR();
        nt = n;
    }

    const float eta = ni / nt;
    const float c = gml::Dot4(N, d);
    // Snell's law in vector form: T is first only the tangential part, whose length is the sine of
    // the refracted angle, so k is the squared cosine. Leaving index 1.5 for 1 at 45 degrees gives
    // a squared sine of 1.125 and k = -0.125, which means total reflection.
    float4 T = (d - N * c) * eta;
    const float k = 1.0f - gml::LengthSquared(T);
    const int transmissions = RayCounter(hit.ray.mnKindBits, kTransmissionShift);
    if (!(k >= kRefractionEpsilon)) {
        // A ray trapped by repeated total reflection is let out along its old direction once it
        // has more than four transmissions, since each internal bounce raises that counter too.
        if (transmissions > kMaxTotalReflections) return passStraightThrough(hit, origin, d);
        // The totally reflected ray stays inside, so the medium popped above has to be on the list
        // again before the child is cast.
        if (exiting) media.push(n);
        RayQueryContext child;
        child.initChildRay(hit.ray, origin, R);
        RaiseTransmission(child, hit.ray);
        CastContinuation(hit.context, hit.ray, child);
        return SeenColourAndMeanAlpha(child);
    }
    // N faces the incoming ray, so subtracting it sends T to the far side; adding the cosine part
    // brings T back to unit length.
    T = T - N * std::sqrt(k);

    const bool firstEvent =
        transmissions == 0 && RayCounter(hit.ray.mnKindBits, kSpecularBounceShift) == 0;
    // Only the first surface event splits into two rays. Later ones follow the refracted ray alone
    // at full weight, otherwise the ray count could double at each interface. A reflection texture
    // also turns the split off.
    if (!firstEvent || mReflectionTexture) {
        if (!exiting) media.push(n);
        RayQueryContext child;
        child.initChildRay(hit.ray, origin, T);
        RaiseTransmission(child, hit.ray);
        CastContinuation(hit.context, hit.ray, child);
        return SeenColourAndMeanAlpha(child);
    }

    const double RF =
        FresnelReflectance(ni, nt, std::fabs(gml::Dot4(d, N)), std::fabs(gml::Dot4(T, N)));
    // Clamped so that the two weights add up to 1; a reflectance of 1 or more, or NaN, gives 1 and
    // 0.
    const float r = RF < 1.0 ? static_cast<float>(RF) : 1.0f;
    const float t = RF < 1.0 ? 1.0f - r : 0.0f;

    RayQueryContext reflected;
    reflected.initChildRayWithWeight(hit.ray, origin, R, r);
    reflected.mnKindBits = RaiseCounter(reflected.mnKindBits, kSpecularBounceShift);
    RayQueryContext refracted;
    refracted.initChildRayWithWeight(hit.ray, origin, T, t);
    RaiseTransmission(refracted, hit.ray);

    // The two rays start in different media. When exiting, the reflected ray is still inside and
    // needs n pushed back, while the refracted one needs it popped. The restore returns to the
    // state before the reflected cast, and an entering ray then pushes n for its refracted half.
    IOROrderedList::Snapshot saved;
    media.save(saved);
    if (exiting) media.push(n);
    CastReflection(*this, hit.context, reflected);
    media.restore(saved);
    if (!exiting) media.push(n);
    CastContinuation(hit.context, hit.ray, refracted);

    float4 result = reflected.mResult.color * r + refracted.mResult.color * t;
    // Coverage comes from the refracted ray alone; the reflected one adds colour only.
    // shadeTransparency reads this value as the alpha of what lies behind.
    result[3] = MeanRGB(refracted.mResult.alpha);
    return result;
}

ColorPCA MarvaneUberShader::shadeTransparency(const ColorPCA& front, const UberHit& hit,
                                              const UberFrame& frame, bool useOpacity,
                                              const float4& opacity) const {
    const float4 opaque(1.0f, 1.0f, 1.0f, 0.0f);
    // After a diffuse bounce no refraction ray is spawned; what lies behind is gathered along the
    // unbent ray direction.
    if (hit.diffuseCount != 0) {
        const float shadowOpacity =
            hit.geometry != nullptr ? 1.0f - hit.geometry->getShadowTransparency() : 1.0f;
        ColorPCA surface = front;
        if (shadowOpacity <= 0.0f && !useOpacity) {
            surface.alpha = opaque;
            return surface;
        }
        ColorPCA back;
        hit.context.evaluateTransparencies(hit.ray, frame.P, -frame.V, back);
        surface.alpha = useOpacity ? opacity : opaque;
        return CompositeOver(surface, back);
    }
    // Ends the recursion through shadeRefraction: from the eighth transmission on, the background
    // is gathered in a straight line and the front keeps the alpha it came with.
    if (RayCounter(hit.ray.mnKindBits, kTransmissionShift) >= kStraightThroughTransmissions) {
        ColorPCA back;
        hit.context.evaluateTransparencies(hit.ray, frame.P, -frame.V, back);
        return CompositeOver(front, back);
    }
    // A back-face hit means the ray is leaving the object, so backFace serves as the exiting flag
    // that decides between popping and pushing the medium.
    const float4 R = shadeRefraction(hit, frame.P, -frame.V, frame.N, frame.backFace);
    ColorPCA surface = front;
    surface.alpha = opacity;
    ColorPCA result = surface;
    if (R[3] != 0.0f) {
        ColorPCA back;
        back.color = float4(R[0], R[1], R[2], 0.0f);
        back.alpha = float4(R[3], R[3], R[3], 0.0f);
        result = CompositeOver(surface, back);
    }
    result.dispersed = mfDispersion > 0.0f;
    return result;
}

// Marches from the hit point back towards the ray origin, so each sample lies in front of
// everything accumulated so far and can be composited over it. Reversing the direction would break
// that order. Cost grows with distance: a segment of length 1 takes about 2000 steps, each
// visiting all the ray's volumes.
ColorPCA MarvaneUberShader::integrateVolumes(const ColorPCA& result, const UberHit& hit) const {
    const RayQueryContext& ray = hit.ray;
    if (ray.mVolumes.empty()) return result;
    const float4 H = hit.surface.mPosition;
    const float4 toOrigin = ray.mvOrigin - H;
    const float L = std::sqrt(gml::LengthSquared(toOrigin));
    if (!(L > 0.0f)) return result;
    const float4 u = toOrigin * (1.0f / (L + 1e-10f));

    ColorPCA out = result;
    float4 colour = out.color;
    float a = MeanRGB(out.alpha);
    const LightCollection* lights = hit.surface.mpLightCollection;
    const int lightCount = lights != nullptr ? lights->getNumLights() : 0;
    // An integer step counter: adding the step to a float distance stalls on long segments.
    for (long step = 0;; ++step) {
        const float t = static_cast<float>(step) * kVolumeStep;
        if (!(t < L)) break;
        float4 X = H + u * t;
        // The matrix product needs a fourth component of 1 for the inverse transform's translation
        // to apply.
        X[3] = 1.0f;
        for (TransformedGeometry* volume : ray.mVolumes) {
            const auto* data = dynamic_cast<const IVolumeData*>(volume->isVolume());
            if (data == nullptr) continue;
            const float4 local = *volume->getInverseMatrix() * X;
            const float4 s = data->sample(local);
            const float density = s[3];
            if (density < kVolumeDensityFloor) continue;
            const float4 sampleColour(s[0], s[1], s[2], 0.0f);
            // Emission is added without dimming what is behind it: density 2 adds 2 * 0.0005 =
            // 0.001 of the sample colour, and the same to the alpha.
            if (data->isEmitting()) {
                colour += sampleColour * (density * kVolumeStep);
                a += density * kVolumeStep;
            } else {
                // The sample colour acts as a purely diffuse material, and the other terms are
                // zeroed so that only the lights contribute. With no lights the sample still
                // composites, with zero colour.
                PhongBRDF brdf;
                brdf.mDiffuse = float4(s[0], s[1], s[2], 1.0f);
                brdf.mSpecular = float4();
                brdf.mAmbient = float4();
                brdf.mEmissive = float4();
                float4 lit;
                for (int i = 0; i < lightCount; ++i)
                    if (const Light* light = lights->getLightPtr(i))
                        light->evaluateVolume(X, ray, hit.surface, hit.context, brdf,
                                              data->castsShadows(), &lit);
                float4 front = lit;
                front[3] = density * kVolumeStep;
                float4 back = colour;
                back[3] = a;
                const float4 merged = CompositeOverSingle(front, back);
                colour = merged;
                a = merged[3];
            }
            colour[3] = 0.0f;
        }
    }
    out.color = colour;
    out.color[3] = 0.0f;
    // Once a march has run, the per-channel alpha is replaced by one value that started as its
    // mean; the early returns above keep the channels separate.
    out.alpha = float4(a, a, a, 0.0f);
    return out;
}

float4 MarvaneUberShader::shadeShadowCatcher(const UberHit& hit) const {
    UberFrame frame;
    computeShadingFrame(hit, frame);
    // A ray that has bounced diffusely does not see the catcher and carries on behind it. The
    // raised minimum distance keeps it from hitting this same face again.
    if (hit.diffuseCount != 0) {
        RayQueryContext child;
        child.initChildRay(hit.ray, frame.P, -frame.V);
        child.mfTMin = hit.context.getRayEpsilon();
        CastContinuation(hit.context, hit.ray, child);
        return SeenColourAndMeanAlpha(child);
    }
    float d = 0.0f;
    if (hit.surface.mpGeometry != nullptr)
        d = hit.surface.mpGeometry->computeSurfaceOffset(hit.surface.mPrimitiveIndex,
                                                         hit.surface.mBarycentric,
                                                         hit.surface.mFaceNormal, frame.backFace);
    // The offset rises towards the viewer, and Ni is already turned to the viewer's side.
    float4 P = frame.P + frame.Ni * d;
    if ((hit.faceFlags & kFaceReceivesShadows) == 0) return float4();

    // Mean opacity of the face: transparency (0.5, 0.5, 0.5) gives 0.5. At zero no shadow could
    // show, so the lights are skipped.
    const float m = (3.0f - mvTransparency[0] - mvTransparency[1] - mvTransparency[2]) / 3.0f;
    float4 S, U;
    if (m != 0.0f) {
        PhongBRDF white;
        white.mDiffuse = float4(1.0f, 1.0f, 1.0f, 1.0f);
        white.mSpecular = float4();
        white.mAmbient = float4();
        white.mEmissive = float4();
        const LightCollection* lights = hit.surface.mpLightCollection;
        const int count = lights != nullptr ? lights->getNumLights() : 0;
        // The first grazing light moves the shared origin by the surface offset; later
        // lights and the continuation use the moved position.
        bool ready = false;
        for (int i = 0; i < count; ++i) {
            // Drawn before the null check, so the number of draws depends only on the light count.
            hit.context.drawJitter();
            const Light* light = lights->getLightPtr(i);
            if (light == nullptr) continue;
            // The two calls differ only in the flag after the BRDF: S collects light with shadows,
            // U without. The white diffuse keeps the material's colour out of their ratio.
            light->evaluate(P, P, ready, frame.N, frame.Ng, frame.V, hit.ray, hit.surface,
                            hit.context, white, true, frame.backFace, true, false, &S);
            light->evaluate(P, P, ready, frame.N, frame.Ng, frame.V, hit.ray, hit.surface,
                            hit.context, white, false, frame.backFace, true, false, &U);
        }
    }
    float4 catcher;
    // Ambient goes into both sums and so lightens the shadow. With channel totals S = 0.6, U = 3
    // and ambient 0.6, v is 1.2 / 3.6 = 0.33, and at m = 1 the shadow's alpha is 0.67. Where no
    // light arrives even unshadowed, the catcher stays empty.
    if (U[0] > 0.0f || U[1] > 0.0f || U[2] > 0.0f || U[3] > 0.0f) {
        S += mvAmbient;
        U += mvAmbient;
        const float lit = U[0] + U[1] + U[2];
        float v = lit > 1e-6f ? (S[0] + S[1] + S[2]) / lit : 1.0f;
        v = std::clamp(v, 0.0f, 1.0f);
        if (v != 1.0f) catcher = mvDiffuse;
        catcher[3] = (1.0f - v) * m;
    }
    if (mvSpecular[0] > 0.0f || mvSpecular[1] > 0.0f || mvSpecular[2] > 0.0f) {
        const float4 spec = mvSpecular * shadeReflection(hit, frame, P, true);
        const float s = spec[3];
        // Saved first because the blend below overwrites the fourth component. The coverages then
        // combine as independent layers: 0.5 and 0.2 give 1 - 0.5 * 0.8 = 0.6.
        const float alpha = catcher[3];
        catcher = catcher * (1.0f - s) + spec * s;
        catcher[3] = 1.0f - (1.0f - alpha) * (1.0f - s);
    }
    if (catcher[3] < kCatcherOpaque && (hit.faceFlags & kFaceOpaqueCatcher) == 0) {
        RayQueryContext child;
        child.initChildRay(hit.ray, P, -frame.V);
        child.mfTMin = hit.context.getRayEpsilon();
        CastContinuation(hit.context, hit.ray, child);
        return CompositeOverSingle(catcher, SeenColourAndMeanAlpha(child));
    }
    return catcher;
}

}  // namespace Quor
