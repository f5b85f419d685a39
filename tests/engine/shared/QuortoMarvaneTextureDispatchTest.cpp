/*
 * Checks how a texture tile request becomes a host pixels request, and how the answer reaches the
 * texture's callback handler. Texture rows count from the bottom and host rows from the top, so
 * most expectations here are flipped rectangles and a negative row stride. A fake host answers and
 * keeps the requests it was asked, while a recording handler keeps what was submitted. Most tests
 * call loadTile directly and compare the two records with the dispatch's own request buffer. The
 * last test lets a real texture drive the dispatch from several threads.
 */
#include "engine/shared/QuortoMarvaneTextureDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/textures/QuorTexture2D.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/shared/KivRayTracer.h"
#include "state/source/RenderState.h"
#include "tests/state/FakeTextureHost.h"

namespace {

struct Submission {
    int texelBytes;
    int rowStride;
    // Points into the answer's memory; no pixels are copied, so a test decodes them while the
    // dispatch and host still exist.
    const uint8_t* firstRow;
};

// Keeps the arguments of each submitData call in order. An empty list therefore means that the
// dispatch handed nothing over, which several tests rely on.
class RecordingHandler : public Quor::ITexture2D::ICallbackHandler {
  public:
    void submitData(int pixelStride, int rowStride, void* firstRow) override {
        submissions.push_back({pixelStride, rowStride, static_cast<const uint8_t*>(firstRow)});
    }
    Quor::float4 convertTexel(const void*) const override { return Quor::float4(); }
    std::vector<Submission> submissions;
};

// Builds a key that shows only part of the document, as fractions of its width and height. The
// vector holds both U bounds first, then both V bounds: 0.5, 1, 0, 0.5 is the right half of the
// columns and the first half of the rows.
TulAbstractTextureKey KeyWithUVFrame(float uMin, float uMax, float vMin, float vMax) {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(5, "coordinates");
    SetSubRect(key, gml::Vector4f(uMin, uMax, vMin, vMax));
    return TulAbstractTextureKey(key);
}

// x and y are texture coordinates, so y = 0 is the bottom row of the image, not the top.
Quor::ITexture2D::Rect Tile(int x, int y, int w, int h) {
    return {x, y, w, h, 0, 0};
}

// The dispatch is given the address of mCurrent, not the state itself, so a test can swap the
// state behind a living dispatch. mCurrent is initialised from mState and must stay declared after
// it.
class QuortoMarvaneTextureDispatchTest : public ::testing::Test {
  protected:
    std::unique_ptr<RenderState> mState = std::make_unique<RenderState>();
    RenderState* mCurrent = mState.get();
    RecordingHandler mHandler;
};

// The texture's row 0 is the host's bottom row: the tile's first submitted row holds the
// host row (height - 1 - y), and the stride walks upwards through the host's memory.
template <int kBits, int kChannels>
void ExpectBottomRowFirst(RenderState* const* state, int hostBits) {
    // hostBits is the depth of the host's own texture and may differ from kBits. The request must
    // carry kBits whatever the host holds.
    FakeTextureHost host({200, 100, hostBits, 4});
    QuortoMarvaneTextureDispatch<kBits, kChannels> dispatch(state, FakeTextureHost::Key());
    RecordingHandler handler;
    Quor::ITexture2D::Rect rect = Tile(16, 0, 16, 16);
    EXPECT_EQ(dispatch.loadTile(&rect, &handler, 0), 0);

    ASSERT_EQ(host.PixelRequests().size(), 1u);
    const RenderDrawBuffer& asked = host.PixelRequests().front();
    EXPECT_EQ(asked.imageHeight, 100);
    EXPECT_EQ(asked.imageWidth, 200);
    // Texture rows 0 to 16 of 100 flip to host rows 100 - 16 = 84 up to 100. Columns are not
    // flipped, so 16 to 32 stay as they are.
    EXPECT_EQ(asked.tileRect.top, 84);
    EXPECT_EQ(asked.tileRect.left, 16);
    EXPECT_EQ(asked.tileRect.bottom, 100);
    EXPECT_EQ(asked.tileRect.right, 32);
    // Bytes in one texel: 4 channels of 32 bits give 16, 2 channels of 8 bits give 2.
    constexpr int kTexel = kChannels * kBits / 8;
    EXPECT_EQ(asked.rowBytes, 16 * kTexel);
    EXPECT_EQ(asked.bitsPerChannel, kBits);

    // Request() is the dispatch's own buffer after the host filled it, whereas asked is the host's
    // record of the question.
    const RenderDrawBuffer& answer = dispatch.Request();
    ASSERT_EQ(handler.submissions.size(), 1u);
    const Submission& s = handler.submissions.front();
    EXPECT_EQ(s.texelBytes, kTexel);
    EXPECT_EQ(s.rowStride, -16 * kTexel);
    // The last of the 16 rows in the buffer comes first. With 16-byte texels that is 15 * 256 =
    // 3840 bytes in, and each step of -256 bytes moves one host row up.
    EXPECT_EQ(s.firstRow, answer.pixels + 15 * 16 * kTexel);
    if (kChannels >= 2) {
        // Buffer row 15 is host row 84 + 15 = 99, the bottom of the image; buffer row 0 is host
        // row 84.
        EXPECT_EQ(FakeTextureHost::Decode(answer, kChannels, 0, 15), (Texel{16, 99}));
        EXPECT_EQ(FakeTextureHost::Decode(answer, kChannels, 15, 0), (Texel{31, 84}));
    } else {
        // One channel has room for the column only, so the row can't be checked here: 16 + 3 = 19.
        EXPECT_EQ(FakeTextureHost::Decode(answer, kChannels, 3, 15).x, 19);
    }
}

TEST_F(QuortoMarvaneTextureDispatchTest, HandsTheHostTileOverBottomRowFirstAtTheInstanceDepth) {
    ExpectBottomRowFirst<32, 4>(&mCurrent, 8);
    ExpectBottomRowFirst<32, 2>(&mCurrent, 16);
    ExpectBottomRowFirst<32, 1>(&mCurrent, 32);
    ExpectBottomRowFirst<8, 4>(&mCurrent, 32);
    ExpectBottomRowFirst<8, 2>(&mCurrent, 8);
    ExpectBottomRowFirst<8, 1>(&mCurrent, 8);
}

TEST_F(QuortoMarvaneTextureDispatchTest, ClipsTilesAtTheTopAndRightEdges) {
    FakeTextureHost host({200, 100, 32, 4});
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent, FakeTextureHost::Key());
    // Rows 90 to 106 flip to host rows -6 to 10, and the top is clipped to 0. That leaves 10 rows
    // where the tile wants 16.
    Quor::ITexture2D::Rect above = Tile(0, 90, 16, 16);
    dispatch.loadTile(&above, &mHandler, 0);
    EXPECT_EQ(host.PixelRequests().back().tileRect.top, 0);
    EXPECT_EQ(host.PixelRequests().back().tileRect.bottom, 10);
    // Fewer host rows than the texture copies: nothing is handed over.
    EXPECT_TRUE(mHandler.submissions.empty());

    // Columns 190 to 206 run past the 200 the host has, so the right edge is cut to 200.
    Quor::ITexture2D::Rect right = Tile(190, 0, 16, 16);
    dispatch.loadTile(&right, &mHandler, 0);
    EXPECT_EQ(host.PixelRequests().back().tileRect.right, 200);
}

TEST_F(QuortoMarvaneTextureDispatchTest, MovesASubRectangleTileIntoTheWholeDocument) {
    FakeTextureHost host({200, 100, 32, 4});
    // The right half of 200 columns is 100 wide and starts at column 100; the first half of 100
    // rows is 50 high.
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent, KeyWithUVFrame(0.5f, 1.0f, 0.0f, 0.5f));
    EXPECT_EQ(dispatch.SubRectWidth(), 100);
    EXPECT_EQ(dispatch.SubRectHeight(), 50);
    Quor::ITexture2D::Rect rect = Tile(0, 0, 16, 16);
    dispatch.loadTile(&rect, &mHandler, 0);
    const KivVRect& r = host.PixelRequests().back().tileRect;
    // The flip uses the sub-rectangle's height, not the document's: 50 - 16 = 34 up to 50. Columns
    // then move by 100.
    EXPECT_EQ(r.top, 34);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_EQ(r.right, 116);
    ASSERT_EQ(mHandler.submissions.size(), 1u);
    EXPECT_EQ(FakeTextureHost::Decode(dispatch.Request(), 4, 0, 15), (Texel{100, 49}));
}

TEST_F(QuortoMarvaneTextureDispatchTest, KeepsTheTileWidthWhenTheRemapRoundsItNarrower) {
    // U from 1/16 to 5/16 of 10 columns: the texture is round(2.5) = 3 wide, and its three
    // columns map to document columns round(0.625) = 1 to round(3.125) = 3, two columns.
    // The host is asked for all three that the texture copies.
    FakeTextureHost host({10, 10, 32, 4});
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent,
                                                 KeyWithUVFrame(0.0625f, 0.3125f, 0.0f, 1.0f));
    ASSERT_EQ(dispatch.SubRectWidth(), 3);
    Quor::ITexture2D::Rect rect = Tile(0, 0, 3, 10);
    dispatch.loadTile(&rect, &mHandler, 0);
    const KivVRect& r = host.PixelRequests().back().tileRect;
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 4);
    ASSERT_EQ(mHandler.submissions.size(), 1u);
    // The third texture column is document column 1 + 2 = 3, the one that the rounded right edge
    // alone would have left out.
    EXPECT_EQ(FakeTextureHost::Decode(dispatch.Request(), 4, 2, 0), (Texel{3, 0}));
}

TEST_F(QuortoMarvaneTextureDispatchTest, RowsHoldEveryColumnWhenTheRemapRoundsItWider) {
    // U from 0.06 to 0.28 of 20 columns: the texture is round(4.4) = 4 wide, and its four
    // columns map to document columns round(1.2) = 1 to round(5.6) = 6, five columns. Rows
    // of four texels would make the host cut its pixels short.
    FakeTextureHost host({20, 10, 32, 4});
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent,
                                                 KeyWithUVFrame(0.06f, 0.28f, 0.0f, 1.0f));
    ASSERT_EQ(dispatch.SubRectWidth(), 4);
    Quor::ITexture2D::Rect rect = Tile(0, 0, 4, 10);
    dispatch.loadTile(&rect, &mHandler, 0);
    const RenderDrawBuffer& asked = host.PixelRequests().back();
    EXPECT_EQ(asked.tileRect.left, 1);
    EXPECT_EQ(asked.tileRect.right, 6);
    // Five columns of 16-byte texels need 80 bytes a row, although the texture copies only 64 of
    // them.
    EXPECT_GE(asked.rowBytes, 5 * 16);
    ASSERT_EQ(mHandler.submissions.size(), 1u);
    // The stride must follow the row size of the buffer, not the tile's width, or each row after
    // the first would start at the wrong texel.
    EXPECT_EQ(mHandler.submissions.front().rowStride, -dispatch.Request().rowBytes);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(FakeTextureHost::Decode(dispatch.Request(), 4, c, 9), (Texel{1 + c, 9})) << c;
}

TEST_F(QuortoMarvaneTextureDispatchTest, TreatsAFrameWithinTheToleranceAsTheWholeDocument) {
    FakeTextureHost host({200, 100, 32, 4});
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent,
                                                 KeyWithUVFrame(0.0f, 1.0f, 0.0f, 1.0f + 5e-8f));
    Quor::ITexture2D::Rect rect = Tile(16, 0, 16, 16);
    dispatch.loadTile(&rect, &mHandler, 0);
    EXPECT_EQ(host.PixelRequests().back().tileRect.top, 84);
    EXPECT_EQ(host.PixelRequests().back().tileRect.left, 16);
}

TEST_F(QuortoMarvaneTextureDispatchTest, SkipFlagAsksNothing) {
    FakeTextureHost host({200, 100, 32, 4});
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent, FakeTextureHost::Key());
    Quor::ITexture2D::Rect rect = Tile(0, 0, 16, 16);
    // A non-zero last argument skips the load, yet the call still returns 0 as a normal load does.
    EXPECT_EQ(dispatch.loadTile(&rect, &mHandler, 1), 0);
    EXPECT_TRUE(host.PixelRequests().empty());
    EXPECT_TRUE(mHandler.submissions.empty());
}

TEST_F(QuortoMarvaneTextureDispatchTest, SendsTheTextureRequestFlagOfTheCurrentRenderState) {
    FakeTextureHost host({200, 100, 32, 4});
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent, FakeTextureHost::Key());
    Quor::ITexture2D::Rect rect = Tile(0, 0, 16, 16);
    mState->textureRequestFlag = 1;
    dispatch.loadTile(&rect, &mHandler, 0);
    // The next pass binds another render state: the dispatch follows it.
    auto later = std::make_unique<RenderState>();
    later->textureRequestFlag = 0;
    // Only the pointer variable changes; the dispatch isn't rebuilt. A pointer cached in its
    // constructor would still send the first state's 1.
    mCurrent = later.get();
    dispatch.loadTile(&rect, &mHandler, 0);
    mCurrent = nullptr;
    dispatch.loadTile(&rect, &mHandler, 0);
    ASSERT_EQ(host.PixelRequests().size(), 3u);
    EXPECT_EQ(host.PixelRequests()[0].specialDelivery, 1);
    EXPECT_EQ(host.PixelRequests()[1].specialDelivery, 0);
    // With no render state bound the flag falls back to 1.
    EXPECT_EQ(host.PixelRequests()[2].specialDelivery, 1);
    for (const RenderDrawBuffer& asked : host.PixelRequests())
        EXPECT_EQ(asked.pixelsLent, 0);
}

TEST_F(QuortoMarvaneTextureDispatchTest, HandsNothingOverWhenTheHostDeliversNoPixels) {
    // No host provider at all: the size is 0 and the pixels request delivers nothing.
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent, FakeTextureHost::Key());
    Quor::ITexture2D::Rect rect = Tile(0, 0, 16, 16);
    dispatch.loadTile(&rect, &mHandler, 0);
    EXPECT_TRUE(mHandler.submissions.empty());
}

TEST_F(QuortoMarvaneTextureDispatchTest,
       InBetweenViewNeedsAFirstViewAndWithoutAnInterpolatorAsksNobody) {
    KivInterpolatedTextureKey none;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_THROW((QuortoMarvaneTextureDispatch<32, 4>(&mCurrent, &none)), int);
    KivInterpolatedTextureKey missingFirst(2);
    // Leaves two entries with the first one null, so this case differs from the empty list above.
    missingFirst.fViews[0].reset();
    EXPECT_THROW((QuortoMarvaneTextureDispatch<32, 4>(&mCurrent, &missingFirst)), int);

    FakeTextureHost host({200, 100, 32, 4});
    KivInterpolatedTextureKey key(2);
    *key.fViews[0] = KeyWithUVFrame(0.0f, 0.5f, 0.0f, 1.0f);
    *key.fViews[1] = KeyWithUVFrame(0.5f, 1.0f, 0.0f, 1.0f);
    key.fOffset = 0.25f;
    QuortoMarvaneTextureDispatch<32, 4> dispatch(&mCurrent, &key);
    EXPECT_TRUE(dispatch.IsInterpolated());
    EXPECT_EQ(dispatch.InterpolatedKey().fViews[1], key.fViews[1]);  // shared, not copied
    Quor::ITexture2D::Rect rect = Tile(16, 0, 16, 16);
    rect.level = 0x100;  // only the low byte is the level
    // The expectations below hold only while no interpolator is published, so a leftover one must
    // stop the test here.
    ASSERT_EQ(KivPublishedImageInterpolator(), nullptr);
    dispatch.loadTile(&rect, &mHandler, 0);
    EXPECT_TRUE(host.PixelRequests().empty());
    EXPECT_TRUE(mHandler.submissions.empty());
    // The size is that of a view, half of the document's 200 columns, and is filled in even though
    // the host gets no pixels request.
    EXPECT_EQ(dispatch.Request().imageWidth, 100);
    EXPECT_EQ(dispatch.Request().imageHeight, 100);
    EXPECT_EQ(dispatch.InterpolatedKey().fLevel, 0);
    // Inside the view's own pixels, not moved into the document.
    EXPECT_EQ(dispatch.Request().tileRect.left, 16);
    EXPECT_EQ(dispatch.Request().tileRect.bottom, 100);
}

TEST(KivInterpolatedTextureKeyTest, HoldsOneToTheMostViewsEachANewKey) {
    EXPECT_TRUE(KivInterpolatedTextureKey().fViews.empty());
    EXPECT_TRUE(KivInterpolatedTextureKey(0).fViews.empty());
    EXPECT_TRUE(
        KivInterpolatedTextureKey(KivInterpolatedTextureKey::kMostViews + 1).fViews.empty());
    const KivInterpolatedTextureKey most(KivInterpolatedTextureKey::kMostViews);
    ASSERT_EQ(most.fViews.size(), 1023u);
    // Different pointers show that the views don't share one key, so changing one leaves its
    // neighbour alone.
    EXPECT_NE(most.fViews[0], most.fViews[1]);
    EXPECT_TRUE(most.fViews[0]->IsEmpty());
    EXPECT_EQ(most.fLevel, 0);
    EXPECT_EQ(most.fOffset, 0.0f);
    // Copies share the view keys.
    const KivInterpolatedTextureKey copy = most;
    EXPECT_EQ(copy.fViews[7], most.fViews[7]);
}

// A real float texture on a context's cache, sampled from several threads at once: every
// tile is loaded by a worker through the dispatch, and every texel reads back the host
// texel (x, height - 1 - y), the texture's rows running bottom-up.
TEST(QuortoMarvaneTextureDispatchThreaded, WorkersLoadEveryTileUnflipped) {
    constexpr int kWidth = 300;
    constexpr int kHeight = 280;
    FakeTextureHost host({kWidth, kHeight, 32, 4});
    auto state = std::make_unique<RenderState>();
    // The dispatch keeps the address of this variable. Host, state and pointer are declared before
    // the context and texture, so they are destroyed after them.
    RenderState* current = state.get();
    Quor::Ref<Quor::IContext> context = Quor::CreateContext(&QuortoMarvaneAllocator::Instance());
    ASSERT_NE(context, nullptr);
    Quor::Ref<Quor::Texture2D> texture =
        Quor::DynamicRefCast<Quor::Texture2D>(context->createTexture("Texture2D4f"));
    ASSERT_NE(texture, nullptr);
    texture->setSize(kWidth, kHeight);
    texture->setCallback(Quor::Ref<Quor::ITexture2D::ICallback>(
        new QuortoMarvaneTextureDispatch<32, 4>(&current, FakeTextureHost::Key())));

    // Workers only count mismatches; the single check follows once they have all been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    constexpr int kWorkers = 4;
    for (int w = 0; w < kWorkers; ++w) {
        // w is captured by value because the loop changes it while earlier workers run. The rest
        // is captured by reference and must outlive the joins.
        workers.emplace_back([&, w] {
            // Worker 0 takes rows 1, 5, 9 and worker 1 rows 2, 6, 10, so neighbouring rows are
            // sampled by different threads. The outermost rows and columns are left out.
            for (int y = 1 + w; y < kHeight - 1; y += kWorkers) {
                for (int x = 1; x < kWidth - 1; x += 3) {
                    // The added half aims at the texel's centre, where linear filtering gives its
                    // neighbours no weight. Column 1 becomes 1.5 / 300 = 0.005.
                    const Quor::float4 uv((x + 0.5f) / kWidth, (y + 0.5f) / kHeight, 0.0f, 0.0f);
                    const Quor::float4 value =
                        texture->sample<true, Quor::Texture2D::kClampClamp>(uv, 0.0f);
                    // Channel 0 holds the host column and channel 1 the host row, so texture row 1
                    // must read 278. Neighbouring values differ by 1, far above the tolerance.
                    if (std::abs(value[0] - static_cast<float>(x)) > 1e-3f ||
                        std::abs(value[1] - static_cast<float>(kHeight - 1 - y)) > 1e-3f)
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(host.PixelRequests().empty());
}

}  // namespace
