// The scene lights of the surface fragment sources: one array of structures per light kind,
// sized by the light counts of the define prefix (a kind without lights declares nothing),
// the distance window and cone of spot and point lights, and the shadow-atlas lookups.
// Lights arrive in world space (kiv_surface_common.glsl comes first); kivLightSample turns light k (infinite lights first, then
// spot, then point lights) into an eye-space direction, colours and weights.

#ifdef ENABLE_LIGHTING
struct KivInfiniteLight {
    vec4 position;  // world direction towards the light, w = 0
    vec4 diffuse;
    vec4 specular;
    vec4 shadowFactor;
    mat4 worldToShadowMapMatrix;
    mat4 shadowMapToWorldMatrix;
    mat4 localShadowBufferToGlobalShadowBufferUVTransformationMatrix;
    vec4 uvLocalShadowBoundaries;
};
struct KivSpotLight {
    vec4 position;   // world position, w = 1
    vec4 diffuse;
    vec4 specular;
    vec4 direction;  // the world point the spot aims at, w = 1
    vec4 angle_cos;  // cos half outer, cos half inner, 1 / tan half outer, half outer angle
    vec4 attenuation;
    vec4 shadowFactor;
    mat4 worldToShadowMapMatrix;
    mat4 shadowMapToWorldMatrix;
    mat4 localShadowBufferToGlobalShadowBufferUVTransformationMatrix;
    vec4 uvLocalShadowBoundaries;
};
struct KivPointLight {
    vec4 position;  // world position, w = 1
    vec4 diffuse;
    vec4 specular;
    vec4 attenuation;  // (switch, start, end, -)
    vec4 shadowFactor;
    mat4 worldToShadowMapMatrix[6];
    mat4 shadowMapToWorldMatrix[6];
    mat4 localShadowBufferToGlobalShadowBufferUVTransformationMatrix[6];
    vec4 uvLocalShadowBoundaries[6];
};

// The engine passes at most 32 lights of a kind; a larger count sizes no larger array.
#if NUMBER_OF_ACTIVE_INFINITE_LIGHTS > 32
#define KIV_INFINITE_LIGHTS 32
#else
#define KIV_INFINITE_LIGHTS NUMBER_OF_ACTIVE_INFINITE_LIGHTS
#endif
#if NUMBER_OF_ACTIVE_SPOT_LIGHTS > 32
#define KIV_SPOT_LIGHTS 32
#else
#define KIV_SPOT_LIGHTS NUMBER_OF_ACTIVE_SPOT_LIGHTS
#endif
#if NUMBER_OF_ACTIVE_POINT_LIGHTS > 32
#define KIV_POINT_LIGHTS 32
#else
#define KIV_POINT_LIGHTS NUMBER_OF_ACTIVE_POINT_LIGHTS
#endif

#if KIV_INFINITE_LIGHTS > 0
uniform KivInfiniteLight infiniteLights[KIV_INFINITE_LIGHTS];
#endif
#if KIV_SPOT_LIGHTS > 0
uniform KivSpotLight spotLights[KIV_SPOT_LIGHTS];
#endif
#if KIV_POINT_LIGHTS > 0
uniform KivPointLight pointLights[KIV_POINT_LIGHTS];
#endif

const int kKivLightCount = KIV_INFINITE_LIGHTS + KIV_SPOT_LIGHTS + KIV_POINT_LIGHTS;

#if defined(ENABLE_GL_SHADOWS) && !defined(FORCE_DIFFUSE_NO_SHADOWS)
#define KIV_SHADOWS 1
uniform sampler2D gShadowMap;              // the shadow atlas, depth as red
uniform float gShadowLookupBudget;         // lookups per light at most
uniform vec2 gShadowMapTextureNormalizers;  // one atlas texel

// Depth range the shadow pass draws with, and our comparison bias.
const float kKivShadowDepthNear = 0.0009;
const float kKivShadowBias = 0.0015;
const float kKivGoldenAngle = 2.39996323;

// 1 where the atlas depth at local map coordinate uv lies behind depth.
float kivShadowTest(vec2 uv, float depth, mat4 tile, vec4 bounds) {
    vec2 atlas = (tile * vec4(uv, 0.0, 1.0)).xy;
    atlas = clamp(atlas, bounds.xy, bounds.zw);
    return depth - kKivShadowBias <= texture2D(gShadowMap, atlas).r ? 1.0 : 0.0;
}

// How the shaded world point moves to the neighbouring pixels: the receiver's plane, which
// the soft filter's taps lie on and which biases the lookups, and its unit normal, on the
// side that is shaded. Set by kivLightSample, where every pixel of a quad runs the same
// code, so that the derivatives are defined.
vec3 kivReceiverDx = vec3(0.0);
vec3 kivReceiverDy = vec3(0.0);
vec3 kivReceiverNormal = vec3(0.0);
// The steepest the receiver's map depth may change per unit of map coordinate: a face seen
// by the light nearly edge-on rises this much at most. The plane is exact for a flat face at
// any angle; the bound only keeps a curved receiver's plane from swinging the far taps of
// the soft filter across the whole depth range.
const float kKivMaxReceiverSlope = 256.0;
// The plane only answers for the receiver's own face. Near its edges and in the creases of a
// curved mesh the texel that answers holds a neighbouring face, which may rise towards the
// light above the receiver's plane and shadow it in dashes along the edges. The lookup point
// leaves the surface along its normal by this many texels of the map, times the sine of the
// angle between the normal and the light: then a flat face lies in front of every texel
// that answers for it however steeply the light meets it, the faces beside it within a texel
// do not reach it, and the offset stays below a texel, so that a shadow still starts where
// its caster touches the receiver.
const float kKivNormalOffsetTexels = 1.0;

// The local map position (u, v, depth in 0..1) of world point P, or none behind the light.
bool kivMapPosition(mat4 worldToClip, vec3 P, out vec3 m) {
    vec4 c = worldToClip * vec4(P, 1.0);
    m = c.xyz / max(c.w, 1e-20) * 0.5 + 0.5;
    return c.w > 0.0;
}

// d(depth)/d(u, v) of the receiver's plane, from the map positions of the point and of its
// neighbours: solve [du dv] g = dz for the two screen directions.
vec2 kivReceiverDepthSlope(mat4 worldToClip, vec3 P, vec3 m) {
    vec3 mx, my;
    if (!kivMapPosition(worldToClip, P + kivReceiverDx, mx) ||
        !kivMapPosition(worldToClip, P + kivReceiverDy, my))
        return vec2(0.0);
    mx -= m;
    my -= m;
    float det = mx.x * my.y - mx.y * my.x;
    if (abs(det) < 1e-12) return vec2(0.0);
    vec2 g = vec2(my.y * mx.z - mx.y * my.z, mx.x * my.z - my.x * mx.z) / det;
    return clamp(g, vec2(-kKivMaxReceiverSlope), vec2(kKivMaxReceiverSlope));
}

// The world length of one texel of the map at clip position c (c.w > 0): the larger of the
// two axes, from the map's inverse.
float kivTexelWorldSize(vec4 c, mat4 clipToWorld, vec2 texel) {
    vec4 p = clipToWorld * c;
    vec4 pu = clipToWorld * (c + vec4(2.0 * texel.x * c.w, 0.0, 0.0, 0.0));
    vec4 pv = clipToWorld * (c + vec4(0.0, 2.0 * texel.y * c.w, 0.0, 0.0));
    if (abs(p.w) < 1e-20 || abs(pu.w) < 1e-20 || abs(pv.w) < 1e-20) return 0.0;
    vec3 o = p.xyz / p.w;
    return max(length(pu.xyz / pu.w - o), length(pv.xyz / pv.w - o));
}

// Where the receiver at P looks its shadow up, for the unit world direction L towards the
// light and a texel of world length h.
vec3 kivShadowLookupPoint(vec3 P, vec3 L, float h) {
    float c = clamp(dot(kivReceiverNormal, L), -1.0, 1.0);
    return P + kivReceiverNormal * (kKivNormalOffsetTexels * h * sqrt(1.0 - c * c));
}

// Visibility of world point P from one shadow map: 1 lit, 0 in shadow. L is the unit world
// direction towards the light, radius the filter radius in the light's 0..1 map.
float kivShadowVisibility(vec3 P, vec3 L, mat4 worldToClip, mat4 clipToWorld, mat4 tile,
                          vec4 bounds, float radius) {
    vec4 c = worldToClip * vec4(P, 1.0);
    if (c.w <= 0.0 || any(greaterThan(abs(c.xyz), vec3(c.w)))) return 1.0;
    // The local map spans the tile's share of the atlas: a texel there is this long.
    vec2 tileScale = max(vec2(length(tile[0].xy), length(tile[1].xy)), vec2(1e-6));
    vec2 texel = gShadowMapTextureNormalizers / tileScale;
    vec3 Q = kivShadowLookupPoint(P, L, kivTexelWorldSize(c, clipToWorld, texel));
    c = worldToClip * vec4(Q, 1.0);
    if (c.w <= 0.0) return 1.0;
    vec3 m = c.xyz / c.w * 0.5 + 0.5;
    float depth = kKivShadowDepthNear + (1.0 - kKivShadowDepthNear) * m.z;
    vec2 slope = (1.0 - kKivShadowDepthNear) * kivReceiverDepthSlope(worldToClip, Q, m);
#if ENABLE_GL_SOFT_SHADOWS
    float r = max(radius, texel.x);
    float n = max(1.0, min(float(SOFT_SHADOW_LOOKUP_BUDGET_PER_BUFFER), gShadowLookupBudget));
    // Each tap compares with the receiver's own depth at that tap, not the centre's: a
    // receiver tilted towards the light would otherwise shadow itself across the filter.
    // The texel that answers a tap holds the plane's depth at its own centre, up to half a
    // texel away: lower the comparison by the most the plane rises there, as a single
    // lookup does.
    float quantisation = 0.5 * dot(abs(slope), texel);
    float lit = 0.0;
    for (int j = 0; j < SOFT_SHADOW_LOOKUP_BUDGET_PER_BUFFER; ++j) {
        float fj = float(j);
        if (fj >= n) break;
        float rho = r * sqrt(fj / max(n - 1.0, 1.0));  // the first lookup at the centre
        float theta = fj * kKivGoldenAngle;
        vec2 offset = rho * vec2(cos(theta), sin(theta));
        lit += kivShadowTest(m.xy + offset, depth - quantisation + dot(slope, offset), tile,
                             bounds);
    }
    return lit / n;
#else
    // The texel that answers holds the receiver's depth at its centre, up to half a texel
    // away along the plane: lower the comparison by the most the plane rises there, or a
    // tilted receiver shadows itself in stripes of its own quantisation.
    return kivShadowTest(m.xy, depth - 0.5 * dot(abs(slope), texel), tile, bounds);
#endif
}

// Shadow strength w of shadowFactor: 1 - w (1 - visibility).
float kivShadowStrength(float visibility, float strength) {
    return 1.0 - strength * (1.0 - visibility);
}
#endif

// Distance window: 1 up to start, 0 from end on, a smooth fall between.
float kivDistanceAttenuation(vec4 attenuation, float distance) {
#ifdef ENABLE_ATTENUATION
    if (attenuation.x <= 0.0) return 1.0;
    if (distance <= attenuation.y) return 1.0;
    if (distance >= attenuation.z) return 0.0;
    float s = (distance - attenuation.y) / (attenuation.z - attenuation.y);
    return 1.0 - (3.0 - 2.0 * s) * s * s;
#else
    return 1.0;
#endif
}

// The spot's edge for x, the cosine between its axis and the shaded point.
float kivSpotCone(vec4 cone, float power, float x) {
    if (x < cone.x) return 0.0;
#ifdef ENABLE_ANGULAR_FALOFF
    if (power > 0.0) {
        float theta = acos(clamp(x, -1.0, 1.0));
        float halfAngle = max(cone.w, 1e-6);
        float t = pow(theta / halfAngle, power) * halfAngle;
        return max(cos(t + t), 0.0);
    }
    if (x >= cone.y) return 1.0;
    float s = (x - cone.x) / (cone.y - cone.x);
    return (3.0 - 2.0 * s) * s * s;
#else
    return 1.0;
#endif
}

struct KivLightSample {
    vec3 L;           // unit eye-space direction towards the light
    vec3 diffuse;
    vec3 specular;
    float falloff;    // distance window x cone
    float visibility; // shadow: 1 lit
};

#if KIV_INFINITE_LIGHTS > 0
KivLightSample kivInfiniteLightSample(int i, vec3 Pe, vec3 Pw) {
    KivLightSample s;
    s.L = kivSafeNormalize((modelViewCamera * vec4(infiniteLights[i].position.xyz, 0.0)).xyz,
                           vec3(0.0, 0.0, 1.0));
    s.diffuse = infiniteLights[i].diffuse.rgb;
    s.specular = infiniteLights[i].specular.rgb;
    s.falloff = 1.0;
    s.visibility = 1.0;
#ifdef KIV_SHADOWS
    vec4 factor = infiniteLights[i].shadowFactor;
    s.visibility = kivShadowStrength(
        kivShadowVisibility(Pw, kivSafeNormalize(infiniteLights[i].position.xyz, vec3(0.0, 1.0, 0.0)),
                            infiniteLights[i].worldToShadowMapMatrix,
                            infiniteLights[i].shadowMapToWorldMatrix,
                            infiniteLights[i].localShadowBufferToGlobalShadowBufferUVTransformationMatrix,
                            infiniteLights[i].uvLocalShadowBoundaries, factor.z),
        factor.w);
#endif
    return s;
}
#endif

#if KIV_SPOT_LIGHTS > 0
KivLightSample kivSpotLightSample(int i, vec3 Pe, vec3 Pw) {
    KivLightSample s;
    vec3 position = (modelViewCamera * vec4(spotLights[i].position.xyz, 1.0)).xyz;
    vec3 target = (modelViewCamera * vec4(spotLights[i].direction.xyz, 1.0)).xyz;
    vec3 toLight = position - Pe;
    float distance = length(toLight);
    s.L = distance > 0.0 ? toLight / distance : vec3(0.0, 0.0, 1.0);
    vec3 axis = kivSafeNormalize(target - position, vec3(0.0, 0.0, -1.0));
    s.diffuse = spotLights[i].diffuse.rgb;
    s.specular = spotLights[i].specular.rgb;
    s.falloff = kivDistanceAttenuation(spotLights[i].attenuation, distance) *
                kivSpotCone(spotLights[i].angle_cos, spotLights[i].attenuation.w, dot(-s.L, axis));
    s.visibility = 1.0;
#ifdef KIV_SHADOWS
    vec4 factor = spotLights[i].shadowFactor;
    s.visibility = kivShadowStrength(
        kivShadowVisibility(Pw, kivSafeNormalize(spotLights[i].position.xyz - Pw, vec3(0.0, 1.0, 0.0)),
                            spotLights[i].worldToShadowMapMatrix,
                            spotLights[i].shadowMapToWorldMatrix,
                            spotLights[i].localShadowBufferToGlobalShadowBufferUVTransformationMatrix,
                            spotLights[i].uvLocalShadowBoundaries, 0.01 * factor.y),
        factor.w);
#endif
    return s;
}
#endif

#if KIV_POINT_LIGHTS > 0
#ifdef KIV_SHADOWS
// A point light's six cube faces: the first whose clip volume holds the point decides.
float kivPointLightVisibility(int i, vec3 Pw) {
    float radius = 0.01 * pointLights[i].shadowFactor.y;
    for (int face = 0; face < 6; ++face) {
        vec4 c = pointLights[i].worldToShadowMapMatrix[face] * vec4(Pw, 1.0);
        if (c.w > 0.0 && all(lessThanEqual(abs(c.xyz), vec3(c.w))))
            return kivShadowVisibility(
                Pw, kivSafeNormalize(pointLights[i].position.xyz - Pw, vec3(0.0, 1.0, 0.0)),
                pointLights[i].worldToShadowMapMatrix[face],
                pointLights[i].shadowMapToWorldMatrix[face],
                pointLights[i].localShadowBufferToGlobalShadowBufferUVTransformationMatrix[face],
                pointLights[i].uvLocalShadowBoundaries[face], radius);
    }
    return 1.0;
}
#endif

KivLightSample kivPointLightSample(int i, vec3 Pe, vec3 Pw) {
    KivLightSample s;
    vec3 position = (modelViewCamera * vec4(pointLights[i].position.xyz, 1.0)).xyz;
    vec3 toLight = position - Pe;
    float distance = length(toLight);
    s.L = distance > 0.0 ? toLight / distance : vec3(0.0, 0.0, 1.0);
    s.diffuse = pointLights[i].diffuse.rgb;
    s.specular = pointLights[i].specular.rgb;
    s.falloff = kivDistanceAttenuation(pointLights[i].attenuation, distance);
    s.visibility = 1.0;
#ifdef KIV_SHADOWS
    s.visibility = kivShadowStrength(kivPointLightVisibility(i, Pw),
                                     pointLights[i].shadowFactor.w);
#endif
    return s;
}
#endif

// Light k of all lights: infinite lights first, then spot lights, then point lights. N is
// the eye-space shading normal: the receiver's face normal is taken on its side.
KivLightSample kivLightSample(int k, vec3 Pe, vec3 Pw, vec3 N) {
#ifdef KIV_SHADOWS
    kivReceiverDx = dFdx(Pw);
    kivReceiverDy = dFdy(Pw);
    vec3 shading = (iEyeToWorldMatrix * vec4(N, 0.0)).xyz;
    vec3 face = kivSafeNormalize(cross(kivReceiverDx, kivReceiverDy), vec3(0.0));
    kivReceiverNormal = dot(face, shading) < 0.0 ? -face : face;
#endif
#if KIV_INFINITE_LIGHTS > 0
    if (k < KIV_INFINITE_LIGHTS) return kivInfiniteLightSample(k, Pe, Pw);
#endif
    k -= KIV_INFINITE_LIGHTS;
#if KIV_SPOT_LIGHTS > 0
    if (k < KIV_SPOT_LIGHTS) return kivSpotLightSample(k, Pe, Pw);
#endif
    k -= KIV_SPOT_LIGHTS;
#if KIV_POINT_LIGHTS > 0
    return kivPointLightSample(k, Pe, Pw);
#else
    KivLightSample none;
    none.L = vec3(0.0, 0.0, 1.0);
    none.diffuse = vec3(0.0);
    none.specular = vec3(0.0);
    none.falloff = 0.0;
    none.visibility = 1.0;
    return none;
#endif
}
#else
const int kKivLightCount = 0;
#endif
