/*
 * Follows a PNG from a fake host callback through the resource manager into a GL texture, a
 * textured quad and a cache entry keyed by name and device scale. The host computes texel colours
 * from their position, so the readback can be checked against the same formula, and it records its
 * calls to tell cache hits from new requests. Other tests feed it faulty answers and compare GL
 * objects, allocator blocks and booked video memory before and after. The adapter and the cache
 * entry are also tested on their own. The host's images and calls are static state, which the
 * manager fixture resets before each test.
 */
#include "engine/gl/cache/KivPNGResourceManager.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/cache/LeafCacheKit.h"
#include "tests/engine/rendercore/source/textures/TextureReadback.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

using kivtest::CacheLogCapture;
using kivtest::LiveGLObjects;

// The ways the host can answer. Missing fails before allocating and FailureWithPixels fails after
// it. The values from NoPixels on report success but spoil one property of an otherwise valid
// record, so the engine has to validate the record itself.
enum class Answer {
    Image,
    Missing,
    FailureWithPixels,
    NoPixels,
    NoColumns,
    FewerRows,
    Depth16,
    ShortRows
};

// The host's image provider: decoded images as 8-bit rows of red, green, blue, alpha, top
// row first, in engine-allocator memory that the engine releases. Texel (x, y) is
// (40 x, 60 y, 200 + scale, 255) for the image of a scale (1, or 2 for the high-resolution
// variant, which is twice as large).
struct ImageHost {
    struct Image {
        int32_t width = 0, height = 0;
        bool highResolution = false;
        Answer answer = Answer::Image;
    };
    struct Call {
        std::string name;
        // The row bytes found in the record on entry, saved before the host overwrites them; this
        // is how the engine's request for the high-resolution variant is observed.
        int32_t presetRowBytes;
    };
    // Function-level statics, because the provider is a plain function pointer and has no object
    // through which a test could pass its images.
    static std::map<std::string, Image>& Images() {
        static std::map<std::string, Image> images;
        return images;
    }
    static std::vector<Call>& Calls() {
        static std::vector<Call> calls;
        return calls;
    }
    // The casts wrap modulo 256: x = 7 gives 280 and is stored as 24. Provider and checks share
    // this function, so both sides wrap alike.
    static std::array<uint8_t, 4> Texel(int32_t x, int32_t y, int scale) {
        return {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y),
                static_cast<uint8_t>(200 + scale), 255};
    }

    // Fills a complete, valid record first and then damages it as the image's answer demands. A
    // successful call hands the pixel block over to the engine.
    static int16_t Provide(const char* name, char* destination, int32_t size) {
        auto& record = *reinterpret_cast<RenderDrawBuffer*>(destination);
        Calls().push_back({name, record.rowBytes});
        const auto found = Images().find(name);
        if (found == Images().end() || size != static_cast<int32_t>(sizeof(RenderDrawBuffer)))
            return -43;
        const Image& image = found->second;
        if (image.answer == Answer::Missing) return -43;
        // The larger variant needs both an image that has one and the preset request value.
        // Otherwise the normal size is returned, even to a request for the larger one. The preset
        // must be read here, since the record is cleared below.
        const int scale = image.highResolution && record.rowBytes == -217 ? 2 : 1;
        const int32_t width = image.width * scale, height = image.height * scale;
        // The 64-bit factor comes first so that the whole size is computed in 64 bits.
        auto* pixels = static_cast<uint8_t*>(KIV_ALLOC(uint64_t{4} * width * height + 4, true));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                std::memcpy(pixels + 4 * (y * width + x), Texel(x, y, scale).data(), 4);
        record = RenderDrawBuffer{};
        record.pixels = pixels;
        record.rowBytes = 4 * width;
        record.imageWidth = width;
        record.imageHeight = height;
        record.tileRect = KivVRect{0, 0, height, width};
        const int16_t rgba[4] = {0, 1, 2, 3};
        std::memcpy(record.channelPositions, rgba, sizeof rgba);
        record.bitsPerChannel = 8;
        switch (image.answer) {
            case Answer::FailureWithPixels:
                // The record still points at the pixels although the call fails, so the engine
                // must release them on the error path too.
                return -39;
            case Answer::NoPixels:
                // The block is freed here because the engine gets no pointer through which it
                // could do so; the leak check would otherwise blame the engine.
                KivMemoryFree(pixels);
                record.pixels = nullptr;
                break;
            case Answer::NoColumns:
                // The tile becomes empty while imageWidth keeps its value, so a check of the image
                // size alone would miss it.
                record.tileRect.right = 0;
                break;
            case Answer::FewerRows:
                record.imageHeight = height - 1;
                break;
            case Answer::Depth16:
                record.bitsPerChannel = 16;
                break;
            case Answer::ShortRows:
                // Half of what four bytes per texel require: a width of 4 gives 8 bytes instead of
                // 16, and rows would overlap when read.
                record.rowBytes = 2 * width;
                break;
            default:
                break;
        }
        return 0;
    }
};

class PNGResourceManagerTest : public GLTestContext {
  protected:
    // The base class goes first. Omitted fields keep their defaults, so only icon.png has a
    // high-resolution variant, and all three images answer normally.
    void SetUp() override {
        GLTestContext::SetUp();
        ImageHost::Images().clear();
        ImageHost::Calls().clear();
        ImageHost::Images()["icon.png"] = {4, 2, true};
        ImageHost::Images()["square.png"] = {32, 32};
        ImageHost::Images()["strip.png"] = {64, 16};
    }
    // The cached textures are released explicitly here, before the fixture and its manager are
    // destroyed.
    void TearDown() override { mManager.ReleaseGPUResources(); }

    // The texture against the host's image: the image's first (top) row is the texture's
    // row 0, where v = 0 samples.
    static void ExpectTextureHolds(const KivGLCachedPNGResource& resource, int scale) {
        const KivGLBufferToTextureAdapter& texture = *resource.Texture();
        const kivtest::TextureImage image =
            kivtest::ReadTexture(GL_TEXTURE_2D, texture.GLTextureID());
        ASSERT_EQ(image.width, texture.Width());
        ASSERT_EQ(image.height, texture.Height());
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                const auto rgba = ImageHost::Texel(x, y, scale);
                const auto bgra = image.Texel(x, y);
                // The host supplies red first and the readback delivers blue first, so red and
                // blue trade places in the expected value.
                EXPECT_EQ(bgra, (std::array<uint8_t, 4>{rgba[2], rgba[1], rgba[0], rgba[3]}))
                    << x << ", " << y;
            }
    }

    KivPNGResourceManager mManager{&ImageHost::Provide};
};

TEST_F(PNGResourceManagerTest, ImageArrivesAsATextureAtDeviceScalesOneAndTwo) {
    KivGLCachedPNGResource* normal = mManager.GetPNGTexture("icon.png", 1.0f);
    KivGLCachedPNGResource* sharp = mManager.GetPNGTexture("icon.png", 2.0f);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(sharp, nullptr);
    EXPECT_NE(normal, sharp);
    ASSERT_EQ(ImageHost::Calls().size(), 2u);
    EXPECT_EQ(ImageHost::Calls()[0].presetRowBytes, 0);
    EXPECT_EQ(ImageHost::Calls()[1].presetRowBytes, kKivHighResolutionPNGRequest);
    EXPECT_EQ(normal->Texture()->Width(), 4);
    EXPECT_EQ(sharp->Texture()->Width(), 8);
    // The booking is width times height times four bytes: 8 x 4 x 4 = 128 for the doubled 4 x 2
    // icon.
    EXPECT_EQ(sharp->Texture()->BookedBytes(), 8u * 4u * 4u);
    ExpectTextureHolds(*normal, 1);
    ExpectTextureHolds(*sharp, 2);
    EXPECT_STREQ(normal->Name(), "icon.png");
    EXPECT_FLOAT_EQ(sharp->DeviceScale(), 2.0f);

    // The quad covers clip space, the image's top row at the top.
    const GLTexturedTriangleCache& quad = *normal->Quad();
    EXPECT_EQ(quad.mTextureID, normal->Texture()->GLTextureID());
    ASSERT_EQ(quad.mVertexCount, 6u);
    for (std::size_t v = 0; v < 6; ++v) {
        // Clip coordinates run from -1 to 1 and texture coordinates from 0 to 1. The left edge x =
        // -1 gives u = 0; the top edge y = 1 gives v = 0, which is the image's first row, so the
        // picture is upright.
        EXPECT_FLOAT_EQ(quad.mUVs[v].x(), (quad.mVertices[v].x() + 1.0f) / 2.0f) << v;
        EXPECT_FLOAT_EQ(quad.mUVs[v].y(), (1.0f - quad.mVertices[v].y()) / 2.0f) << v;
    }

    // Scales are compared with a tolerance: a difference of 0.0000005 finds the existing entry and
    // leaves the call count at two.
    EXPECT_EQ(mManager.GetPNGTexture("icon.png", 1.0000005f), normal);
    EXPECT_EQ(ImageHost::Calls().size(), 2u);
    ExpectNoGLError();
}

// Supplies draw buffers whose pixels belong to the fixture's vector, so the adapter may read them
// but must not free them.
class BufferToTextureAdapterTest : public GLTestContext {
  protected:
    // A w × h image of one BGRA colour.
    RenderDrawBuffer Image(int32_t w, int32_t h, uint8_t value) {
        // Refilling the vector can move it, so an image made earlier must be uploaded before the
        // next one is built. The same value in every byte, alpha included, makes channel order
        // irrelevant.
        mPixels.assign(static_cast<size_t>(4 * w * h), value);
        RenderDrawBuffer image;
        image.pixels = mPixels.data();
        image.rowBytes = 4 * w;
        image.imageWidth = w;
        image.imageHeight = h;
        image.tileRect = KivVRect{0, 0, h, w};
        image.bitsPerChannel = 8;
        return image;
    }
    std::vector<uint8_t> mPixels;
};

TEST_F(BufferToTextureAdapterTest, AnotherUploadTakesOverTheNameAndRebooksTheMemory) {
    const int64_t footprint = gGPUMemoryFootprint;
    KivGLBufferToTextureAdapter adapter;
    RenderDrawBuffer small = Image(2, 2, 10);
    ASSERT_TRUE(adapter.CacheTextureFromDrawBuffer(small));
    const unsigned name = adapter.GLTextureID();
    EXPECT_EQ(gGPUMemoryFootprint, footprint + 16);
    RenderDrawBuffer large = Image(8, 4, 20);
    ASSERT_TRUE(adapter.CacheTextureFromDrawBuffer(large));
    EXPECT_EQ(adapter.GLTextureID(), name);
    // The new booking replaces the old one: 8 x 4 x 4 = 128 bytes, not 128 + 16.
    EXPECT_EQ(gGPUMemoryFootprint, footprint + 128);
    const kivtest::TextureImage image = kivtest::ReadTexture(GL_TEXTURE_2D, name);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.Texel(7, 3), (std::array<uint8_t, 4>{20, 20, 20, 20}));

    // A failed upload does not keep the previous picture. The old texture is deleted and its
    // booking returned, so a further deallocation has nothing to give back and reports 0.
    RenderDrawBuffer empty = Image(0, 3, 0);
    EXPECT_FALSE(adapter.CacheTextureFromDrawBuffer(empty));
    EXPECT_EQ(adapter.GLTextureID(), kInvalidGLName);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    EXPECT_EQ(gGPUMemoryFootprint, footprint);
    EXPECT_EQ(adapter.DeallocateGLTexture(), 0u);
    ExpectNoGLError();
}

TEST(KivGLCachedPNGResource, LocalisationNamesMatchByTheTextAfterTheirEqualsSign) {
    struct Case {
        const char* stored;
        const char* asked;
        float scale;
        bool match;
    };
    // Names that both start with @@@ and contain an equals sign match on the part after it.
    // Without the sign the whole name counts, and a prefix on one side only is no match. The last
    // two rows bracket the scale tolerance: a difference of 0.000002 is too much, one of 0.0000005
    // is accepted.
    const Case cases[] = {
        {"@@@/Widgets/Light=Light", "@@@/Widgets/Lamp=Light", 1.0f, true},
        {"@@@/Widgets/Light=Light", "@@@/Widgets/Light=Lamp", 1.0f, false},
        {"@@@NoEquals", "@@@NoEquals", 1.0f, true},
        {"@@@NoEquals", "@@@NoEqualz", 1.0f, false},
        {"@@@a=Light", "a=Light", 1.0f, false},
        {"icon.png", "icon.png", 1.000002f, false},
        {"icon.png", "icon.png", 0.9999995f, true},
    };
    for (const Case& c : cases) {
        const KivGLCachedPNGResource entry(nullptr, nullptr, c.stored, 1.0f);
        EXPECT_EQ(entry.MatchesNameAndDeviceScale(c.asked, c.scale), c.match)
            << c.stored << " / " << c.asked;
    }
    // The stored name is cut to kNameCharacters, and the comparison is limited likewise. A request
    // that differs only beyond the cut, here by a 301st character, therefore finds the entry.
    const std::string longName(300, 'x');
    const KivGLCachedPNGResource cut(nullptr, nullptr, longName.c_str(), 1.0f);
    EXPECT_EQ(std::strlen(cut.Name()), KivGLCachedPNGResource::kNameCharacters);
    EXPECT_TRUE(cut.MatchesNameAndDeviceScale((longName + "y").c_str(), 1.0f));
}

// Whatever the host answers, a failed request caches nothing, keeps no GL object and gives
// the host's pixels back; the next request asks the host again.
TEST_F(PNGResourceManagerTest, FailedRequestsLeaveNothingBehind) {
    const Answer answers[] = {Answer::Missing,   Answer::FailureWithPixels, Answer::NoPixels,
                              Answer::NoColumns, Answer::FewerRows,         Answer::Depth16,
                              Answer::ShortRows};
    CountingAllocatorHooks hooks;
    const int objects = LiveGLObjects();
    for (Answer answer : answers) {
        ImageHost::Images()["bad.png"] = {4, 4, false, answer};
        ImageHost::Calls().clear();
        EXPECT_EQ(mManager.GetPNGTexture("bad.png", 1.0f), nullptr) << static_cast<int>(answer);
        // The repeated request shows that a failure is not remembered: the host must have been
        // called twice.
        EXPECT_EQ(mManager.GetPNGTexture("bad.png", 1.0f), nullptr);
        EXPECT_EQ(ImageHost::Calls().size(), 2u);
        EXPECT_EQ(mManager.CachedCount(), 0u);
        EXPECT_EQ(hooks.LiveBlocks(), 0u) << static_cast<int>(answer);
        EXPECT_EQ(LiveGLObjects(), objects) << static_cast<int>(answer);
        ExpectNoGLError();
    }
    KivPNGResourceManager withoutProvider(nullptr);
    EXPECT_EQ(withoutProvider.GetPNGTexture("icon.png", 1.0f), nullptr);
    EXPECT_EQ(mManager.GetPNGTexture(nullptr, 1.0f), nullptr);
}

TEST_F(PNGResourceManagerTest, ReleaseGivesBackTheBookedVideoMemory) {
    ASSERT_NE(mManager.GetPNGTexture("square.png", 1.0f), nullptr);
    ASSERT_NE(mManager.GetPNGTexture("strip.png", 1.0f), nullptr);
    const int64_t before = gGPUMemoryFootprint;
    // Both images take 4096 bytes, 8192 together, so the logged footprint drops by exactly 8
    // kbytes.
    const int64_t booked = 4 * 32 * 32 + 4 * 64 * 16;
    CacheLogCapture log;
    mManager.ReleaseGPUResources();
    EXPECT_EQ(gGPUMemoryFootprint, before - booked);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "Releasing Cached PNG Textures...\n",
                                  "Global PNG VRAM Footprint Before is " +
                                      std::to_string(before / 1024) + " kbytes\n",
                                  "Global PNG VRAM Footprint After is " +
                                      std::to_string((before - booked) / 1024) + " kbytes\n"}));
    EXPECT_EQ(mManager.CachedCount(), 0u);
    // Cleared so that the count below covers just the request made after the release.
    ImageHost::Calls().clear();
    ASSERT_NE(mManager.GetPNGTexture("square.png", 1.0f), nullptr);
    EXPECT_EQ(ImageHost::Calls().size(), 1u);  // fetched again
}

TEST_F(PNGResourceManagerTest, ReleasingOneEntryMovesNoOther) {
    KivGLCachedPNGResource* square = mManager.GetPNGTexture("square.png", 1.0f);
    KivGLCachedPNGResource* icon = mManager.GetPNGTexture("icon.png", 1.0f);
    KivGLCachedPNGResource* strip = mManager.GetPNGTexture("strip.png", 1.0f);
    // The name is copied now because the release below ends the entry, after which icon must not
    // be dereferenced.
    const GLuint iconTexture = icon->Texture()->GLTextureID();
    for (int i = 0; i < 20; ++i)  // growth beyond any initial room
        mManager.GetPNGTexture("icon.png", 1.0f + static_cast<float>(i + 1) / 64.0f);
    mManager.ReleaseResourceIfItIsCached("icon.png", 1.0f);
    mManager.ReleaseResourceIfItIsCached("unknown.png", 1.0f);
    EXPECT_EQ(mManager.CachedCount(), 22u);
    EXPECT_EQ(glIsTexture(iconTexture), GL_FALSE);
    // Callers hold raw pointers to entries, so neither growth nor the removal of a neighbour may
    // relocate them.
    EXPECT_EQ(mManager.GetPNGTexture("square.png", 1.0f), square);
    EXPECT_EQ(mManager.GetPNGTexture("strip.png", 1.0f), strip);
    EXPECT_STREQ(strip->Name(), "strip.png");
    ExpectTextureHolds(*square, 1);
    ExpectNoGLError();
}

TEST_F(PNGResourceManagerTest, CacheAndReleaseCyclesLeaveNoGLObjectOrAllocation) {
    CountingAllocatorHooks hooks;
    const int objects = LiveGLObjects();
    for (int cycle = 0; cycle < 4; ++cycle) {
        for (const char* name : {"icon.png", "square.png", "strip.png"}) {
            ASSERT_NE(mManager.GetPNGTexture(name, 1.0f), nullptr);
            // An image without a larger variant still gets its own entry at scale 2, so a cycle
            // creates six entries.
            ASSERT_NE(mManager.GetPNGTexture(name, 2.0f), nullptr);
        }
        EXPECT_GT(LiveGLObjects(), objects);
        mManager.ReleaseGPUResources();
        EXPECT_EQ(LiveGLObjects(), objects) << cycle;
        // Zero blocks, and not merely a constant number, means that the release also gives up the
        // cache's own allocations made through the engine allocator.
        EXPECT_EQ(hooks.LiveBlocks(), 0u) << cycle;
    }
    ExpectNoGLError();
}

}  // namespace
