// The OpenGL-style, unshaded and face-ID shaders, rendered through the ray tracer where the
// lights and the film take part. Closed forms with this system's conventions: no 1/π in the
// diffuse term.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorBaseOpenGL.h"
#include "engine/quor/src/shaders/QuorCompleteOpenGLTextured.h"
#include "engine/quor/src/shaders/QuorCompleteOpenGLTexturedBumped.h"
#include "engine/quor/src/shaders/QuorMarvaneFaceIDShader.h"
#include "engine/quor/src/shaders/QuorMarvaneUnshadedColorShader.h"
#include "tests/engine/quor/shaders/QuorUberShaderKit.h"
#include "tests/engine/quor/textures/QuorTextureTestKit.h"

namespace {

using namespace Quor;
using quor_test::UberWorld;

constexpr double kDegree = std::numbers::pi / 180.0;

// A plane at z = −1 under an orthographic camera, lit by one directional light.
struct LitPlane {
    // The third constructor argument of the world picks the film; only the environment test turns
    // the progressive one off.
    explicit LitPlane(const Ref<Shader>& shader, bool facingDown = false, bool progressive = true)
        : world(4, 4, progressive) {
        // The window is tiny and the rays are parallel, so all pixels view the same spot at normal
        // incidence.
        world.scene->setCamera(quor_test::Orthographic(-0.01f, 0.01f, -0.01f, 0.01f, 0.0f));
        world.addSquare(10.0f, -1.0f, shader, facingDown);
    }
    // The direction points from the surface towards the light: 0 degrees is straight above the
    // plane, and the angle tilts it towards +x. The cosine of the angle is then the Lambert
    // factor.
    void directional(double degrees) {
        Ref<DirectionalLight> light(new DirectionalLight);
        light->setParam("Direction", static_cast<float>(std::sin(degrees * kDegree)), 0.0f,
                        static_cast<float>(std::cos(degrees * kDegree)), 0.0f);
        world.addLight(light);
    }
    // Renders on each call, so lights and environment must be in place before it. A test that
    // needs several channels of one picture keeps the returned value.
    float4 centre() {
        world.render();
        return world.pixel(1, 1);
    }
    UberWorld world;
};

// Specular and ambient are zeroed so that only the diffuse term is left. With kd = 0 the surface
// has no colour of its own, which the mirror test uses.
Ref<CompleteOpenGL> MatteOpenGL(float kd) {
    Ref<CompleteOpenGL> shader(new CompleteOpenGL);
    shader->setParam("Diffuse", kd, kd, kd, 1.0f);
    shader->setParam("Specular", 0.0f, 0.0f, 0.0f, 1.0f);
    shader->setParam("Ambient", 0.0f, 0.0f, 0.0f, 0.0f);
    return shader;
}

// The same closed form, 0.5 × cosine, is expected of four shaders: 0.5 head-on, 0.25 at 60 degrees
// and about 0.129 at 75. A stray 1/π or a wrong angle would fail in at least one of them.
TEST(QuorOpenGLShaders, DiffuseLitPlaneIsKdCosineLikeTheUberShader) {
    // A uniform texture of 0.5 gives the textured shaders the same diffuse colour as kd gives the
    // plain one, whatever the texture coordinates are.
    quor_test::TestImage grey(2, 2, quor_test::kTextureFormats[5]);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 4; ++k)
                grey.setChannel(x, y, k, k < 3 ? 0.5f : 1.0f);
    Ref<TextureCache> cache = quor_test::MakeCache(1ul << 20);
    Ref<Texture2D> texture = quor_test::MakeTexture(grey, cache);

    for (double degrees : {0.0, 60.0, 75.0}) {
        const float expected = static_cast<float>(0.5 * std::cos(degrees * kDegree));
        LitPlane opengl(MatteOpenGL(0.5f));
        opengl.directional(degrees);
        const float4 seen = opengl.centre();
        EXPECT_NEAR(seen[0], expected, 1e-4f) << degrees;
        EXPECT_NEAR(seen[3], 1.0f, 1e-6f);

        LitPlane uber(quor_test::PlainUber(0.5f));
        uber.directional(degrees);
        // Compared with the rendered OpenGL value rather than the formula, so the two shaders are
        // held to each other.
        EXPECT_NEAR(uber.centre()[0], seen[0], 1e-4f) << degrees;

        // The textured shaders take the diffuse colour from the texture.
        Ref<CompleteOpenGLTextured> textured(new CompleteOpenGLTextured);
        // The raw pointer is wrapped in a second Ref of the interface type; the outer Ref keeps
        // the texture alive through the whole loop.
        textured->setParam("DiffuseTexture", Ref<ITexture2D>(texture.get()));
        textured->setParam("Specular", 0.0f, 0.0f, 0.0f, 1.0f);
        textured->setParam("Ambient", 0.0f, 0.0f, 0.0f, 0.0f);
        LitPlane texturedPlane(textured);
        texturedPlane.directional(degrees);
        EXPECT_NEAR(texturedPlane.centre()[1], expected, 1e-4f) << degrees;

        // Only the diffuse texture is set, so the plane's own normal must be used and the plain
        // cosine still holds.
        Ref<CompleteOpenGLTexturedBumped> bumped(new CompleteOpenGLTexturedBumped);
        bumped->setParam("DiffuseTexture", Ref<ITexture2D>(texture.get()));
        bumped->setParam("Specular", 0.0f, 0.0f, 0.0f, 1.0f);
        LitPlane bumpedPlane(bumped);
        bumpedPlane.directional(degrees);
        EXPECT_NEAR(bumpedPlane.centre()[2], expected, 1e-4f) << degrees;
    }
}

// Flipping the normal gives 0.5 × cos 60° = 0.25 on the back. Without the flip the cosine is
// negative and the plain shader must end at zero, not below it.
TEST(QuorOpenGLShaders, OnlyTheTexturedShadersLightTheBackOfASurface) {
    // The plane faces away from the camera and the light; the textured shader flips it.
    Ref<CompleteOpenGLTextured> textured(new CompleteOpenGLTextured);
    textured->setParam("Diffuse", 0.5f, 0.5f, 0.5f, 1.0f);
    textured->setParam("Specular", 0.0f, 0.0f, 0.0f, 1.0f);
    textured->setParam("Ambient", 0.0f, 0.0f, 0.0f, 0.0f);
    LitPlane back(textured, true);
    back.directional(60.0);
    EXPECT_NEAR(back.centre()[0], 0.25f, 1e-4f);

    LitPlane plain(MatteOpenGL(0.5f), true);
    plain.directional(60.0);
    EXPECT_NEAR(plain.centre()[0], 0.0f, 1e-6f);
}

// The ray meets the plane head-on, is reflected straight up past the camera and finds only the
// environment. Each channel is reflectivity times environment, so red is 0.5 × 0.2 = 0.1.
TEST(QuorOpenGLShaders, PrimaryRaysReflectTheGlobalEnvironment) {
    Ref<CompleteOpenGL> mirror = MatteOpenGL(0.0f);
    mirror->setParam("Reflections", true);
    mirror->setParam("Reflectivity", 0.5f, 1.0f, 1.0f, 1.0f);
    // The one-sample film keeps colour and coverage apart.
    LitPlane plane(mirror, false, false);
    plane.world.setEnvironment(float4(0.2f, 0.4f, 0.8f, 1.0f));
    const float4 seen = plane.centre();
    EXPECT_NEAR(seen[0], 0.1f, 1e-5f);
    EXPECT_NEAR(seen[1], 0.4f, 1e-5f);
    EXPECT_NEAR(seen[2], 0.8f, 1e-5f);
    EXPECT_NEAR(seen[3], 2.0f, 1e-5f);  // the reflected coverage adds to the surface's own
}

// Calls shade directly with hand-made contexts, to reach ray kinds and depths that a plain render
// of these scenes would not isolate. Reflections are switched on in each shader, so the black
// results show that the ray's kind and depth suppress them.
TEST(QuorOpenGLShaders, EmissionOnlyAndDeepRaysAndMissingLightsAreHandled) {
    Ref<CompleteOpenGL> mirror = MatteOpenGL(0.5f);
    mirror->setParam("Reflections", true);
    mirror->setParam("Diffuse Inter-reflection", true);
    Ref<CompleteOpenGLTextured> textured(new CompleteOpenGLTextured);
    textured->setParam("Reflections", true);
    Ref<CompleteOpenGLTexturedBumped> bumped(new CompleteOpenGLTexturedBumped);
    bumped->setParam("Reflections", true);
    const Shader* shaders[] = {mirror.get(), textured.get(), bumped.get()};

    RenderContext context;
    // The braces zero every member that is not set below; without them the unset fields could hold
    // garbage.
    SurfaceContext surface{};
    surface.mPosition = float4(0.0f, 0.0f, 0.0f, 1.0f);
    surface.mNormal = float4(0.0f, 0.0f, 1.0f, 0.0f);
    surface.mFaceNormal = surface.mNormal;
    surface.mpLightCollection = nullptr;  // counts as empty
    for (const Shader* shader : shaders) {
        RayQueryContext ray;
        ray.mvDirection = float4(0.0f, 0.0f, -1.0f, 0.0f);
        ray.mnKindBits = 4;  // emission only: black and opaque, nothing traced
        ColorPCA r = shader->shade(ray, surface, context);
        EXPECT_EQ(r.color[0], 0.0f);
        EXPECT_EQ(r.alpha[0], 1.0f);
        EXPECT_EQ(r.alpha[3], 0.0f);
        // The kind must be cleared first, or the early answer for emission-only rays would hide
        // the depth case.
        ray.mnKindBits = 0;
        ray.mnDepth = 1;  // no reflection below the primary ray, and no lights
        r = shader->shade(ray, surface, context);
        EXPECT_EQ(r.color[0], 0.0f);
        EXPECT_EQ(r.color[2], 0.0f);
        EXPECT_EQ(r.alpha[1], 1.0f);
        EXPECT_FALSE(r.dispersed);
    }
    EXPECT_EQ(mirror->getRequiredVertexAttributes(), 2u);
    // The textured shader asks for the plain shader's bit 2 and additionally for bit 64.
    EXPECT_EQ(textured->getRequiredVertexAttributes(), 66u);
}

// No normal, light or ray direction is filled in, since the result may depend on none of them. One
// shader serves all rows: the constant set in the second is still present in the third, where the
// vertex colour has to win over it.
TEST(QuorUnshadedColorShader, ShowsItsColourOrTheVertexColourWhateverTheLight) {
    RenderContext context;
    RayQueryContext ray;
    SurfaceContext surface{};
    surface.mColor = float4(0.9f, 0.8f, 0.7f, 0.6f);
    Ref<MarvaneUnshadedColorShader> shader(new MarvaneUnshadedColorShader);
    const struct {
        bool setColour, useVertex;
        float4 colour, alpha;
    } cases[] = {
        {false, false, float4(1.0f, 1.0f, 1.0f, 0.0f), float4(1.0f, 1.0f, 1.0f, 0.0f)},
        {true, false, float4(0.2f, 0.4f, 0.6f, 0.0f), float4(0.5f, 0.5f, 0.5f, 0.0f)},
        {true, true, float4(0.9f, 0.8f, 0.7f, 0.0f), float4(0.6f, 0.6f, 0.6f, 0.0f)},
    };
    for (const auto& c : cases) {
        if (c.setColour) shader->setParam("ConstantColor", 0.2f, 0.4f, 0.6f, 0.5f);
        shader->setParam("UseVertexColor", c.useVertex);
        const ColorPCA r = shader->shade(ray, surface, context);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(r.color[k], c.colour[k]);
            // The single opacity value is spread over the first three alpha channels, while the
            // fourth channel stays 0 in both colour and alpha.
            EXPECT_EQ(r.alpha[k], c.alpha[k]);
        }
    }
    EXPECT_EQ(shader->getRequiredVertexAttributes(), 94u);
}

// Face identifiers travel as float bit patterns; with bit 23 set (after the top byte is forced
// to 255) they read as NaN or infinity. The first channel must hold them exactly.
TEST(QuorFaceIDShader, FaceIdentifiersSurviveARenderBitForBit) {
    // Forcing the top byte discards whatever it held: 0xFF000001 passes unchanged, but 0x7F000000
    // becomes 0xFF000000, the same pattern as identifier 0. Only the lower 24 bits tell faces
    // apart.
    const uint32_t ids[][2] = {{0x00800000u, 0x00C0FFEEu},   // −infinity, NaN
                               {0x00FFFFFFu, 0x00123456u},   // NaN, finite
                               {0xFF000001u, 0x7F000000u}};  // top byte set already, or not
    for (const auto& pair : ids) {
        // The one-sample film is needed here, because averaging samples would not preserve these
        // patterns.
        UberWorld world(4, 4, false);
        world.scene->setCamera(quor_test::Orthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f));
        Ref<TriangleMesh> square = world.addSquare(1.0f, -1.0f, new MarvaneFaceIDShader);
        uint32_t faceIds[2] = {pair[0], pair[1]};
        square->setFaceStream(eFaceID, 1, UNSIGNED_INT, faceIds, 4);
        world.render();
        auto first = [&](int x, int y) {
            const float4 p = world.pixel(x, y);
            uint32_t bits;
            std::memcpy(&bits, &p[0], 4);
            return bits;
        };
        // Face 0 is the lower right triangle of the square, face 1 the upper left.
        EXPECT_EQ(first(3, 0), pair[0] | 0xFF000000u);
        EXPECT_EQ(first(0, 3), pair[1] | 0xFF000000u);
        // The identifier occupies the first channel alone; the second must stay zero.
        EXPECT_EQ(world.pixel(3, 0)[1], 0.0f);
    }
    // A mesh without identifiers reads identifier 0.
    UberWorld world(4, 4, false);
    world.scene->setCamera(quor_test::Orthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f));
    world.addSquare(1.0f, -1.0f, new MarvaneFaceIDShader);
    world.render();
    const float4 p = world.pixel(1, 1);
    uint32_t bits;
    std::memcpy(&bits, &p[0], 4);
    // Compared as bits again; because of the forced top byte even identifier 0 is not an all-zero
    // pixel.
    EXPECT_EQ(bits, 0xFF000000u);
}

}  // namespace
