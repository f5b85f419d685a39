/*
 * Drives the texture cache on a GL context, with a fake host that counts how often its pixels are
 * asked for. Records are made by key and purpose and reach the tests as weak handles, which are
 * locked for each look. Visibility and content changes are queued as update requests and take
 * effect when the queue is processed, while first uploads wait for the pass over the uncached
 * textures. The tests therefore keep the order of create or request, process, cache, and only then
 * check.
 */
#include "engine/rendercore/source/textures/TulGLTextureCache.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <utility>

#include "opengl_core/KivHardwareSupportFlags.h"
#include "tests/engine/rendercore/source/textures/FakeTextureHost.h"
#include "tests/engine/rendercore/source/textures/TextureReadback.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

using kivtest::FakeTextureHost;
using kivtest::KeyOf;

class GLTextureCacheTest : public GLTestContext {
  protected:
    // Runs before the fixture's destructor, so the records go while the GLTestContext base still
    // exists.
    void TearDown() override { mCache.ClearCache(); }
    TulGLTextureCache mCache;
};

TEST_F(GLTextureCacheTest, OneRecordPerKeyAndPurposeUploadedOnce) {
    FakeTextureHost host;
    const auto diffuse = mCache.CreateOrGetCachedTexture(KeyOf(host), KivTexturePurpose::Diffuse);
    const auto again = mCache.CreateOrGetCachedTexture(KeyOf(host), KivTexturePurpose::Diffuse);
    const auto bump = mCache.CreateOrGetCachedTexture(KeyOf(host), KivTexturePurpose::Bump);
    EXPECT_EQ(diffuse.lock(), again.lock());
    EXPECT_NE(diffuse.lock(), bump.lock());
    EXPECT_EQ(mCache.Textures().size(), 2u);

    mCache.CacheAllUncachedTextures();
    // The second pass must find nothing left to load; a repeated upload would raise the request
    // count above 2.
    mCache.CacheAllUncachedTextures();
    EXPECT_EQ(host.pixelRequests, 2);  // one upload per purpose
    EXPECT_TRUE(diffuse.lock()->HasGLTexture());
    EXPECT_TRUE(diffuse.lock()->IsEnabled());

    mCache.RecalculateVRAMUsage();
    // 512 in all, 256 for each of the two records.
    EXPECT_EQ(mCache.GetVRAMUsage(), 2u * 8u * 8u * 4u);
    KivHardwareSupportFlags minimal;
    minimal.fMinimalOpenGL = minimal.minimalOpenGLShading = true;
    mCache.SetHardwareSupportFlags(&minimal);
    mCache.RecalculateVRAMUsage();
    EXPECT_EQ(mCache.GetVRAMUsage(), 0u);
    EXPECT_EQ(TulGLTextureCache().GetVRAMUsage(), 0u);
}

TEST_F(GLTextureCacheTest, HiddenTexturesStayOffUntilShownAgainWithTheirRectangle) {
    FakeTextureHost host;
    host.width = 8;
    host.height = 8;
    const auto record = mCache.CreateOrGetCachedTexture(KeyOf(host), KivTexturePurpose::Diffuse);
    // Hiding is only queued here; the record changes when the queue is processed.
    mCache.RequestTextureUpdate(TulTextureUpdateRequest(KeyOf(host), false, KivVRect{}));
    // The result tells whether a request changed what is hidden: true for hiding and for showing
    // again, false for an empty queue or for new pixels of a texture already visible.
    EXPECT_TRUE(mCache.ProcessTextureUpdateRequests());
    EXPECT_FALSE(mCache.ProcessTextureUpdateRequests());  // empty queue
    mCache.CacheAllUncachedTextures();
    EXPECT_FALSE(record.lock()->IsEnabled());
    EXPECT_FALSE(record.lock()->HasGLTexture());

    mCache.RequestTextureUpdate(TulTextureUpdateRequest(KeyOf(host), true, KivVRect{}));
    EXPECT_TRUE(mCache.ProcessTextureUpdateRequests());
    mCache.CacheAllUncachedTextures();
    ASSERT_TRUE(record.lock()->HasGLTexture());
    EXPECT_TRUE(record.lock()->IsEnabled());

    // Keeps the old pixels, so that texels outside the rectangle can be checked as untouched.
    const FakeTextureHost before = host;
    host.generation = 2;
    const KivVRect changed{0, 0, 2, 3};  // the top two rows, three columns
    mCache.RequestTextureUpdate(TulTextureUpdateRequest(KeyOf(host), true, changed));
    // False, yet the rectangle has been uploaded: the readback below follows without another
    // caching pass.
    EXPECT_FALSE(mCache.ProcessTextureUpdateRequests());  // was not hidden
    const auto image = kivtest::ReadTexture(GL_TEXTURE_2D, record.lock()->GetGLID());
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // GL rows count from the bottom and host rows from the top, so host rows 0 and 1 land
            // at y = 7 and 6. Texel (2, 6) must hold the new host pixel (2, 1), and texel (2, 5)
            // the old pixel (2, 2).
            const bool inside = x < 3 && y >= 6;
            EXPECT_EQ(image.Texel(x, y), (inside ? host : before).Pixel(x, 7 - y))
                << x << ", " << y;
        }
    ExpectNoGLError();
}

TEST_F(GLTextureCacheTest, HiddenListKeepsOneEntryPerKeyInOrder) {
    FakeTextureHost host;
    EXPECT_TRUE(mCache.AddTextureToHiddenList(KeyOf(host, 1)));
    EXPECT_TRUE(mCache.AddTextureToHiddenList(KeyOf(host, 2)));
    EXPECT_TRUE(mCache.AddTextureToHiddenList(KeyOf(host, 3)));
    EXPECT_FALSE(mCache.AddTextureToHiddenList(KeyOf(host, 2)));
    EXPECT_EQ(mCache.HiddenKeys().size(), 3u);
    EXPECT_TRUE(mCache.RemoveTextureFromHiddenList(KeyOf(host, 2)));
    EXPECT_FALSE(mCache.RemoveTextureFromHiddenList(KeyOf(host, 2)));
    ASSERT_EQ(mCache.HiddenKeys().size(), 2u);
    // Removing key 2 moves key 3 from index 2 to index 1.
    EXPECT_TRUE(TulTextureKeysMatch(mCache.HiddenKeys()[1], KeyOf(host, 3)));
    // A texture made after its key was hidden starts hidden.
    const auto later = mCache.CreateOrGetCachedTexture(KeyOf(host, 3), KivTexturePurpose::Diffuse);
    mCache.CacheAllUncachedTextures();
    EXPECT_FALSE(later.lock()->IsEnabled());
    EXPECT_EQ(host.pixelRequests, 0);
}

TEST_F(GLTextureCacheTest, FailedLoadsStayListedDisabledAndAreRetried) {
    FakeTextureHost host;
    host.delivery = kivtest::Delivery::NoPixels;
    const auto record = mCache.CreateOrGetCachedTexture(KeyOf(host), KivTexturePurpose::Diffuse);
    mCache.CacheAllUncachedTextures();
    EXPECT_FALSE(record.lock()->IsEnabled());
    host.delivery = kivtest::Delivery::Normal;
    // The failed record still counts as uncached, so this pass asks the host again, which makes
    // the two requests expected below.
    mCache.CacheAllUncachedTextures();
    EXPECT_TRUE(record.lock()->IsEnabled());
    EXPECT_TRUE(record.lock()->HasGLTexture());
    EXPECT_EQ(host.pixelRequests, 2);
}

TEST_F(GLTextureCacheTest, ContributionMapListsLivingTexturesByPurpose) {
    FakeTextureHost host;
    TulPerMaterialCachedTexturesMappedByPurpose map;
    const auto bump = mCache.CreateOrGetCachedTexture(KeyOf(host, 1), KivTexturePurpose::Bump);
    const auto diffuse =
        mCache.CreateOrGetCachedTexture(KeyOf(host, 2), KivTexturePurpose::Diffuse);
    map.AssignCachedTextureToPurpose(bump, KivTexturePurpose::Bump);
    map.AssignCachedTextureToPurpose(diffuse, KivTexturePurpose::Diffuse);
    {
        // The only owner ends with this block. The map holds it weakly, so the Normal entry
        // expires and two contributions remain out of three assignments.
        const auto gone = boost::make_shared<TulGLCachedTexture>();
        map.AssignCachedTextureToPurpose(gone, KivTexturePurpose::Normal);
    }
    mCache.CacheAllUncachedTextures();
    diffuse.lock()->SetEnabled(false);
    const auto contributions = map.GetTextureContributionMap();
    ASSERT_EQ(contributions.size(), 2u);
    // Diffuse comes first although Bump was assigned first: the order follows the purpose. The
    // parentheses keep the macro from splitting the pair at its comma.
    EXPECT_EQ(contributions[0], (std::pair<int, bool>{KivTexturePurpose::Diffuse, false}));
    EXPECT_EQ(contributions[1], (std::pair<int, bool>{KivTexturePurpose::Bump, true}));
    EXPECT_TRUE(map.CachedTexture(KivTexturePurpose::Specular).expired());

    // The cache owns the records, so clearing it expires the handles in the map too.
    mCache.ClearCache();
    EXPECT_TRUE(map.CachedTexture(KivTexturePurpose::Bump).expired());
}

}  // namespace
