/*
 * Colours rays from an environment map and draws light directions from that same map. Parameter
 * changes arrive in onParamChange, which refreshes what is derived from them: the sampler with its
 * snapshot, the inverse transform and the diffuse harmonics. A lookup takes a world direction
 * through toMap and mapDirection to texture coordinates, and combine turns the texel into the
 * result. A draw runs the other way: the sampler picks a map point, toWorld turns its direction
 * back, and the weight carries the reciprocal of the point's probability. The lobe tables behind
 * the draws are built once per map, on first need.
 */
#include "engine/quor/src/shaders/QuorSphereMapBackground.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/samplers/QuorEnvTexture2DSampler.h"
#include "engine/quor/src/samplers/QuorTiledEnvTexture2DSampler.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// Both short-vector limits are compared with squared lengths: 1e-11 means a length of about
// 3.2e-6, and 1e-20 a length of 1e-10.
constexpr float kShortVectorSquared = 1e-11f;
constexpr float kShortRayDirectionSquared = 1e-20f;
// A draw whose probability is at or below its limit gets weight 0, since the reciprocal would
// otherwise be enormous or infinite and show as a bright speck.
constexpr float kSmallestDiffuseProbability = 1e-8f;
constexpr float kSmallestLobeProbability = 1e-20f;
// Cosines under this value count as below the horizon of the normal or of the mirror direction.
constexpr float kLobeHorizon = 1e-6f;
// Bits 4 to 11 of the flags word: the first bounce counter, set on every secondary ray.
constexpr uint32_t kFirstBounceCounterBits = 0xFF0u;
// What evaluate shows for coordinates that are not finite, unscaled.
const float4 kBadCoordinatesColor(1.0f, 0.078431375f, 0.5764706f, 0.0f);
const float4 kOpaque(1.0f, 1.0f, 1.0f, 0.0f);

// The default "EnvironmentTransform": (x, y, z) to (−x, −z, −y).
constexpr float kDefaultTransform[16] = {-1.0f, 0.0f,  0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f,
                                         0.0f,  -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  1.0f};

// The caller must have ruled out a zero length; the two functions below do so with their
// thresholds.
float4 Scaled(const float4& d, float lengthSquared) {
    return d * gml::ApproxReciprocalSqrt(lengthSquared);
}

// Unit d, or the zero vector for d shorter than the threshold.
float4 NormalizedZeroing(const float4& d) {
    const float s = gml::LengthSquared(d);
    return s >= kShortVectorSquared ? Scaled(d, s) : float4{};
}

// Unit d, or d unchanged when shorter than the threshold.
float4 NormalizedKeeping(const float4& d, float threshold) {
    const float s = gml::LengthSquared(d);
    return s >= threshold ? Scaled(d, s) : d;
}

// Multiplies d as a row vector, so elements 12 to 14 hold the translation and drop out when the
// fourth lane of d is 0. With the default transform (1, 2, 3, 0) becomes (-1, -3, -2, 0).
float4 RowTransform(const float* m, const float4& d) {
    return float4(d[0] * m[0] + d[1] * m[4] + d[2] * m[8] + d[3] * m[12],
                  d[0] * m[1] + d[1] * m[5] + d[2] * m[9] + d[3] * m[13],
                  d[0] * m[2] + d[1] * m[6] + d[2] * m[10] + d[3] * m[14],
                  d[0] * m[3] + d[1] * m[7] + d[2] * m[11] + d[3] * m[15]);
}

float MeanRGB(const float4& v) {
    return (v[0] + v[1] + v[2]) * (1.0f / 3.0f);
}

bool IsFinite(float x) {
    return std::isfinite(x);
}

}  // namespace

constinit const SphereMapBackground::type_t SphereMapBackground::mType;

SphereMapBackground::SphereMapBackground() {
    mbUseImportanceSampling = true;
    std::copy(std::begin(kDefaultTransform), std::end(kDefaultTransform), mfEnvironmentTransform);
    // The default transform is its own inverse: applied twice, it takes (x, y, z) to (-x, -z, -y)
    // and back, so one table fills both matrices.
    std::copy(std::begin(kDefaultTransform), std::end(kDefaultTransform),
              mfEnvironmentTransformInv);
    registerParam("Environment Map", &mEnvironmentMap);
    registerParam("Use Constant Color", &mbUseConstantColor, 1, INTERP_VALUES);
    registerParam("Use importance sampling", &mbUseImportanceSampling, 1, INTERP_VALUES);
    registerParam("Is a Mirror Ball", &mbIsMirrorBall, 1, INTERP_VALUES);
    registerParam("Mirror Ball is a Light Probe", &mbMirrorBallIsLightProbe, 1, INTERP_VALUES);
    registerParam("EnvironmentTransform", mfEnvironmentTransform, 16, INTERP_MATRIX44);
    // This matrix is derived: each run of onParamChange overwrites it with the inverse of
    // "EnvironmentTransform".
    registerParam("EnvironmentTransform Inv", mfEnvironmentTransformInv, 16, INTERP_MATRIX44);
    registerParam("Derive Spherical Harmonics From Image", &mbDeriveSphericalHarmonicsFromImage, 1,
                  INTERP_VALUES);
    registerParam("Diffuse Spherical Harmonic Matrix Red", mfDiffuseSHMatrix[0], 16, INTERP_VALUES);
    registerParam("Diffuse Spherical Harmonic Matrix Green", mfDiffuseSHMatrix[1], 16,
                  INTERP_VALUES);
    registerParam("Diffuse Spherical Harmonic Matrix Blue", mfDiffuseSHMatrix[2], 16,
                  INTERP_VALUES);
    registerParam("ColorAdd", mColorAdd.color.data(), 4, INTERP_COLOR);
    registerParam("Is a Regular Image", &mbIsRegularImage, 1, INTERP_VALUES);
    registerParam("Corner UVs", mfCornerUVs, 8, INTERP_VALUES);
    char name[32];
    for (int i = 0; i < kMultiViewMaps; ++i) {
        std::snprintf(name, sizeof name, "Environment Map %d", i);
        registerParam(name, &mMultiViewMaps[i]);
    }
    registerParam("Multi Map Count", &mnMultiMapCount, 1, INTERP_VALUES);
    // Brings the derived state in line with the defaults. During construction the call resolves to
    // this class's own onParamChange, even when the object being built is of a derived class.
    onParamChange(0);
}

// The sampler is let go before the maps, as it was initialised from one of them.
SphereMapBackground::~SphereMapBackground() {
    mSampler = nullptr;
    for (int i = kMultiViewMaps - 1; i >= 0; --i)
        mMultiViewMaps[i] = nullptr;
    mSphericalHarmonics = nullptr;
    mSampledMap = nullptr;
    mEnvironmentMap = nullptr;
}

// The parameter is a wish that the sampler can veto; while there is no sampler, the parameter
// alone decides.
bool SphereMapBackground::getUseImportanceSampling() const {
    if (mSampler && !mSampler->canImportanceSample()) return false;
    return mbUseImportanceSampling;
}

// Once this has answered false, mEnvironmentMap is not null. shade and evaluate rely on that when
// they read the map without a further test.
bool SphereMapBackground::isConstant() const {
    return mbUseConstantColor || !mEnvironmentMap;
}

void SphereMapBackground::onParamChange(int index) {
    BackgroundShader::onParamChange(index);
    // The comparison must be kept before rebuildSampler runs, because that call makes the two
    // pointers equal and the test further down still needs the answer. Deriving the harmonics
    // visits every texel, so it is tied to a change of map and not to every parameter.
    const bool mapChanged = mEnvironmentMap.get() != mSampledMap.get();
    if (mapChanged) rebuildSampler();
    invertTransform();
    if (mapChanged && mEnvironmentMap && mbDeriveSphericalHarmonicsFromImage) {
        quorlog("\tQUORLOG: Computing diffuse spherical harmonics.\n");
        computeDiffuseSphericalHarmonicsFromTexture();
    }
    if (!mbDeriveSphericalHarmonicsFromImage) loadHarmonicMatrices();
}

// The snapshot and tiles now; the lobe tables wait for the first draw.
void SphereMapBackground::rebuildSampler() {
    // Recorded even when the map is null, so that the next parameter change finds no difference
    // and does not rebuild again.
    mSampledMap = mEnvironmentMap;
    mSampler = nullptr;
    mLobeTablesOnce.reset();
    if (!mEnvironmentMap) return;
    TiledEnvTexture2DSampler* sampler = new TiledEnvTexture2DSampler;
    if (sampler == nullptr) throw -1;  // the failure code the application expects
    mSampler = sampler;
    // A std::once_flag cannot be reset, so each new map gets a new flag and with it a new table
    // build. Replacing the flag while another thread is inside lobeSampler would be a data race,
    // so maps must not change during a render.
    mLobeTablesOnce = std::make_unique<std::once_flag>();
    mSampler->initializeImage(mEnvironmentMap.get());
}

// Forces the table build now, so that the first draw does not have to wait for it.
void SphereMapBackground::prepareImportanceSampling() {
    lobeSampler();
}

// Gives the sampler with its lobe tables ready, or null when there is no map or the tables could
// not be had; callers must test the answer.
const TiledEnvTexture2DSampler* SphereMapBackground::lobeSampler() const {
    if (!mSampler || mLobeTablesOnce == nullptr) return nullptr;
    TiledEnvTexture2DSampler* sampler = mSampler.get();
    // Workers may get here together: one builds the tables while the others wait in call_once, and
    // later calls pass straight through. If the build throws, the flag stays unset and the next
    // caller tries again.
    std::call_once(*mLobeTablesOnce, [sampler] { sampler->initializeLobes(); });
    return sampler->hasTables() ? sampler : nullptr;
}

// A singular transform has no inverse: the identity stands in, so that sampled directions stay
// finite.
void SphereMapBackground::invertTransform() {
    gml::Matrix4f m;
    std::copy(std::begin(mfEnvironmentTransform), std::end(mfEnvironmentTransform), m.data());
    float reciprocal = 0.0f;
    const gml::Matrix4f inverse = gml::Inverse(m, &reciprocal);
    // Catches an infinite reciprocal as well as one that is not a number.
    if (!std::isfinite(reciprocal)) {
        QUOR_KIV_REPORT("[ det!=0 ]", "Singular EnvironmentTransform");
        const gml::Matrix4f identity = gml::Matrix4f::Identity();
        std::copy(identity.data(), identity.data() + 16, mfEnvironmentTransformInv);
        return;
    }
    std::copy(inverse.data(), inverse.data() + 16, mfEnvironmentTransformInv);
}

void SphereMapBackground::loadHarmonicMatrices() {
    if (!mSphericalHarmonics) mSphericalHarmonics = new SphericalHarmonics9;
    if (!mSphericalHarmonics) return;
    // Clears first, so that sums gathered earlier from an image do not mix with the matrices given
    // as parameters.
    mSphericalHarmonics->clearSphericalHarmonics();
    mSphericalHarmonics->setSphericalHarmonicsMatrices(mfDiffuseSHMatrix[0], mfDiffuseSHMatrix[1],
                                                       mfDiffuseSHMatrix[2]);
}

float4 SphereMapBackground::toMap(const float4& d) const {
    return RowTransform(mfEnvironmentTransform, d);
}

float4 SphereMapBackground::toWorld(const float4& d) const {
    return RowTransform(mfEnvironmentTransformInv, d);
}

// Turns a world direction into texture coordinates in one of three layouts: polar coordinates, a
// photographed mirror ball, or an angular light probe.
float4 SphereMapBackground::mapDirection(const float4& direction) const {
    if (!mbIsMirrorBall) {
        const float4 d = NormalizedZeroing(toMap(direction));
        // The exact comparison with 0 is sound because NormalizedZeroing returns a true zero
        // vector for short input.
        if (gml::LengthSquared(d) == 0.0f) {
            QUOR_KIV_REPORT("[ fLenSq>=1e-11f ]", "Bad Ray Direction");
            return float4{};
        }
        return EnvTexture2DSampler::SphericalPolarCoordinates(d);
    }
    // Here the direction is reversed, so d points back towards where the ray came from. The ball's
    // surface normal lies halfway between d and the +z axis, and its x and y give the place in the
    // image: d = (0, 0, 1) lands in the centre at (0.5, 0.5), d = (1, 0, 0) at about (0.854, 0.5).
    const float4 d = NormalizedKeeping(toMap(-direction), kShortVectorSquared);
    if (!mbMirrorBallIsLightProbe) {
        const float4 m =
            NormalizedKeeping(float4(d[0], d[1], d[2] + 1.0f, d[3]), kShortVectorSquared);
        return float4(0.5f + 0.5f * m[0], 0.5f + 0.5f * m[1], 0.0f, 0.0f);
    }
    // The distance from the image centre is the angle to +z divided by 2π: d = (1, 0, 0) has the
    // angle π/2 and lands at (0.75, 0.5), and directions close to -z reach the rim at 0.5. The
    // clamp keeps acos defined when the approximate normalisation leaves d[2] slightly above 1,
    // and the test on r avoids dividing by zero on the axis.
    const float r = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    const float f = r > 0.0f ? std::acos(std::clamp(d[2], -1.0f, 1.0f)) / (kTwoPi * r) : 0.0f;
    return float4(0.5f + f * d[0], 0.5f + f * d[1], 0.0f, 0.0f);
}

// Blends the texel plus the added colour over the background colour by aPrime, then scales the
// blend, background included, unless unscaled is set. With aPrime 0.25, a texel of 0.8, nothing
// added and a background of 0.4 the blend is 0.2 + 0.3 = 0.5, and a brightness of 2 with a colour
// scale of 1 makes it 1.
ColorPCA SphereMapBackground::combine(const float4& texel, float aPrime, bool unscaled) const {
    const float4& ca = mColorAdd.color;
    float4 c;
    for (int k = 0; k < 3; ++k)
        c[k] = aPrime * (texel[k] + ca[k]) + (1.0f - aPrime) * mvBackgroundColor[k];
    if (!unscaled) {
        for (int k = 0; k < 3; ++k)
            c[k] *= mfBrightness * mColorScale.color[k];
    }
    c[3] = 0.0f;
    ColorPCA result;
    result.color = c;
    result.alpha = kOpaque;
    result.dispersed = false;
    return result;
}

ColorPCA SphereMapBackground::shade(RayQueryContext& ray, RenderContext&) const {
    if (isConstant()) return mConstantResult;
    float u = 0.0f;
    float v = 0.0f;
    unsigned mode = Texture2D::kRepeatClamp;
    if (!mbIsMirrorBall && mbIsRegularImage) {
        // A regular image is placed by the ray's sample position and not by its direction, so a
        // ray that has bounced has no place in it and gets a default result.
        if ((ray.mnKindBits & kFirstBounceCounterBits) != 0) return ColorPCA{};
        const float s = ray.mvSamplePos[0];
        const float t = ray.mvSamplePos[1];
        // The image window is an upright rectangle, so two opposite corners are enough: entries 0
        // and 1 for s = t = 0, entries 4 and 5 for s = t = 1. With entries 0 and 4 at 0.25 and
        // 0.75, s = 0.5 reads u = 0.5.
        u = (1.0f - s) * mfCornerUVs[0] + s * mfCornerUVs[4];
        v = (1.0f - t) * mfCornerUVs[1] + t * mfCornerUVs[5];
        mode = Texture2D::kClampClamp;
    } else {
        const float4 uv =
            mapDirection(NormalizedKeeping(ray.mvDirection, kShortRayDirectionSquared));
        u = uv[0];
        v = uv[1];
    }
    const Texture2D* map = mEnvironmentMap.get();
    // A view without a map of its own keeps the main map. As isConstant has already returned when
    // there is no main map, a view's map can replace the main one but never stand in for a missing
    // one. The coordinates computed above are used for either.
    if (ray.mnViewCount > 0 && ray.mnViewIndex >= 0 && ray.mnViewIndex < kMultiViewLookupLimit &&
        mMultiViewMaps[ray.mnViewIndex]) {
        map = mMultiViewMaps[ray.mnViewIndex].get();
        mode = Texture2D::kClampClamp;
    }
    const float4 texel = map->sampleFinestLevel(float2(u, v), mode);
    return combine(texel, texel[3] + mColorAdd.color[3], ray.mbShaderLookup);
}

// Looks up by direction alone: there is no ray, so neither the regular image nor the per-view maps
// apply, and the position is ignored.
ColorPCA SphereMapBackground::evaluate(const float4&, const float4& direction,
                                       bool unscaled) const {
    if (isConstant()) return mConstantResult;
    const float4 uv = mapDirection(direction);
    // Mostly guards the mirror-ball layouts, where a direction that is not a number passes through
    // NormalizedKeeping unchanged. In the polar layout NormalizedZeroing has already turned it
    // into zero.
    if (!IsFinite(uv[0]) || !IsFinite(uv[1])) {
        QUOR_KIV_REPORT("[ finite(u) && finite(v) ]", "Bad UVs in background sampler!");
        ColorPCA bad;
        bad.color = kBadCoordinatesColor;
        bad.alpha = kOpaque;
        return bad;
    }
    // The snapshot, when the sampler could take one; else the map itself.
    const float4 texel =
        mSampler && mSampler->hasImage()
            ? mSampler->sampleBilinearWrapU(uv, 0.0f)
            : mEnvironmentMap->sampleFinestLevel(float2(uv[0], uv[1]), Texture2D::kRepeatClamp);
    return combine(texel, texel[3] + MeanRGB(mColorAdd.alpha), unscaled);
}

ColorPCA SphereMapBackground::getUnoccludedDiffuseWeightedColor(const float4& normal) const {
    if (!mSphericalHarmonics) return mConstantResult;
    // The harmonics live in map space, so the normal is taken there first; its fourth lane is set
    // to 0 to keep a translation out.
    const float4 n = NormalizedZeroing(toMap(float4(normal[0], normal[1], normal[2], 0.0f)));
    const float4 E = mSphericalHarmonics->getUnoccludedDiffuseWeightedColorWithMatrix(n);
    const float k = mfBrightness;
    const float4& s = mColorScale.color;
    // The fourth harmonic lane carries opacity; it is scaled by the brightness too, and by the
    // mean of the three alpha scales.
    const float q = k * E[3] * MeanRGB(mColorScale.alpha);
    ColorPCA result;
    result.color = float4(k * E[0] * s[0], k * E[1] * s[1], k * E[2] * s[2], 0.0f);
    result.alpha = float4(q, q, q, 0.0f);
    result.dispersed = false;
    return result;
}

// Each texel stands for the solid angle 2π² sin θ / (W H); the weight 2π sin θ / (W H) leaves
// out a factor π, so that the harmonics answer the cosine-weighted mean, not the irradiance.
void SphereMapBackground::computeDiffuseSphericalHarmonicsFromTexture() {
    if (!mSphericalHarmonics) mSphericalHarmonics = new SphericalHarmonics9;
    if (!mSphericalHarmonics) return;
    mSphericalHarmonics->clearSphericalHarmonics();
    if (!mEnvironmentMap) return;
    const int W = mEnvironmentMap->getWidth();
    const int H = mEnvironmentMap->getHeight();
    // An empty image adds no samples, and the matrix is then computed from the cleared sums.
    if (W > 0 && H > 0) {
        const float4 add(mColorAdd.color[0], mColorAdd.color[1], mColorAdd.color[2],
                         MeanRGB(mColorAdd.alpha));
        const float cells = static_cast<float>(W) * static_cast<float>(H);
        for (int j = 0; j < H; ++j) {
            // Samples sit at row centres: with H = 4 the first row has t = 0.125, which is 22.5
            // degrees from the pole.
            const float t = (static_cast<float>(j) + 0.5f) / static_cast<float>(H);
            const float theta = kPi * t;
            // The cosine equals sin θ, so rows near the poles, which cover little of the sphere,
            // count for little. Over the whole image the weights add up to about 4, the sphere's
            // 4π without the factor π.
            const float w = kTwoPi * std::cos(kPi * (t - 0.5f)) / cells;
            for (int i = 0; i < W; ++i) {
                const float s = (static_cast<float>(i) + 0.5f) / static_cast<float>(W);
                const float phi = kPi * (2.0f * s - 1.0f);
                // This direction is in map space, matching the normal that
                // getUnoccludedDiffuseWeightedColor looks up. The middle column, s = 0.5, has φ =
                // 0 and faces +z.
                const float4 d(std::sin(phi) * std::sin(theta), std::cos(theta),
                               std::cos(phi) * std::sin(theta), 0.0f);
                const float4 texel =
                    mEnvironmentMap->sampleFinestLevel(float2(s, t), Texture2D::kRepeatClamp) + add;
                mSphericalHarmonics->incrementSphericalHarmonics(texel, d, w);
            }
        }
    }
    mSphericalHarmonics->computeDiffuseSphericalHarmonicMatrix();
}

void SphereMapBackground::getImportanceSampledRandomRayDirectionForType(
    float u, float v, const float4& normal, float4* direction, float* weight, bool diffuse) const {
    const TiledEnvTexture2DSampler* sampler = lobeSampler();
    // Leaves direction and weight untouched. The weighted draws below ask lobeSampler themselves
    // first, so that they can answer false.
    if (sampler == nullptr) return;
    float p = 0.0f;
    // The sampler works in map space, so the normal goes in through toMap and the drawn direction
    // comes back through toWorld.
    const float4 point = sampler->MapPointGetProbability(u, v, toMap(normal), &p, diffuse);
    // A point with p = 0.5 and g = 1 gets the weight 2 × 2π = 4π.
    const float g = sampler->geometricWeight(point[0], point[1]);
    *direction = NormalizedZeroing(toWorld(sampler->getDirection(point[0], point[1])));
    *weight = (p > kSmallestDiffuseProbability ? 1.0f / p : 0.0f) * g * kTwoPi;
    if (gml::Dot4(*direction, normal) < 0.0f) *weight = 0.0f;
}

void SphereMapBackground::getImportanceSampledRandomRayDirectionForPhongLobe(
    float u, float v, const float4& reflected, float exponent, float4* direction,
    float* weight) const {
    const TiledEnvTexture2DSampler* sampler = lobeSampler();
    if (sampler == nullptr) return;
    float p = 0.0f;
    const float4 point =
        sampler->MapPointGetProbabilityForPhongLobe(u, v, toMap(reflected), exponent, &p);
    const float g = sampler->geometricWeight(point[0], point[1]);
    *direction = NormalizedZeroing(toWorld(sampler->getDirection(point[0], point[1])));
    *weight = (p > kSmallestLobeProbability ? 1.0f / p : 0.0f) * g * kTwoPi;
    // The cut is made around the mirror direction; the surface normal is not known here, so a
    // direction under the surface can keep its weight.
    if (gml::Dot4(*direction, reflected) < kLobeHorizon) *weight = 0.0f;
}

void SphereMapBackground::getImportanceSampledRandomRayDirectionForDiffusePlusPhongLobe(
    float u, float v, const float4& normal, const float4& reflected, float exponent,
    float diffuseWeight, float phongWeight, float4* direction, float* weight) const {
    const TiledEnvTexture2DSampler* sampler = lobeSampler();
    if (sampler == nullptr) return;
    float p = 0.0f;
    const float4 point = sampler->MapPointGetProbabilityForDiffusePlusPhongLobe(
        u, v, toMap(normal), toMap(reflected), exponent, diffuseWeight, phongWeight, &p);
    const float g = sampler->geometricWeight(point[0], point[1]);
    *direction = NormalizedZeroing(toWorld(sampler->getDirection(point[0], point[1])));
    *weight = (p > kSmallestLobeProbability ? 1.0f / p : 0.0f) * g * 3.0f * kPi;
    // The mixture contains a diffuse part, so the cut is made at the surface's horizon and not at
    // the lobe's.
    if (gml::Dot4(*direction, normal) < kLobeHorizon) *weight = 0.0f;
}

void SphereMapBackground::getImportanceSampledRandomRayDirection(float u, float v,
                                                                 const float4& normal,
                                                                 float4* direction,
                                                                 float* weight) const {
    // Passing false asks for the draw without the diffuse lobe, and the weight returned holds no
    // cosine.
    getImportanceSampledRandomRayDirectionForType(u, v, normal, direction, weight, false);
}

bool SphereMapBackground::getDiffuseWeightedImportanceSampledRandomRayDirection(
    float u, float v, const float4& normal, float4* direction, float* weight) const {
    // False here means that nothing was written, while false at the end comes with a weight of 0.
    if (lobeSampler() == nullptr) return false;
    getImportanceSampledRandomRayDirectionForType(u, v, normal, direction, weight, true);
    // The cosine of the diffuse term goes into the weight: 4π at a cosine of 0.5 becomes 2π.
    const float c = gml::Dot4(*direction, normal);
    if (c > 0.0f) {
        *weight *= c;
        return true;
    }
    *weight = 0.0f;
    return false;
}

bool SphereMapBackground::getPhongWeightedImportanceSampledRandomRayDirection(
    float u, float v, const float4&, const float4& reflected, float exponent, float4* direction,
    float* weight) const {
    if (lobeSampler() == nullptr) return false;
    getImportanceSampledRandomRayDirectionForPhongLobe(u, v, reflected, exponent, direction,
                                                       weight);
    // The weight takes the lobe's value (n + 2) / 2 × c^n, whose first factor makes narrow lobes
    // brighter at their centre. An exponent of 2 with c = 0.5 gives 2 × 0.25 = 0.5; an exponent of
    // 25 with c = 1 gives 13.5.
    const float c = gml::Dot4(*direction, reflected);
    if (c > kLobeHorizon) {
        *weight *= (exponent + 2.0f) * std::pow(c, exponent) * 0.5f;
        return true;
    }
    *weight = 0.0f;
    return false;
}

bool SphereMapBackground::getDiffusePlusPhongWeightedImportanceSampledRandomRayDirection(
    float u, float v, const float4& normal, const float4& reflected, float exponent,
    float diffuseWeight, float phongWeight, float4* direction, float* weight) const {
    if (lobeSampler() == nullptr) return false;
    getImportanceSampledRandomRayDirectionForDiffusePlusPhongLobe(
        u, v, normal, reflected, exponent, diffuseWeight, phongWeight, direction, weight);
    // A direction at the surface's horizon or below is dropped whole, even when it lies inside the
    // Phong lobe.
    const float c1 = gml::Dot4(*direction, normal);
    if (c1 < kLobeHorizon) {
        *weight = 0.0f;
        return false;
    }
    float f = diffuseWeight * c1;
    const float c2 = gml::Dot4(*direction, reflected);
    // Keeps pow away from a negative base, which gives no number for a fractional exponent. Such a
    // direction still counts with its diffuse part.
    if (c2 >= kLobeHorizon) {
        const float lobe = (exponent + 2.0f) * std::pow(c2, exponent) * 0.5f;
        if (lobe > kLobeHorizon) f += phongWeight * lobe;
    }
    // f sums both lobes: diffuse weight 0.6 at cosine 0.5 gives 0.3, Phong weight 0.2 with a lobe
    // value of 0.5 adds 0.1, so the weight is multiplied by 0.4. With both weights at 0 the draw
    // is refused.
    if (f > 0.0f) {
        *weight *= f;
        return true;
    }
    *weight = 0.0f;
    return false;
}

}  // namespace Quor
