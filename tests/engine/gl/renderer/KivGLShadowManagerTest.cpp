// The shadow manager's objects and bookkeeping: the atlas size of each quality, what a new
// quality or a failed creation does, the noise texture without the process's C generator,
// the buffer budget of one atlas (every face of a point light counted), lights past the
// sixty-fourth, expired entries, and the atlas drawn as grey by the display program.

#include "engine/gl/renderer/KivGLShadows.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/engine/gl/renderer/ShadowSceneKit.h"

namespace {

using shadowkit::Cached;
using shadowkit::MakeLight;

// Leaves the 2D binding at 0, so a caller that goes on to use a texture must bind it again.
GLint TextureWidth(uint32_t texture) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    return width;
}

KivLight Spot() {
    return MakeLight(KivLightKind::Spot, gml::Point(0, 5, 0), gml::Point(0, 0, 0));
}
KivLight PointLight() {
    return MakeLight(KivLightKind::Point, gml::Point(0, 5, 0), gml::Point(0, 0, 0));
}

// The tests on this fixture create real textures and framebuffers, so each calls DestroyGLObjects
// itself before its manager goes out of scope.
class ShadowManagerObjects : public GLDrawing {};

TEST_F(ShadowManagerObjects, AtlasSizeFollowsTheQualityAndAnUnknownQualityKeepsIt) {
    // Each case applies its qualities in order to one manager. From 1 to 5 the size doubles, 256
    // up to 4096. On a new manager 0 gives 1024 and 6 gives 4096, while 7 after 2 stays at 512 and
    // -1 after 4 stays at 2048.
    const struct {
        bool colour;
        std::vector<int> qualities;
        int size;
    } cases[] = {
        {true, {1}, 256},   {true, {2}, 512},    {false, {3}, 1024},
        {true, {4}, 2048},  {false, {5}, 4096},  {true, {0}, 1024},
        {false, {6}, 4096}, {true, {2, 7}, 512}, {false, {4, -1}, 2048},
    };
    for (const auto& c : cases) {
        KivGLShadowManager manager(c.colour);
        for (int q : c.qualities)
            manager.InitializeGLObjects(q);
        SCOPED_TRACE(testing::Message() << "last quality " << c.qualities.back());
        ASSERT_FALSE(manager.SupportBroken());
        EXPECT_EQ(manager.AtlasSize(), c.size);
        // The quality reported is the last one asked for, even where it left the size alone: after
        // {2, 7} it is 7 with an atlas of 512.
        EXPECT_EQ(manager.ShadowQuality(), c.qualities.back());
        EXPECT_EQ(TextureWidth(manager.AtlasTexture()), c.size);
        EXPECT_EQ(glIsFramebuffer(manager.ShadowFBO()), GL_TRUE);
        EXPECT_EQ(TextureWidth(manager.NoiseTexture()), kKivShadowNoiseSize);
        EXPECT_EQ(manager.ColorTexture() != kKivNoShadowTexture, c.colour);
        manager.DestroyGLObjects();
    }
    // GL keeps an error until it is read, so this one check covers the calls of all the cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowManagerObjects, NewQualityRemakesTheObjectsAndDestroyKeepsNothing) {
    KivGLShadowManager manager(true);
    manager.InitializeGLObjects(1);
    const uint32_t atlas = manager.AtlasTexture(), colour = manager.ColorTexture();
    manager.InitializeGLObjects(1);
    EXPECT_EQ(manager.AtlasTexture(), atlas) << "the same quality keeps the objects";
    // Set only so that the change of quality below can be seen to lift the suspension.
    manager.SetShadowsSuspended(true);
    manager.InitializeGLObjects(2);
    EXPECT_FALSE(manager.ShadowsSuspended());
    EXPECT_EQ(TextureWidth(manager.AtlasTexture()), 512);
    EXPECT_EQ(TextureWidth(manager.ColorTexture()), 512);
    // GL may hand a deleted name out again. An old name that is still a texture is therefore
    // accepted when it is the new atlas itself.
    EXPECT_TRUE(glIsTexture(atlas) != GL_TRUE || manager.AtlasTexture() == atlas);
    EXPECT_TRUE(glIsTexture(colour) != GL_TRUE || manager.ColorTexture() == colour);

    // The names are copied before the destroy because the manager forgets them there; GL can then
    // be asked whether the objects themselves are gone.
    const uint32_t names[] = {manager.AtlasTexture(), manager.ColorTexture(),
                              manager.NoiseTexture()};
    const uint32_t fbo = manager.ShadowFBO();
    manager.DestroyGLObjects();
    for (uint32_t name : names)
        EXPECT_NE(glIsTexture(name), GL_TRUE);
    EXPECT_NE(glIsFramebuffer(fbo), GL_TRUE);
    EXPECT_EQ(manager.AtlasTexture(), kKivNoShadowTexture);
    EXPECT_EQ(manager.ShadowQuality(), 2) << "the quality stays";
}

TEST_F(ShadowManagerObjects, NoiseLeavesTheProcessRandomGeneratorAlone) {
    // With the same seed, rand gives the same first value. Had creating the noise called rand or
    // srand, the value drawn after it would be expected to differ from this one.
    std::srand(1234);
    const int expected = std::rand();
    std::srand(1234);
    KivGLShadowManager manager(false);
    manager.InitializeGLObjects(1);
    EXPECT_EQ(std::rand(), expected);
    // The noise is grey, opaque and not constant.
    std::vector<uint8_t> texels(static_cast<std::size_t>(kKivShadowNoiseSize) *
                                kKivShadowNoiseSize * 4);
    glBindTexture(GL_TEXTURE_2D, manager.NoiseTexture());
    // Four bytes per texel keep every row a multiple of four, so the default pack alignment adds
    // no padding and the vector's size is exact.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    int distinct = 0;
    for (std::size_t t = 0; t < texels.size(); t += 4) {
        EXPECT_EQ(texels[t], texels[t + 1]);
        EXPECT_EQ(texels[t], texels[t + 2]);
        EXPECT_EQ(texels[t + 3], 255);
        // Counts the texels that differ from the first one, not the number of different values.
        distinct += texels[t] != texels[0];
        // Stops at the first bad texel, which would otherwise be followed by a failure for nearly
        // every other one.
        if (HasFailure()) break;
    }
    EXPECT_GT(distinct, 1000);
    manager.DestroyGLObjects();
}

TEST_F(ShadowManagerObjects, DisplayShowsTheAtlasDepthAsGrey) {
    KivGLShadowManager manager(true);
    manager.DoTestDisplayShadowMap(KivVRect{0, 0, kSize, kSize});  // nothing to show yet
    manager.InitializeGLObjects(1);
    // Depth 0.25 in the left half of the atlas, 1 in the right.
    RCONTEXT()->SetRenderTarget(static_cast<int32_t>(manager.ShadowFBO()));
    ASSERT_TRUE(manager.AttachShadowDepthTextureToCurrentFBO(0));
    glViewport(0, 0, manager.AtlasSize(), manager.AtlasSize());
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    // glClear ignores the viewport but obeys the scissor, so only the scissor keeps the second
    // clear to the left half: columns 0 to 127 of an atlas 256 wide.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, manager.AtlasSize() / 2, manager.AtlasSize());
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The clear depth is context state; left at 0.25 it would carry over into later depth clears.
    glClearDepth(1.0);
    RCONTEXT()->SetRenderTarget(0);
    glViewport(0, 0, kSize, kSize);

    // Culling and wireframe are switched on to be in the way: the display has to fill its area in
    // spite of them and then put both back.
    RCONTEXT()->EnableBackFaceCull();
    RCONTEXT()->SetTriangleRasterizationToWireframe();
    manager.DoTestDisplayShadowMap(KivVRect{0, 0, kSize, kSize});
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE) << "culling comes back";
    GLint fill[2] = {};
    // GL_POLYGON_MODE can return two values, front and back, hence the array of two.
    glGetIntegerv(GL_POLYGON_MODE, fill);
    EXPECT_EQ(fill[0], GL_LINE) << "the fill mode comes back";
    RCONTEXT()->DisableFaceCull();
    RCONTEXT()->SetTriangleRasterizationToFill();
    ExpectColor(kivtest::ReadPixelRGBA(10, 30), 0.25f, 0.25f, 0.25f, 1.0f);
    ExpectColor(kivtest::ReadPixelRGBA(50, 30), 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    manager.DestroyGLObjects();
}

// Needs no GL fixture: these tests build descriptors only and never call InitializeGLObjects.
class ShadowDescriptors : public ::testing::Test {
  protected:
    // Returns the number of buffers, or -1 when the build fails. The records and the list are kept
    // in members because they must outlive the call: the list does not keep its lights alive, and
    // tests look at both afterwards.
    int32_t Build(const std::vector<KivLight>& lights) {
        mRecords.clear();
        for (const KivLight& l : lights)
            mRecords.push_back(Cached(l));
        mList = shadowkit::ListOf(mRecords);
        mManager.AttachLightData(mList);
        return mManager.CacheLightDataIntoShadowBufferDescriptors();
    }
    // Point lights come first, then spots; a test that needs a cube at the end of the list appends
    // it itself.
    static std::vector<KivLight> Lights(int points, int spots) {
        std::vector<KivLight> lights(static_cast<std::size_t>(points), PointLight());
        lights.insert(lights.end(), static_cast<std::size_t>(spots), Spot());
        return lights;
    }

    KivGLShadowManager mManager{true};
    std::vector<boost::shared_ptr<KivCachedLightParameters>> mRecords;
    boost::shared_ptr<KivCachedLightList> mList;
};

TEST_F(ShadowDescriptors, OneAtlasHoldsAtMostSixtyTwoBuffers) {
    std::vector<KivLight> nineAndThreeAndOne = Lights(9, 3);  // 57 buffers, then a cube
    nineAndThreeAndOne.push_back(PointLight());
    // A point light takes six buffers and a spot one, so ten cubes and two spots make 60 + 2 = 62,
    // and eleven cubes 66. Going over fails the whole list with -1 instead of cutting it short.
    // The last case, 6 + 2 = 8, comes after failed builds on the same manager and shows that they
    // leave no count behind.
    const struct {
        const char* name;
        std::vector<KivLight> lights;
        int32_t count;
    } cases[] = {
        {"ten cubes and two spots", Lights(10, 2), 62},
        {"eleven cubes", Lights(11, 0), -1},
        {"ten cubes and three spots", Lights(10, 3), -1},
        {"a cube from buffer 57 on", nineAndThreeAndOne, -1},
        {"two spots and a cube", Lights(1, 2), 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Build(c.lights), c.count) << c.name;

    // Faces in order, descriptors pointing at the manager's copies in list order.
    std::vector<KivLight> mixed = {Spot(), PointLight(), Spot()};
    // 1 + 6 + 1 buffers. The assertion has to stop the test here, since the loop below reads eight
    // descriptors.
    ASSERT_EQ(Build(mixed), 8);
    const KivShadowBufferDescriptor* d = mManager.Descriptors();
    const int expectedFaces[] = {0, 0, 1, 2, 3, 4, 5, 0};
    const uint32_t expectedLights[] = {0, 1, 1, 1, 1, 1, 1, 2};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d[i].face, expectedFaces[i]) << i;
        EXPECT_EQ(d[i].lightIndex, expectedLights[i]) << i;
        EXPECT_EQ(d[i].light, &mManager.CachedLights()[expectedLights[i]]) << i;
    }
}

TEST_F(ShadowDescriptors, LightsWithoutAShadowGetNoBufferAndShadeUnshadowed) {
    // Each of these lights breaks one condition for a shadow: intensity, the on switch,
    // castsShadows or the kind. The plain spot checked afterwards passes, so the one changed field
    // is what decides for the first three.
    KivLight dark = Spot();
    dark.intensity = 0.0f;
    KivLight off = Spot();
    off.on = 0;
    KivLight noShadow = Spot();
    noShadow.castsShadows = 0;
    const KivLight image =
        MakeLight(KivLightKind::ImageBased, gml::Point(0, 1, 0), gml::Point(0, 0, 0));
    for (const KivLight& l : {dark, off, noShadow, image})
        EXPECT_FALSE(LightCastsGLShadow(l));
    EXPECT_TRUE(LightCastsGLShadow(Spot()));

    // Carries values as if left from an earlier shadow. The build must reset them in the caller's
    // record even though it makes no buffer for the light.
    auto stale = Cached(dark);
    stale->shadow.shadowTexture = 99;
    stale->shadow.worldToShadowMap[0] = gml::Matrix4f::Identity();
    mRecords = {stale};
    mList = shadowkit::ListOf(mRecords);
    mManager.AttachLightData(mList);
    EXPECT_EQ(mManager.CacheLightDataIntoShadowBufferDescriptors(), 0);
    EXPECT_EQ(stale->shadow.shadowTexture, kKivNoShadowTexture);
    // Compares bytes, so the default matrix must be restored exactly and not just within a
    // tolerance.
    EXPECT_EQ(std::memcmp(stale->shadow.worldToShadowMap[0].data(),
                          KivDefaultWorldToShadowMapMatrix().data(), sizeof(gml::Matrix4f)),
              0);
}

TEST_F(ShadowDescriptors, LightsPastTheSixtyFourthCastNoShadowAndOverrunNothing) {
    KivLight noShadow = Spot();
    noShadow.castsShadows = 0;
    // Seventy lights against room for 64 copies: index 3 has a copy, index 66 does not. Both cast,
    // yet only the first may get a buffer, so the count is 1.
    std::vector<KivLight> lights(70, noShadow);
    lights[3] = Spot();
    lights[66] = Spot();  // past the copies: no buffer
    mRecords.clear();
    for (const KivLight& l : lights)
        mRecords.push_back(Cached(l));
    mRecords[66]->shadow.shadowTexture = 77;
    mList = shadowkit::ListOf(mRecords);
    mManager.AttachLightData(mList);
    EXPECT_EQ(mManager.CacheLightDataIntoShadowBufferDescriptors(), 1);
    EXPECT_EQ(mManager.CachedLightCount(), kKivShadowMaxLights);
    // lightIndex is the place in the light list, not a count of casters; the lights before it that
    // cast nothing still take up places.
    EXPECT_EQ(mManager.Descriptors()[0].lightIndex, 3u);
    EXPECT_EQ(mRecords[66]->shadow.shadowTexture, kKivNoShadowTexture) << "reset all the same";
}

TEST_F(ShadowDescriptors, ExpiredEntryFailsTheBuildAndIsSkippedByTheStaleTest) {
    // The build succeeds first, so the -1 below can only come from the entry that expires in
    // between.
    ASSERT_EQ(Build({Spot(), Spot()}), 2);
    // Drops the owning pointer, which leaves an expired entry in a list that is itself still
    // alive.
    mRecords[1].reset();  // the list still names it
    EXPECT_EQ(mManager.CacheLightDataIntoShadowBufferDescriptors(), -1);
    KivGLShadowManager fresh(true);
    EXPECT_TRUE(fresh.ShadowBuffersDirty(mList, 1)) << "never drawn";
    // A missing list is answered before the question of whether anything was drawn: the same
    // manager, still undrawn, was dirty with a list and is not without one.
    EXPECT_FALSE(fresh.ShadowBuffersDirty(boost::weak_ptr<KivCachedLightList>(), 1))
        << "no list: nothing to draw";
}

}  // namespace
