/*
 * Follows an image-based light from being set, through caching, to release, and checks which
 * changes cause the environment map to be read again. The fixture supplies a ground plane map and
 * a fake host whose request count shows whether a load took place. Setting a light only stores a
 * copy; its effect on the texture record appears after the next caching call. Lighting by
 * spherical harmonics and the GL image are checked separately, since the first can be valid
 * without the second.
 */
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/engine/gl/cache/LeafCacheKit.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

using kivtest::GroundPlaneScene;
using kivtest::kIBLLayer;
using kivtest::LeafCacheEngine;
using kivtest::LeafTextureHost;

// Fields not assigned here keep the defaults of KivLight. snprintf bounds the copy to the array
// and terminates it.
KivLight SkyLight(float grey, float intensity) {
    KivLight light;
    light.kind = KivLightKind::ImageBased;
    light.color[0] = light.color[1] = light.color[2] = grey;
    light.intensity = intensity;
    std::snprintf(light.uniqueID, sizeof light.uniqueID, "%s", "sky");
    return light;
}

// Covers the 16 elements of all three colour channels. A NaN element compares unequal to zero and
// so also gives false.
bool AllMatricesZero(const TulGLCachedTexture& texture) {
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 16; ++i)
            if (texture.SphericalHarmonicMatrix(channel)[i] != 0.0f) return false;
    return true;
}

class CachedImageBasedLightTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        mGround.SetMap(KivTexturePurpose::IBL, kIBLLayer, "sky");
        mEngine.displayList = mGround.List();
        mIBL.SetEngine(&mEngine);
    }
    // The returned pointer shares ownership, so a test that keeps it also keeps the record alive
    // through a later release. Callers dereference it without a check, relying on the cache
    // holding a record even when nothing has been loaded.
    boost::shared_ptr<TulGLCachedTexture> Texture() const {
        return mIBL.GetCachedIBLTexture().lock();
    }
    static size_t PixelRequests() { return LeafTextureHost::PixelRequests().size(); }

    // mIBL is declared last and therefore destroyed first, before the engine whose address it was
    // given.
    GroundPlaneScene mGround;
    LeafCacheEngine mEngine;
    LeafTextureHost mHost{16, 8};
    KivGLCachedImageBasedLight mIBL;
};

TEST_F(CachedImageBasedLightTest, WithoutEngineOrLightNothingHappens) {
    KivGLCachedImageBasedLight detached;
    const KivLight sky = SkyLight(0.5f, 2.0f);
    detached.SetImageBasedLightPtr(&sky);
    EXPECT_FALSE(detached.CacheImageBasedLight());
    const auto texture = detached.GetCachedIBLTexture().lock();
    EXPECT_FALSE(texture->HasGLTexture());
    // The light's 2.0 did not reach the record: without an engine the call returns before changing
    // it, and 1.0, -1 and the empty key are its untouched values.
    EXPECT_EQ(texture->LightIntensity(), 1.0f);
    EXPECT_EQ(texture->TexturePurpose(), -1);
    EXPECT_TRUE(texture->TextureKey().IsEmpty());
    EXPECT_EQ(LeafTextureHost::SizeRequests(), 0);
    EXPECT_FALSE(mIBL.CacheImageBasedLight());  // engine, but no light
}

TEST_F(CachedImageBasedLightTest, LoadsTheGroundPlaneMapAndFollowsIntensityWithoutReloading) {
    KivLight sky = SkyLight(0.5f, 2.0f);
    // Linking the light to itself gives the copy a non-null link to drop. A copied link would lead
    // back into the caller's own light.
    sky.list.next = &sky.list;
    mIBL.SetImageBasedLightPtr(&sky);
    ASSERT_NE(mIBL.GetImageBasedLight(), nullptr);
    EXPECT_NE(mIBL.GetImageBasedLight(), &sky);  // a copy
    EXPECT_EQ(mIBL.GetImageBasedLight()->list.next, nullptr);
    ASSERT_TRUE(mIBL.CacheImageBasedLight());
    const auto texture = Texture();
    EXPECT_TRUE(texture->HasGLTexture());
    EXPECT_EQ(texture->TexturePurpose(), KivGLCachedImageBasedLight::kPurpose);
    EXPECT_FLOAT_EQ(texture->LightIntensity(), 2.0f);
    // Colour and intensity are stored apart: the colour stays 0.5 and is not multiplied by the
    // intensity of 2.
    EXPECT_EQ(texture->LightColour(), (KivColor{0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(texture->SphericalHarmonicsValid());
    EXPECT_TRUE(mIBL.MatchesMarvaneKey(GroundPlaneScene::Key(kIBLLayer, "sky")));
    EXPECT_FALSE(mIBL.MatchesMarvaneKey(GroundPlaneScene::Key(kIBLLayer + 1, "sky")));
    // Must be an ASSERT, because calling front() on an empty list below would be undefined.
    ASSERT_GT(PixelRequests(), 0u);
    EXPECT_EQ(LeafTextureHost::PixelRequests().front().layer, kIBLLayer);
    const GLuint name = texture->GetGLID();

    // Intensity alone must neither read pixels nor replace the GL texture, so the request count
    // and the name are compared with those of the first load.
    const size_t requests = PixelRequests();
    sky.intensity = 5.0f;
    mIBL.SetImageBasedLightPtr(&sky);
    EXPECT_TRUE(mIBL.CacheImageBasedLight());
    EXPECT_EQ(PixelRequests(), requests);
    EXPECT_EQ(texture->GetGLID(), name);
    EXPECT_FLOAT_EQ(texture->LightIntensity(), 5.0f);

    // Colour, unlike intensity, does force a reload. The pointer taken before it sees the new
    // colour, so the record is updated in place and not replaced.
    sky.color[1] = 0.75f;
    mIBL.SetImageBasedLightPtr(&sky);
    EXPECT_TRUE(mIBL.CacheImageBasedLight());
    EXPECT_GT(PixelRequests(), requests);
    EXPECT_EQ(texture->LightColour(), (KivColor{0.5f, 0.75f, 0.5f}));
    EXPECT_TRUE(texture->HasGLTexture());
    ExpectNoGLError();
}

TEST_F(CachedImageBasedLightTest, SwitchedOffLightIsDarkAndReloadsOnlyWithTheEnvironmentFlag) {
    KivLight sky = SkyLight(0.5f, 2.0f);
    mIBL.SetImageBasedLightPtr(&sky);
    ASSERT_TRUE(mIBL.CacheImageBasedLight());
    sky.on = 0;
    mIBL.SetImageBasedLightPtr(&sky);
    size_t requests = PixelRequests();
    // The return value is left unchecked here; the test looks at the dark record and the extra
    // requests instead.
    mIBL.CacheImageBasedLight();
    EXPECT_EQ(Texture()->LightIntensity(), 0.0f);
    EXPECT_EQ(Texture()->LightColour(), KivColor{});
    EXPECT_GT(PixelRequests(), requests);  // the environment flag is set: reloaded

    mIBL.EnableIBLTexture(false);
    // Counted afresh because the previous call added requests. With the environment flag off, the
    // same switched-off light returns false and reads nothing.
    requests = PixelRequests();
    EXPECT_FALSE(mIBL.CacheImageBasedLight());
    EXPECT_EQ(PixelRequests(), requests);
    EXPECT_EQ(Texture()->LightIntensity(), 0.0f);
    ExpectNoGLError();
}

TEST_F(CachedImageBasedLightTest, ReleaseDropsLightAndTextureAndZeroingKeepsTheTexture) {
    const KivLight sky = SkyLight(0.25f, 1.0f);
    mIBL.SetImageBasedLightPtr(&sky);
    ASSERT_TRUE(mIBL.CacheImageBasedLight());
    // Holding this reference keeps the old record's address in use, so the later inequality proves
    // that the release made a new record.
    const auto texture = Texture();
    const GLuint name = texture->GetGLID();

    // Zeroing darkens the lighting only: intensity and matrices become 0, while the GL texture and
    // its key stay, so the map still counts as cached.
    mIBL.ZeroIBLOut();
    EXPECT_EQ(texture->GetGLID(), name);
    EXPECT_TRUE(mIBL.MatchesMarvaneKey(GroundPlaneScene::Key(kIBLLayer, "sky")));
    EXPECT_EQ(texture->LightIntensity(), 0.0f);
    EXPECT_TRUE(AllMatricesZero(*texture));

    mIBL.EnableTextures(false);
    const boost::weak_ptr<TulGLCachedTexture> old = texture;
    mIBL.ReleaseGPUResources();
    EXPECT_EQ(mIBL.GetImageBasedLight(), nullptr);
    EXPECT_TRUE(mIBL.TexturesDisabled());  // unchanged by the release
    // The GL texture is gone although this test still owns its record, so the release deletes it
    // explicitly and does not wait for the last reference.
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    EXPECT_FALSE(Texture()->HasGLTexture());
    EXPECT_NE(Texture(), texture);
    EXPECT_FALSE(mIBL.HoldsResources());
    ExpectNoGLError();
}

// Materials reflect the image-based light's image only when it is cached: without a map or
// after a failed load they must not (the shader would read another texture's unit).
TEST_F(CachedImageBasedLightTest, MissingMapOrFailedLoadLeavesLightingFromTheColourAlone) {
    EXPECT_FALSE(mIBL.TextureCachedSuccessfully()) << "nothing is cached at first";
    mGround.RemoveMap(KivTexturePurpose::IBL);
    const KivLight sky = SkyLight(0.5f, 1.0f);
    mIBL.SetImageBasedLightPtr(&sky);
    EXPECT_FALSE(mIBL.CacheImageBasedLight());
    EXPECT_FALSE(mIBL.TextureCachedSuccessfully());
    EXPECT_TRUE(mIBL.TexturesDisabled());
    EXPECT_FALSE(Texture()->HasGLTexture());
    // With no map the call returns false, yet usable lighting is still computed from the light's
    // colour, without a single pixel request.
    EXPECT_TRUE(Texture()->SphericalHarmonicsValid());
    EXPECT_GT(Texture()->SphericalHarmonicMatrix(0)[15], 0.0f);  // the grey light's constant term
    EXPECT_EQ(PixelRequests(), 0u);

    mGround.SetMap(KivTexturePurpose::IBL, kIBLLayer, "sky");
    // The missing map switched textures off, so they must be switched on again before a load can
    // be attempted.
    mIBL.EnableTextures(true);
    // No request has been made so far, so index 0 refuses the first one of the coming load.
    LeafTextureHost::RefusePixelRequest(0);
    EXPECT_FALSE(mIBL.CacheImageBasedLight());
    EXPECT_FALSE(Texture()->HasGLTexture());
    EXPECT_FALSE(mIBL.TextureCachedSuccessfully());
    EXPECT_TRUE(mIBL.CacheImageBasedLight());  // the next call tries again
    EXPECT_TRUE(Texture()->HasGLTexture());
    EXPECT_TRUE(mIBL.TextureCachedSuccessfully());
    mIBL.ReleaseGPUResources();
    EXPECT_FALSE(mIBL.TextureCachedSuccessfully());
    ExpectNoGLError();
}

TEST_F(CachedImageBasedLightTest, WithoutOpenGLOnlyTheSphericalHarmonicsAreComputed) {
    mEngine.noOpenGL = true;
    const KivLight sky = SkyLight(0.5f, 1.0f);
    mIBL.SetImageBasedLightPtr(&sky);
    // Success here means that lighting is available. Whoever wants to reflect the image has to ask
    // TextureCachedSuccessfully, which stays false in this mode.
    EXPECT_TRUE(mIBL.CacheImageBasedLight());
    EXPECT_FALSE(Texture()->HasGLTexture());
    EXPECT_FALSE(mIBL.TextureCachedSuccessfully()) << "lighting, but no image to reflect";
    EXPECT_TRUE(Texture()->SphericalHarmonicsValid());
    // The host's pixels are still read, because the harmonics are computed from the map even when
    // no GL texture is made.
    EXPECT_GT(PixelRequests(), 0u);
    ExpectNoGLError();
}

TEST_F(CachedImageBasedLightTest, CacheAndReleaseCyclesLeaveNoGLObjectOrAllocation) {
    CountingAllocatorHooks hooks;
    const int objects = kivtest::LiveGLObjects();
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The greys are 0.2, 0.4 and 0.6, so each cycle caches a different light.
        const KivLight sky = SkyLight(0.2f * static_cast<float>(cycle + 1), 1.0f);
        mIBL.SetImageBasedLightPtr(&sky);
        ASSERT_TRUE(mIBL.CacheImageBasedLight());
        // Confirms that the extra volume texture exists, so the object count after the release
        // covers it as well.
        EXPECT_NE(Texture()->GetDiscreteShininess3DGLID(), kInvalidGLName);  // blurred levels
        mIBL.ReleaseGPUResources();
        EXPECT_EQ(kivtest::LiveGLObjects(), objects) << cycle;
        EXPECT_EQ(hooks.LiveBlocks(), 0u) << cycle;
    }
    ExpectNoGLError();
}

}  // namespace
