/*
 * Runs the background cache against a fake texture host and checks which strips it asks for, when
 * it keeps or rebuilds its textures, and what it leaves behind after a failure or a release. The
 * fixture links a ground plane scene, an engine and the cache; a test sets the number of views
 * through the engine state and then asks for caching. The host records pixel requests in shared
 * static state, so a test that counts only its later requests has to forget the earlier ones
 * first. Log text, GL names and live object counts serve as the evidence.
 */
#include "engine/gl/cache/KivGLCachedBackground.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/cache/LeafCacheKit.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

using kivtest::CacheLogCapture;
using kivtest::GroundPlaneScene;
using kivtest::kBackgroundLayer;
using kivtest::LeafCacheEngine;
using kivtest::LeafTextureHost;

const std::string kCaching = "Caching background images...\n";
const std::string kFinished = "Caching background images finished OK\n";
const std::string kNothing = "No images to cache!\n";

constexpr int32_t kWidth = 12, kHeight = 4;

class CachedBackgroundTest : public GLTestContext {
  protected:
    // The base set-up comes first, and the display list is filled before the cache gets the
    // engine. The cache is given the address of mEngine, so later changes to the engine state
    // reach it without another SetEngine call.
    void SetUp() override {
        GLTestContext::SetUp();
        mGround.SetMap(KivTexturePurpose::SphereEnvironment, kBackgroundLayer, "backdrop");
        mEngine.displayList = mGround.List();
        mBackground.SetEngine(&mEngine);
    }
    // The count is passed on unchecked, so that zero, negative and oversized counts reach the code
    // under test.
    void Cache(int32_t views) {
        mEngine.state->backgroundImageCount = views;
        mBackground.CacheBackgroundImages();
    }
    // Every entry is dereferenced, so this relies on the sequence holding no null pointers. The
    // names must be taken before a release, because the sequence is empty afterwards.
    std::vector<GLuint> Names() const {
        std::vector<GLuint> names;
        for (const auto& texture : mBackground.GetBackgroundTextureSequence())
            names.push_back(texture->GetGLID());
        return names;
    }
    // An empty list gives true for either value of alive, so the result means something only when
    // names were collected from a filled sequence.
    static bool AllTextures(const std::vector<GLuint>& names, bool alive) {
        for (GLuint name : names)
            if ((glIsTexture(name) == GL_TRUE) != alive) return false;
        return true;
    }

    // Members are destroyed in reverse order, so mBackground goes first, while the engine it
    // points to and the scene still exist. Keep it last.
    GroundPlaneScene mGround;
    LeafCacheEngine mEngine;
    LeafTextureHost mHost{kWidth, kHeight};
    KivGLCachedBackground mBackground;
};

TEST_F(CachedBackgroundTest, EachViewIsItsStripOfTheOneHostTexture) {
    CacheLogCapture log;
    Cache(3);
    const auto sequence = mBackground.GetBackgroundTextureSequence();
    ASSERT_EQ(sequence.size(), 3u);
    EXPECT_FALSE(mBackground.NeedsRecache());
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{kCaching, kFinished}));
    const auto& requests = LeafTextureHost::PixelRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (int32_t view = 0; view < 3; ++view) {
        EXPECT_EQ(requests[view].layer, kBackgroundLayer);
        EXPECT_EQ(requests[view].name, "backdrop");
        // Multiplying before dividing makes each right edge equal the next left edge. With width
        // 12 and three views the strips are 0 to 4, 4 to 8 and 8 to 12.
        EXPECT_EQ(requests[view].tile.left, view * kWidth / 3);
        EXPECT_EQ(requests[view].tile.right, (view + 1) * kWidth / 3);
        EXPECT_EQ(requests[view].tile.bottom, kHeight);
        const auto& texture = sequence[view];
        EXPECT_TRUE(texture->HasGLTexture());
        EXPECT_EQ(texture->TexturePurpose(), KivGLCachedBackground::kPurpose);
        EXPECT_TRUE(texture->IsEnabled());
        EXPECT_EQ(texture->CachedWidth(), kWidth / 3);
    }
    // The sequence hands out the cached records themselves.
    EXPECT_EQ(mBackground.GetBackgroundTextureSequence(), sequence);
    ExpectNoGLError();
}

TEST_F(CachedBackgroundTest, CurrentSequenceIsKeptUntilReleasedOrRecounted) {
    Cache(2);
    const std::vector<GLuint> names = Names();
    // Clears the two requests of the first run, so the zero below speaks for the second call
    // alone.
    LeafTextureHost::ForgetRequests();
    Cache(2);
    EXPECT_EQ(LeafTextureHost::PixelRequests().size(), 0u);
    EXPECT_EQ(Names(), names);

    // Switched off beforehand so that the IsEnabled check after the release shows the release
    // turning it on again.
    mBackground.SetEnabled(false);
    mBackground.ReleaseGPUResources();
    EXPECT_TRUE(mBackground.GetBackgroundTextureSequence().empty());
    EXPECT_TRUE(mBackground.NeedsRecache());
    EXPECT_TRUE(mBackground.IsEnabled());
    EXPECT_TRUE(AllTextures(names, false));
    Cache(2);
    EXPECT_EQ(LeafTextureHost::PixelRequests().size(), 2u);

    const std::vector<GLuint> two = Names();
    // A different count makes the present sequence outdated without any release by the caller; the
    // two earlier textures must be gone afterwards.
    Cache(3);
    EXPECT_EQ(mBackground.GetBackgroundTextureSequence().size(), 3u);
    EXPECT_TRUE(AllTextures(two, false));
    ExpectNoGLError();
}

TEST_F(CachedBackgroundTest, CountsOutsideTheRangeCacheNothing) {
    struct Case {
        int32_t count;
        std::vector<std::string> log;
    };
    // Zero logs the start and then its own message, while 1025 and -1 log the start and nothing
    // more. None of them reaches the host.
    const Case cases[] = {{0, {kCaching, kNothing}}, {1025, {kCaching}}, {-1, {kCaching}}};
    for (const Case& c : cases) {
        CacheLogCapture log;
        Cache(c.count);
        EXPECT_TRUE(mBackground.GetBackgroundTextureSequence().empty()) << c.count;
        EXPECT_EQ(log.Messages(), c.log) << c.count;
        EXPECT_TRUE(mBackground.NeedsRecache());
    }
    EXPECT_TRUE(LeafTextureHost::PixelRequests().empty());
}

// Neither a missing background map nor a view the host refuses may leave empty entries
// behind for the release to walk over, or the views cached so far on the GPU.
TEST_F(CachedBackgroundTest, MissingKeyOrRefusedViewLeavesAnEmptySequenceAndNoTexture) {
    mGround.RemoveMap(KivTexturePurpose::SphereEnvironment);
    Cache(3);
    EXPECT_TRUE(mBackground.GetBackgroundTextureSequence().empty());
    EXPECT_TRUE(mBackground.NeedsRecache());
    // Releasing after a failed run must cope with the empty sequence.
    mBackground.ReleaseGPUResources();

    mGround.SetMap(KivTexturePurpose::SphereEnvironment, kBackgroundLayer, "backdrop");
    const int before = kivtest::LiveGLObjects();
    // Requests are counted from 0, so view 0 succeeds and view 1 is refused. The refused request
    // is recorded too, which gives the 2 expected below.
    LeafTextureHost::RefusePixelRequest(1);
    Cache(3);
    EXPECT_TRUE(mBackground.GetBackgroundTextureSequence().empty());
    EXPECT_TRUE(mBackground.NeedsRecache());
    EXPECT_EQ(LeafTextureHost::PixelRequests().size(), 2u);  // the run stopped at view 1
    EXPECT_EQ(kivtest::LiveGLObjects(), before);             // view 0's texture went too

    LeafTextureHost::ForgetRequests();
    Cache(3);  // starts over with every view
    EXPECT_EQ(mBackground.GetBackgroundTextureSequence().size(), 3u);
    EXPECT_EQ(LeafTextureHost::PixelRequests().size(), 3u);
    mBackground.ReleaseGPUResources();
    EXPECT_EQ(kivtest::LiveGLObjects(), before);
    ExpectNoGLError();
}

TEST_F(CachedBackgroundTest, CacheAndReleaseCyclesLeaveNoGLObjectOrAllocation) {
    CountingAllocatorHooks hooks;
    const int objects = kivtest::LiveGLObjects();
    // Each count starts from a released cache, so both totals must return to their starting values
    // after every pass and not just at the end.
    for (int views : {1, 3, 2}) {  // one view also builds the blurred-levels volume
        Cache(views);
        ASSERT_EQ(mBackground.GetBackgroundTextureSequence().size(), static_cast<size_t>(views));
        EXPECT_GT(kivtest::LiveGLObjects(), objects);
        mBackground.ReleaseGPUResources();
        EXPECT_EQ(kivtest::LiveGLObjects(), objects) << views;
        EXPECT_EQ(hooks.LiveBlocks(), 0u) << views;
    }
    ExpectNoGLError();
}

}  // namespace
