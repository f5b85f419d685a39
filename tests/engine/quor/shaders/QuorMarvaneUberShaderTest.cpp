// The uber shader's parameters and set-up, face-identifier output, the environment mapping of
// its reflections, and the nested-media list its refraction keeps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/quor/src/asset/QuorContextRegistry.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIOROrderedList.h"
#include "engine/quor/src/shaders/QuorEnvironmentLookup.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "tests/engine/quor/shaders/QuorUberShaderKit.h"

namespace {

using namespace Quor;

// Pins positions as well as names: 62 parameters fill indices 0 to 61, so one inserted in the
// middle shifts those behind it and fails here. An unknown name gives −1.
TEST(QuorMarvaneUberShader, RegistersItsParametersInOrder) {
    Ref<MarvaneUberShader> uber(new MarvaneUberShader);
    EXPECT_EQ(uber->getNumberOfParameters(), 62);
    EXPECT_EQ(uber->getParamIndex("Name"), 0);
    EXPECT_EQ(uber->getParamIndex("TrueReflections"), 1);
    EXPECT_EQ(uber->getParamIndex("NormalTexture"), 23);
    EXPECT_EQ(uber->getParamIndex("DiffuseTextureScale"), 36);
    EXPECT_EQ(uber->getParamIndex("NormalTextureOffset"), 55);
    EXPECT_EQ(uber->getParamIndex("UseVertexColorChannelForDiffuse"), 61);
    EXPECT_EQ(uber->getParamIndex("Use Constant Color"), -1);
    EXPECT_EQ(uber->getRequiredVertexAttributes(), 94u);
    float transform[16];
    ASSERT_TRUE(uber->getParam("EnvironmentTransform", transform));
    // The diagonal −1, −1, 1 negates x and y and keeps z, which is a half turn about the z axis.
    EXPECT_EQ(transform[0], -1.0f);
    EXPECT_EQ(transform[5], -1.0f);
    EXPECT_EQ(transform[10], 1.0f);
    EXPECT_EQ(transform[15], 1.0f);
    // Set from the start, not only after the first change.
    EXPECT_FLOAT_EQ(uber->getShininessCutoff(), std::pow(0.0001f, 1.0f / 25.0f));
}

// Each block sets a parameter and then reads a value derived from it, so the derived state must be
// refreshed by setParam itself, without a render in between.
TEST(QuorMarvaneUberShader, ParameterChangesRederiveTheState) {
    Ref<MarvaneUberShader> uber(new MarvaneUberShader);
    uber->setParam("Irradiance Max Bounces", 5);
    // Starts at a value the shader should not return, so a getParam that writes nothing is
    // noticed.
    int bounces = -1;
    uber->getParam("Irradiance Max Bounces", &bounces);
    // Five is clamped to one, while the zero set next is kept.
    EXPECT_EQ(bounces, 1);
    uber->setParam("Irradiance Max Bounces", 0);
    uber->getParam("Irradiance Max Bounces", &bounces);
    EXPECT_EQ(bounces, 0);
    uber->setParam("Shininess", 1.0f);
    // The cutoff is 0.0001 to the power 1 / shininess, the cosine at which the highlight has faded
    // to 0.0001. A shininess of 1 gives 0.0001 itself; 25 gives about 0.692.
    EXPECT_FLOAT_EQ(uber->getShininessCutoff(), 0.0001f);

    EXPECT_FALSE(uber->isLightSource());
    // Only the fourth component is set, which is not emitted colour: the shader must not become a
    // light, nor report a change.
    uber->setParam("Emissive", 0.0f, 0.0f, 0.0f, 5.0f);
    EXPECT_FALSE(uber->isLightSource());
    EXPECT_FALSE(uber->getIsLightSourceChanged());
    uber->setParam("Emissive", 0.0f, 0.3f, 0.0f, 1.0f);
    EXPECT_TRUE(uber->isLightSource());
    EXPECT_TRUE(uber->getIsLightSourceChanged());
    // Reading the flag also clears it, so the second read is false although the shader is still a
    // light. A caller has to act on the first answer.
    EXPECT_FALSE(uber->getIsLightSourceChanged());

    EXPECT_FALSE(uber->hasTransparency());
    // A negative component counts too, so the test is for any value other than zero, not for a
    // positive one.
    uber->setParam("Transparency", 0.0f, 0.0f, -0.5f, 0.0f);
    EXPECT_TRUE(uber->hasTransparency());
    EXPECT_EQ(uber->getActiveEnvironment(), nullptr);
}

TEST(QuorMarvaneUberShader, TheFactoryMakesItByName) {
    for (const RegisteredType& row : ContextRegisteredTypes()) {
        // The string_view compares characters; comparing two plain character pointers would
        // compare addresses.
        if (std::string_view(row.name) != "MarvaneUberShader") continue;
        // An ASSERT leaves the test at once, which keeps the next line from calling through a null
        // pointer.
        ASSERT_NE(row.type, nullptr);
        Ref<Asset> made(row.type->create());
        EXPECT_NE(dynamic_cast<MarvaneUberShader*>(made.get()), nullptr);
        return;
    }
    // Reached only when no row had the name, since the matching row returns from inside the loop.
    ADD_FAILURE() << "no row";
}

// Entry i is 2 × 2^(10 i / 4096), capped at 128. The cap is reached where 10 i / 4096 = 6, at i =
// 2457.6, so 2458 is the first capped entry.
TEST(QuorMarvaneUberShader, ExponentTableIsCappedAndItsIndexClamped) {
    const float* table = MarvaneUberShader::ExponentTable();
    EXPECT_FLOAT_EQ(table[0], 2.0f);
    EXPECT_FLOAT_EQ(table[1000], 2.0f * std::exp2(10.0f * 1000.0f / 4096.0f));
    EXPECT_FLOAT_EQ(table[2458], 128.0f);
    EXPECT_FLOAT_EQ(table[4095], 128.0f);
    // Host maps are floats: values outside [0, 1] stay inside the table.
    EXPECT_FLOAT_EQ(MarvaneUberShader::ExponentFromMapValue(7.5f), 128.0f);
    EXPECT_FLOAT_EQ(MarvaneUberShader::ExponentFromMapValue(-3.0f), 2.0f);
    // NaN fails every ordered comparison and has no defined conversion to an integer, so the clamp
    // must deal with it before an index is formed. It ends at the first entry.
    EXPECT_FLOAT_EQ(MarvaneUberShader::ExponentFromMapValue(std::nanf("")), 2.0f);
}

// Black over white leaves 1 − alpha, so the result shows directly which alpha was used. An alpha
// of 128 is read as 128 / 255, leaving about 0.498; the fourth channel keeps the base's 0.25.
TEST(QuorMarvaneUberShader, BlendOverRescalesByteAlphasOnly) {
    const float4 base(1.0f, 1.0f, 1.0f, 0.25f);
    const float4 byteHalf = MarvaneUberShader::BlendOver(base, float4(0.0f, 0.0f, 0.0f, 128.0f));
    EXPECT_NEAR(byteHalf[0], 1.0f - 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(byteHalf[3], 0.25f);
    const float4 edge = MarvaneUberShader::BlendOver(base, float4(0.0f, 0.0f, 0.0f, 1.1f));
    // An alpha slightly above 1 is taken as it stands, giving −0.1; it is neither clamped nor
    // divided by 255.
    EXPECT_NEAR(edge[0], 1.0f - 1.1f, 1e-6f);
}

// Face identifiers travel as float bit patterns, some of them NaN or infinite: the pixel's
// first channel must hold exactly the identifier with its top byte forced to 255.
TEST(QuorMarvaneUberShader, FaceIdentifiersSurviveARenderBitForBit) {
    const uint32_t ids[][2] = {{0x00800000u, 0x00C0FFEEu},   // −infinity, NaN
                               {0x00FFFFFFu, 0x00123456u}};  // NaN, finite
    for (const auto& pair : ids) {
        // The false selects the one-sample film. Averaging or weighting would alter the bit
        // patterns.
        quor_test::UberWorld world(4, 4, false);
        world.scene->setCamera(quor_test::Orthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f));
        Ref<MarvaneUberShader> uber = quor_test::PlainUber();
        uber->setParam("RenderFaceIDs", true);
        Ref<TriangleMesh> square = world.addSquare(1.0f, -1.0f, uber);
        uint32_t faceIds[2] = {pair[0], pair[1]};
        square->setFaceStream(eFaceID, 1, UNSIGNED_INT, faceIds, 4);
        world.render();
        auto first = [&](int x, int y) {
            const float4 p = world.pixel(x, y);
            uint32_t bits;
            // The bits are copied out because a float comparison is useless here: NaN is unequal
            // even to itself.
            std::memcpy(&bits, &p[0], 4);
            return bits;
        };
        // Face 0 is the lower right triangle of the square, face 1 the upper left.
        EXPECT_EQ(first(3, 0), pair[0] | 0xFF000000u);
        EXPECT_EQ(first(0, 3), pair[1] | 0xFF000000u);
    }
}

// The height of the direction sets v as its angle from +y over π: y = −0.5 is 120 degrees, hence
// 2/3. Around the y axis, +z gives u = 0.5 and +x gives 0.75. The last case must be normalised
// first; otherwise y = 0.5 would be read as 60 degrees and give 1/3.
TEST(QuorMarvaneUberShader, EnvironmentMappingFollowsLatitudeAndLongitude) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        float4 direction;
        float u, v;
    } cases[] = {
        {float4(0.0f, 1.0f, 0.0f, 0.0f), 1e-6f, 1e-6f},
        {float4(0.0f, -1.0f, 0.0f, 0.0f), 1e-6f, 0.999999f},
        {float4(1.0f, 0.0f, 0.0f, 0.0f), 0.75f, 0.5f},
        {float4(0.0f, -0.5f, 0.8660254f, 0.0f), 0.5f, 2.0f / 3.0f},
        {float4(0.0f, 0.5f, 0.0f, 0.0f), 1e-6f, 1e-6f},  // not of unit length
    };
    for (const auto& c : cases) {
        float4 uv;
        EXPECT_TRUE(EnvironmentCoordinates(identity, c.direction, uv));
        EXPECT_NEAR(uv[0], c.u, 2e-4f);
        EXPECT_NEAR(uv[1], c.v, 2e-4f);
    }
    // Filled with nines so that the zeros below prove the function writes its output even when it
    // refuses the direction.
    float4 uv(9.0f, 9.0f, 0.0f, 0.0f);
    EXPECT_FALSE(EnvironmentCoordinates(identity, float4(), uv));
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 0.0f);
    // The default transform turns the direction half way round z.
    Ref<MarvaneUberShader> uber(new MarvaneUberShader);
    EXPECT_TRUE(EnvironmentCoordinates(uber->getEnvironmentTransform(),
                                       float4(-1.0f, 0.0f, 0.0f, 0.0f), uv));
    // The half turn takes −x to +x, so the result is the 0.75 that +x gives under the identity.
    EXPECT_NEAR(uv[0], 0.75f, 2e-4f);
}

// Stands in for a geometry by its address alone. The list may compare these pointers but must not
// look behind them, as there is no IGeometry there.
struct FakeMedium {
    char bytes[8];
};

// The list belongs to two ideas at once: pop removes the entry of the current object, wherever it
// sits, while topIOR reads the last entry. The global entry at the bottom is never removed, so the
// size does not fall below 1.
TEST(QuorIOROrderedList, NestedMediaEnterAndLeaveInAnyOrder) {
    IOROrderedList list;
    EXPECT_FLOAT_EQ(list.topIOR(), 1.000293f);
    list.reset(1.0f);
    EXPECT_FLOAT_EQ(list.topIOR(), 1.0f);

    list.push(1.5f);  // no current object: reported, nothing appended
    EXPECT_EQ(list.size(), 1);
    EXPECT_FLOAT_EQ(list.pop(), 1.0f);

    FakeMedium a{}, b{};
    const auto* A = reinterpret_cast<const IGeometry*>(&a);
    const auto* B = reinterpret_cast<const IGeometry*>(&b);
    list.SetCurrentObject(A);
    list.push(1.5f);
    list.SetCurrentObject(B);
    list.push(1.33f);
    EXPECT_FLOAT_EQ(list.topIOR(), 1.33f);
    list.SetCurrentObject(nullptr);  // reported; B stays current
    EXPECT_EQ(list.getCurrentObject(), B);

    // The snapshot holds the current object along with the entries, so after restore B is current
    // again although A was chosen in between.
    IOROrderedList::Snapshot saved;
    list.save(saved);
    // Leaving A while B is still inside it: A goes from the middle, B stays on top.
    list.SetCurrentObject(A);
    // Returns the index of the entry removed, 1.5, not that of the top, which stays 1.33.
    EXPECT_FLOAT_EQ(list.pop(), 1.5f);
    EXPECT_EQ(list.size(), 2);
    EXPECT_FLOAT_EQ(list.topIOR(), 1.33f);
    EXPECT_FLOAT_EQ(list.pop(), 1.0f);  // A is no longer listed
    EXPECT_EQ(list.size(), 2);

    ASSERT_TRUE(list.restore(saved));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.getCurrentObject(), B);
    EXPECT_FLOAT_EQ(list.pop(), 1.33f);
    list.SetCurrentObject(A);
    EXPECT_FLOAT_EQ(list.pop(), 1.5f);
    EXPECT_FLOAT_EQ(list.pop(), 1.0f);  // only the global entry is left
    EXPECT_EQ(list.size(), 1);
}

// Twenty media and the global entry make 21. The global entry takes index 0, so medium i is found
// at i + 1; the last, 1.19, sits at index 20.
TEST(QuorIOROrderedList, SnapshotsHoldDeepNestingToo) {
    IOROrderedList list;
    FakeMedium media[20]{};
    for (int i = 0; i < 20; ++i) {
        list.SetCurrentObject(reinterpret_cast<const IGeometry*>(&media[i]));
        list.push(1.0f + 0.01f * static_cast<float>(i));
    }
    IOROrderedList::Snapshot saved;
    list.save(saved);
    list.reset(1.0f);
    ASSERT_TRUE(list.restore(saved));
    ASSERT_EQ(list.size(), 21);
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(list[i + 1].ior, 1.0f + 0.01f * static_cast<float>(i));
}

}  // namespace
