/*
 * Checks how the ray tracer bridge turns host texture keys into its own textures, finds them
 * again, binds them to shaders, hides them, refetches changed parts and drops them. Most tests
 * call the bridge directly through a probe whose render state and display list belong to the
 * fixture, while a fake host declared in the test supplies sizes and pixels and records the pixel
 * requests. State builds up inside a test: made textures, the hidden list and the re-create mark
 * carry over from one step to the next, so the order of the steps matters. The last fixture
 * renders complete passes and compares pixels of the finished frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "engine/quor/src/shaders/QuorIShader.h"
#include "engine/quor/src/textures/QuorTexture2D.h"
#include "engine/quor/src/textures/QuorTexture2DFormats.h"
#include "engine/quor/src/textures/QuorTextureTile2D.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/shared/KivMaterialPreviewRayTracer.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/engine/shared/RampTextureHost.h"
#include "tests/state/FakeTextureHost.h"

namespace {

// The tests write the complement to ask for hiding: ~5 is -6, a negative number that turns back
// into 5 when complemented again.
constexpr int32_t kLayer = 5;

// The defaults equal those of GiveMap, so a map filled there and a key made here name the same
// texture. Change one and the comparisons of bound textures with Texture() no longer match.
KivMarvaneTextureKey HostKey(int32_t id = kLayer, const char* name = "coordinates") {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(id, name);
    return key;
}

// The limits are fractions of the document, both horizontal ones first. (0.5, 1, 0, 0.5) on a 200
// x 100 document is the 100 x 50 part from column 100 and row 0.
KivMarvaneTextureKey SubRectKey(float uMin, float uMax, float vMin, float vMax) {
    KivMarvaneTextureKey key = HostKey();
    SetSubRect(key, gml::Vector4f(uMin, uMax, vMin, vMax));
    return key;
}

// Fills path, layer and name together, because ShouldUseTexture turns a map down when its path is
// empty or its layer is -1.
void GiveMap(KivMaterial& material, int purpose, int32_t id = kLayer,
             const char* name = "coordinates") {
    KivTextureMatProp& map = material.maps[purpose];
    std::strcpy(map.path, "/images/coordinates.png");
    map.layerID = id;
    std::strcpy(map.textureName, name);
}

// Reads the parameter back from the shader, so the tests see what was really stored there. The
// reference starts out null, and a parameter holding null leaves it so.
Quor::Ref<Quor::ITexture2D> BoundTexture(Quor::IShader& shader, const char* name) {
    Quor::Ref<Quor::ITexture2D> texture;
    shader.getParam(shader.getParamIndex(name), texture);
    return texture;
}

// Makes the render state pointer public, so that a test can hand the preview tracer its state
// without running a pass.
class PreviewProbe : public KivMaterialPreviewRayTracer {
  public:
    PreviewProbe() : KivMaterialPreviewRayTracer(KivRayTracerViewServices()) {}
    using KivRayTracer::fRenderStatePtr;
};

class KivRayTracerTexturesTest : public ::testing::Test {
  protected:
    // The ground material goes into the display list as a plain pointer; mGround keeps the
    // ownership. The size callback is set here because GetQuorTexture returns null without it.
    KivRayTracerTexturesTest() {
        mState->textureSizeCallback = &BridgeSceneKit::HostHasSizes;
        mBridge.fRenderStatePtr = mState.get();
        mList.materials.push_back(mGround.get());
        mGround->groundPlane = 1;
        std::strcpy(mGround->name, "ground");
        mBridge.fDisplayListPtr = &mList;
    }

    // Creates the texture on the first call and finds the same one on later calls, so tests use it
    // both to make the texture and to look up what the bridge holds.
    Quor::Ref<Quor::ITexture2D> Texture() { return mBridge.GetQuorTexture(HostKey()); }

    // Samples one texel of every tile so that each tile is loaded.
    static void TouchEveryTile(Quor::ITexture2D& texture) {
        // The cast to a reference throws if the bridge made some other texture type, which ends
        // the test at once.
        auto& concrete = dynamic_cast<Quor::Texture2D&>(texture);
        const int w = texture.getWidth();
        const int h = texture.getHeight();
        // The added 0.5 aims at a texel's centre before dividing by the size: in a texture 1024
        // texels wide, column 100 becomes 100.5 / 1024, about 0.098.
        for (int y = 100; y < h; y += Quor::Texture2D::kTileSize)
            for (int x = 100; x < w; x += Quor::Texture2D::kTileSize)
                concrete.sample<true, Quor::Texture2D::kClampClamp>(
                    Quor::float4((x + 0.5f) / w, (y + 0.5f) / h, 0.0f, 0.0f), 0.0f);
    }

    // Members are destroyed in reverse order, so the bridge goes before the list, the material and
    // the state it points to. Keep mBridge declared after them.
    std::unique_ptr<RenderState> mState = std::make_unique<RenderState>();
    std::unique_ptr<KivMaterial> mGround = std::make_unique<KivMaterial>();
    KivDisplayList mList;
    BridgeProbe mBridge;
    LogCapture mLog;
};

// A key stands for one texture: asking again returns the same object and leaves the count of made
// textures alone, while another sub-rectangle of the same layer and name counts as another key.
TEST_F(KivRayTracerTexturesTest, OneTexturePerHostKeyAndASubRectangleIsAnother) {
    FakeTextureHost host({200, 100, 8, 4});
    const Quor::Ref<Quor::ITexture2D> first = Texture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Texture(), first);
    EXPECT_EQ(mBridge.fTextures.Made().size(), 1u);
    EXPECT_EQ(first->getWidth(), 200);
    EXPECT_EQ(first->getHeight(), 100);

    // The size follows the part: half of 200 columns is 100 and half of 100 rows is 50. The log
    // line still gives the size of the full document.
    const Quor::Ref<Quor::ITexture2D> part =
        mBridge.GetQuorTexture(SubRectKey(0.5f, 1.0f, 0.0f, 0.5f));
    ASSERT_NE(part, nullptr);
    EXPECT_NE(part, first);
    EXPECT_EQ(part->getWidth(), 100);
    EXPECT_EQ(part->getHeight(), 50);
    EXPECT_TRUE(mLog.Contains(
        "\tQUOR: Texture is actually a subrect of the original document!... Original size is 200 "
        "x 100\n"));
    EXPECT_EQ(mBridge.fTextures.Made().size(), 2u);

    // The wildcard name finds the first texture of the layer.
    EXPECT_EQ(mBridge.GetQuorTexture(HostKey(kLayer, kKivAllTexturesName)), first);
    // A wildcard lookup that finds a texture adds no entry of its own, so the count stays at two.
    EXPECT_EQ(mBridge.fTextures.Made().size(), 2u);
}

// One row of the table: what the host offers, which tracer is asked, the format words expected in
// the log and a check of the resulting class.
struct KindCase {
    int32_t hostBits;
    int32_t hostChannels;
    bool preview;
    const char* log;
    // A plain function pointer, so that each row can name its own instance of the Is template.
    bool (*isExpectedType)(const Quor::ITexture2D*);
};

// The cast gives null for any other class and for a null pointer, so both count as a mismatch.
template <class T>
bool Is(const Quor::ITexture2D* texture) {
    return dynamic_cast<const T*>(texture) != nullptr;
}

TEST_F(KivRayTracerTexturesTest, ChoosesFloatTexturesForTheBridgeAndBytesForThePreview) {
    // The log words and the class need not agree with the host. A 16-bit host is logged as 8-bit,
    // yet the bridge still gets a float texture; three channels end in a four-channel class; and
    // in preview mode even 32-bit data becomes bytes.
    const KindCase cases[] = {
        {8, 4, false, "8-bit 4-channel", &Is<Quor::Texture2D4f>},
        {16, 4, false, "8-bit 4-channel", &Is<Quor::Texture2D4f>},
        {32, 1, false, "32-bit 1-channel", &Is<Quor::Texture2D1f>},
        {32, 2, false, "32-bit 2-channel", &Is<Quor::Texture2D2f>},
        {8, 3, false, "8-bit 3-channel", &Is<Quor::Texture2D4f>},
        {32, 4, true, "8-bit 4-channel", &Is<Quor::Texture2D4ub>},
        {8, 1, true, "8-bit 1-channel", &Is<Quor::Texture2D1ub>},
        {16, 2, true, "8-bit 2-channel", &Is<Quor::Texture2D2ub>},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.log);
        FakeTextureHost host({64, 32, c.hostBits, c.hostChannels});
        // A capture for each case is needed because the size message is the same in every row;
        // with a shared one, an earlier case could satisfy a later check.
        LogCapture log;
        Quor::Ref<Quor::ITexture2D> texture;
        if (c.preview) {
            // The probe is new for each preview row. All rows use the same key, so a tracer kept
            // between rows would return the texture of the row before.
            PreviewProbe preview;
            preview.fRenderStatePtr = mState.get();
            texture = preview.GetQuorTexture(HostKey());
            EXPECT_TRUE(
                log.Contains("\tQUOR: Material preview mode - all the textures will be 8-bit\n"));
        } else {
            // Calls the creating function directly, past the lookup by key. GetQuorTexture on the
            // shared bridge would hand back the first row's texture, and the final check of an
            // empty list would fail.
            texture = mBridge.CreateQuorTextureHandlerForMarvaneTexture(
                TulAbstractTextureKey(HostKey()), nullptr);
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(c.isExpectedType(texture.get()));
        EXPECT_TRUE(log.Contains(std::string("\tQUOR: Created dispatch and adapter for ") + c.log +
                                 " texture...\n"));
        EXPECT_TRUE(log.Contains("\tQUOR: Set size of 64 x 32...\n"));
    }
    // The creation alone records nothing.
    EXPECT_TRUE(mBridge.fTextures.Made().empty());
}

// The bridge's cache holds 4 GiB. A 16384 x 16384 float texture has 14 levels with 65 x 65,
// 33 x 33, 17 x 17, 9 x 9, 5 x 5, 3 x 3 and 2 x 2 tiles and one on each of the 7 coarser
// levels: 5729 tiles of 256 x 256 float texels in all (over 4 GiB), 1504 from level 1 on. It
// is read at 8192 x 8192; an 8192 x 8192 texture is read whole.
TEST_F(KivRayTracerTexturesTest, ATextureLargerThanTheCacheIsReadAtTheFinestLevelThatFits) {
    // Kept in 64 bits because the products below pass 4 GiB: 256 x 256 texels of 16 bytes are 1
    // MiB, and 5729 such tiles do not fit a 32-bit number.
    const uint64_t tileBytes = sizeof(Quor::TextureTile2D4f);
    ASSERT_GT(5729 * tileBytes, KivRayTracerTextureSet::kTextureCacheBytes);
    // The tile count is rounded up to a multiple of 16 before it is compared. 1504 is 94 times 16
    // and stays as it is. The two assertions guard the test's own numbers: if the tile or cache
    // size changes, they fail before the checks on levels mislead.
    ASSERT_LE((1504 + 15) / 16 * 16 * tileBytes, KivRayTracerTextureSet::kTextureCacheBytes);
    {
        FakeTextureHost host({16384, 16384, 32, 4});
        // The reference returned by Texture() ends with this statement. The raw pointer stays
        // valid only because the bridge's list of made textures holds the texture too.
        const auto texture = dynamic_cast<Quor::Texture2D*>(Texture().get());
        ASSERT_NE(texture, nullptr);
        // Level 1 has half the size in each direction: 16384 / 2 = 8192, the size named in the
        // log.
        EXPECT_EQ(texture->getFinestLevel(), 1);
        EXPECT_TRUE(mLog.Contains(
            "\tQUOR: Texture of 16384 x 16384 does not fit the texture cache, read at 8192 x "
            "8192\n"));
    }
    // The second host is asked for the same key, so without this release the lookup would return
    // the 16384 texture made above.
    mBridge.ReleaseTextures();
    FakeTextureHost host({8192, 8192, 32, 4});
    const auto texture = dynamic_cast<Quor::Texture2D*>(Texture().get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getFinestLevel(), 0);
}

// Takes away one requirement after another: first a usable size, then the size callback, last the
// render state itself. Each time the answer is null.
TEST_F(KivRayTracerTexturesTest, NoTextureWithoutASizeCallbackOrWithoutColumns) {
    FakeTextureHost empty({0, 0, 8, 4});
    EXPECT_EQ(Texture(), nullptr);
    // A failed creation leaves no entry behind, so a later request for this key is not answered
    // with an empty texture.
    EXPECT_TRUE(mBridge.fTextures.Made().empty());
    mState->textureSizeCallback = nullptr;
    EXPECT_EQ(Texture(), nullptr);
    EXPECT_TRUE(mLog.Contains(
        "\tQUOR: ERROR: fRenderStatePtr->getTextureSizeFunction is NULL, loading texture "
        "aborted!\n"));
    mBridge.fRenderStatePtr = nullptr;
    EXPECT_EQ(Texture(), nullptr);
}

// Starts from an empty map and adds one requirement at a time, so each change of the answer comes
// from the single line before it.
TEST_F(KivRayTracerTexturesTest, UsesOnlyPresentVisibleMapsWithALayer) {
    KivTextureMatProp map;
    EXPECT_FALSE(mBridge.ShouldUseTexture(map));  // no path
    std::strcpy(map.path, "/images/a.png");
    EXPECT_FALSE(mBridge.ShouldUseTexture(map));  // layer -1
    map.layerID = kLayer;
    std::strcpy(map.textureName, "coordinates");
    EXPECT_TRUE(mBridge.ShouldUseTexture(map));
    // Hiding goes by the whole key. Once the map's name changes to another on the same layer, this
    // entry no longer applies and the map can be used again.
    mBridge.fTextures.Hidden().push_back({TulAbstractTextureKey(HostKey()), false, {}});
    EXPECT_FALSE(mBridge.ShouldUseTexture(map));
    std::strcpy(map.textureName, "other");
    EXPECT_TRUE(mBridge.ShouldUseTexture(map));
}

// Covers what ends up in the shader parameter, including the cases in which null has to be
// written.
TEST_F(KivRayTracerTexturesTest, BindsVisibleMapsAndANullForHiddenOnesAndTheGroundsBackground) {
    FakeTextureHost host({64, 32, 8, 4});
    Quor::Ref<Quor::IShader> shader = mBridge.mpContext->createShader("MarvaneUberShader");
    ASSERT_NE(shader, nullptr);
    KivMaterial material;
    std::strcpy(material.name, "wood");
    GiveMap(material, KivTexturePurpose::Diffuse);
    mBridge.CreateQuorTextureFromMarvane(shader, material, KivTexturePurpose::Diffuse,
                                         "DiffuseTexture");
    EXPECT_EQ(BoundTexture(*shader, "DiffuseTexture"), Texture());
    EXPECT_TRUE(mLog.Contains("\tQUOR: Setting texture parameter for shader...\n"));

    // The parameter still holds the texture bound just above. Hiding must overwrite it with null;
    // merely skipping the call would leave the old texture on the shader.
    mBridge.fTextures.Hidden().push_back({TulAbstractTextureKey(HostKey()), false, {}});
    mBridge.CreateQuorTextureFromMarvane(shader, material, KivTexturePurpose::Diffuse,
                                         "DiffuseTexture");
    EXPECT_EQ(BoundTexture(*shader, "DiffuseTexture"), nullptr);
    mBridge.fTextures.Hidden().clear();

    // The ground plane's own background image is not bound to its material.
    GiveMap(*mGround, KivTexturePurpose::SphereEnvironment);
    mBridge.CreateQuorTextureFromMarvane(shader, *mGround, KivTexturePurpose::SphereEnvironment,
                                         "EnvironmentTexture");
    EXPECT_EQ(BoundTexture(*shader, "EnvironmentTexture"), nullptr);
    // The same image and the same purpose on an ordinary material are bound, which shows that the
    // exception belongs to the ground material and not to the purpose.
    GiveMap(material, KivTexturePurpose::SphereEnvironment);
    mBridge.CreateQuorTextureFromMarvane(shader, material, KivTexturePurpose::SphereEnvironment,
                                         "EnvironmentTexture");
    EXPECT_EQ(BoundTexture(*shader, "EnvironmentTexture"), Texture());

    // No expectation follows these two calls. A null shader and the purpose SlotCount only have to
    // return without a crash or an exception.
    mBridge.CreateQuorTextureFromMarvane(nullptr, material, KivTexturePurpose::Diffuse,
                                         "DiffuseTexture");
    mBridge.CreateQuorTextureFromMarvane(shader, material, KivTexturePurpose::SlotCount,
                                         "DiffuseTexture");
}

// Runs hide, hide again and show on one key. Only the calls that change the hidden list raise the
// mark for re-creating textures and shaders.
TEST_F(KivRayTracerTexturesTest, HidingAndShowingATextureKeepTheHiddenListAndRaiseTheMark) {
    KivVRect whole{};
    // The complemented layer, here -6, is the request to hide. The list must store the plain layer
    // 5, as checked below, or a later comparison with the material's map would miss it.
    KivMarvaneTextureKey hidden = HostKey(~kLayer);
    mBridge.UpdateTexture(hidden, whole, nullptr, &mList);
    EXPECT_TRUE(mLog.Contains("\tQUOR: Adding texture to fInvisibleMarvaneTexturesList.\n"));
    ASSERT_EQ(mBridge.fTextures.Hidden().size(), 1u);
    EXPECT_EQ(mBridge.fTextures.Hidden()[0].fKey.KeyAs<KivMarvaneTextureKey>()->layerID, kLayer);
    EXPECT_TRUE(mBridge.fRecreateTexturesAndShaders);

    // Cleared by hand, since the mark is still set from the first call and would hide whether the
    // repeated request raised it.
    mBridge.fRecreateTexturesAndShaders = false;
    mBridge.UpdateTexture(hidden, whole, nullptr, &mList);
    EXPECT_TRUE(mLog.Contains(
        "\tQUOR: Texture already in fInvisibleMarvaneTexturesList, doing nothing.\n"));
    EXPECT_EQ(mBridge.fTextures.Hidden().size(), 1u);
    EXPECT_FALSE(mBridge.fRecreateTexturesAndShaders);

    mBridge.UpdateTexture(HostKey(), whole, nullptr, &mList);
    EXPECT_TRUE(mBridge.fTextures.Hidden().empty());
    EXPECT_TRUE(mBridge.fRecreateTexturesAndShaders);
    EXPECT_TRUE(mLog.Contains("\tQUOR: Removing texture from fInvisibleMarvaneTexturesList.\n"));
}

// Some textures have effects beyond the hidden list: the ground plane's environment image has a
// visibility flag of its own, and the image-based light carries spherical harmonics computed from
// its picture.
TEST_F(KivRayTracerTexturesTest, GroundPlaneAndImageBasedLightTexturesFollowTheirUpdates) {
    KivVRect whole{};
    GiveMap(*mGround, KivTexturePurpose::SphereEnvironment, 7, "sky");
    GiveMap(*mGround, KivTexturePurpose::Opacity, 8, "mask");
    // ~7 is -8, the request to hide layer 7. The flag goes off here and on again with the plain
    // key two lines below.
    mBridge.UpdateTexture(HostKey(~7, "sky"), whole, nullptr, &mList);
    EXPECT_FALSE(mBridge.fEnvironment.fGroundPlaneEnvironmentVisible);
    mBridge.UpdateTexture(HostKey(7, "sky"), whole, nullptr, &mList);
    EXPECT_TRUE(mBridge.fEnvironment.fGroundPlaneEnvironmentVisible);
    EXPECT_TRUE(mBridge.fTextures.Hidden().empty());

    // Cleared first, so that only the update of the ground's opacity map can be what raises the
    // mark.
    mBridge.fRecreateTexturesAndShaders = false;
    mBridge.UpdateTexture(HostKey(8, "mask"), whole, nullptr, &mList);
    EXPECT_TRUE(mBridge.fRecreateTexturesAndShaders);

    // Showing the image-based light's texture removes every copy from the hidden list and
    // asks for new spherical harmonics.
    mBridge.fEnvironment.fFallbackIBLTexture = boost::make_shared<TulGLCachedTexture>();
    const KivColor white{1.0f, 1.0f, 1.0f};
    // The harmonics have to be valid beforehand; otherwise the last check, that showing the
    // texture made them invalid, would prove nothing.
    mBridge.fEnvironment.fFallbackIBLTexture->ComputeSphericalHarmonic(RenderDrawBuffer{}, &white);
    ASSERT_TRUE(mBridge.fEnvironment.fFallbackIBLTexture->SphericalHarmonicsValid());
    mBridge.fEnvironment.fHasIBLTextureKey = true;
    mBridge.fEnvironment.fIBLTextureKey = HostKey(9, "light");
    const TulAbstractTextureKey light(HostKey(9, "light"));
    const TulAbstractTextureKey other(HostKey(10, "other"));
    // The light's key stands on both sides of another entry. Stopping after the first match would
    // leave two entries, and dropping too much would lose the other texture, so one survivor with
    // the right key rules out both.
    mBridge.fTextures.Hidden() = {{light, false, {}}, {other, false, {}}, {light, false, {}}};
    mBridge.fRecreateTexturesAndShaders = false;
    mBridge.UpdateTexture(HostKey(9, "light"), whole, nullptr, &mList);
    ASSERT_EQ(mBridge.fTextures.Hidden().size(), 1u);
    EXPECT_TRUE(TulTextureKeysMatch(mBridge.fTextures.Hidden()[0].fKey, other));
    EXPECT_TRUE(mBridge.fRecreateTexturesAndShaders);
    EXPECT_FALSE(mBridge.fEnvironment.fFallbackIBLTexture->SphericalHarmonicsValid());
}

// A changed rectangle drops only the tiles that hold its texels: the next samples refetch
// those and nothing else.
TEST_F(KivRayTracerTexturesTest, AChangedRectangleRefetchesOnlyTheTilesNearIt) {
    constexpr int kSize = 1024;
    FakeTextureHost host({kSize, kSize, 32, 4});
    Quor::Ref<Quor::ITexture2D> texture = Texture();
    ASSERT_NE(texture, nullptr);
    TouchEveryTile(*texture);
    // The count so far also serves as an index: requests from this position on belong to the
    // refetch after the change.
    const size_t loaded = host.PixelRequests().size();
    ASSERT_GE(loaded, 25u);  // 5 x 5 tiles
    // A second round without new requests shows that the tiles stay cached. Without that, the
    // refetch counted later could not be put down to the changed rectangle.
    TouchEveryTile(*texture);
    ASSERT_EQ(host.PixelRequests().size(), loaded);  // all cached

    // The order is top, left, bottom, right: rows 10 to 30 and columns 20 to 60. The log writes
    // column before row, hence (20,10)-(60,30).
    KivVRect changed{10, 20, 30, 60};
    mBridge.UpdateTexture(HostKey(), changed, nullptr, &mList);
    EXPECT_TRUE(mLog.Contains("\tQUOR: Texture Rect has changed, we need to invalidate it.\n"));
    EXPECT_TRUE(mLog.ContainsText("\tQUOR: Clearing cached tiles in area (20,10)-(60,30)"));
    EXPECT_FALSE(mBridge.fRecreateTexturesAndShaders);
    TouchEveryTile(*texture);
    const size_t refetched = host.PixelRequests().size() - loaded;
    EXPECT_GE(refetched, 1u);
    EXPECT_LT(refetched, 6u);
    // Every refetched host rectangle reaches within one tile border of the change; a tile's
    // border beyond the image's edge is the opposite edge's texel.
    for (size_t i = loaded; i < host.PixelRequests().size(); ++i) {
        const KivVRect& r = host.PixelRequests()[i].tileRect;
        // For columns 20 to 60 this accepts a rectangle that starts at 61 or before and ends at 19
        // or after, or one that starts at column 1023, which is the border column left of column 0
        // wrapped around. Rows work alike.
        const bool nearColumns = (r.left <= 60 + 1 && r.right >= 20 - 1) || r.left == kSize - 1;
        const bool nearRows = (r.top <= 30 + 1 && r.bottom >= 10 - 1) || r.top == kSize - 1;
        EXPECT_TRUE(nearColumns && nearRows)
            << r.top << " " << r.left << " " << r.bottom << " " << r.right;
    }

    // An all-zero rectangle is the whole texture.
    KivVRect whole{};
    mBridge.UpdateTexture(HostKey(), whole, nullptr, &mList);
    // Counted after the update, so that requests made by the update itself would not be taken for
    // those of the sampling.
    const size_t before = host.PixelRequests().size();
    TouchEveryTile(*texture);
    EXPECT_GE(host.PixelRequests().size() - before, 25u);
}

TEST_F(KivRayTracerTexturesTest, ASizeChangeOrAnUnknownTextureIsReloadedLater) {
    KivVRect changed{0, 0, 4, 4};
    {
        // The inner scope ends this host before the larger one is set up, while the bridge keeps
        // the 64 x 32 texture made from it.
        FakeTextureHost host({64, 32, 8, 4});
        ASSERT_NE(Texture(), nullptr);
    }
    FakeTextureHost larger({128, 32, 8, 4});
    // The key is known but the host now reports 128 columns instead of 64. Clearing tiles would
    // not be enough, so the bridge asks for the textures to be made again.
    mBridge.UpdateTexture(HostKey(), changed, nullptr, &mList);
    EXPECT_TRUE(
        mLog.Contains("\tQUOR: Some texture size changed, setting mark to re-create textures\n"));
    EXPECT_TRUE(mBridge.fRecreateTexturesAndShaders);

    mBridge.UpdateTexture(HostKey(11, "never made"), changed, nullptr, &mList);
    EXPECT_TRUE(mLog.Contains(
        "\tQUOR: Updated texture not found in QUOR texture list. Will be fully reloaded at a "
        "later time...\n"));

    // An unusable bridge gives up before it looks at the key: even a request to hide leaves the
    // hidden list empty.
    mBridge.fUnusable = true;
    mLog.Clear();
    mBridge.UpdateTexture(HostKey(~kLayer), changed, nullptr, &mList);
    EXPECT_TRUE(mLog.Contains("\tQUOR: Updating texture bails!\n"));
    EXPECT_TRUE(mBridge.fTextures.Hidden().empty());
}

// ReleaseTextures drops the textures and keeps the shaders; ClearTexturesAndShaders drops both.
// The hidden list outlives the two of them, so a hidden texture is still hidden when everything is
// built again.
TEST_F(KivRayTracerTexturesTest, ReleaseAndClearDropTheTextures) {
    FakeTextureHost host({64, 32, 8, 4});
    ASSERT_NE(Texture(), nullptr);
    mBridge.fTextures.Hidden().push_back({TulAbstractTextureKey(HostKey()), false, {}});
    mBridge.fMaterials.fShaders.push_back(mBridge.mpContext->createShader("MarvaneUberShader"));
    mBridge.fEnvironment.fFallbackIBLTexture = boost::make_shared<TulGLCachedTexture>();
    // Switched off beforehand, so that finding it enabled after the release shows a reset. The
    // object itself must remain, since it is used again after the call.
    mBridge.fEnvironment.fFallbackIBLTexture->SetEnabled(false);

    mBridge.ReleaseTextures();
    EXPECT_TRUE(mBridge.fTextures.Made().empty());
    EXPECT_FALSE(mBridge.fEnvironment.fGroundPlaneEnvironmentVisible);
    EXPECT_TRUE(mBridge.fTexturesReleased);
    EXPECT_TRUE(mBridge.fEnvironment.fFallbackIBLTexture->IsEnabled());  // reset
    EXPECT_EQ(mBridge.fMaterials.fShaders.size(), 1u);
    EXPECT_EQ(mBridge.fTextures.Hidden().size(), 1u);

    // Textures can be made again after a release, and this one gives the second cleaning step
    // something to drop.
    ASSERT_NE(mBridge.GetQuorTexture(HostKey(kLayer, "again")), nullptr);
    mBridge.fEnvironment.fEyeBackgroundUsesIBLImage = true;
    mBridge.ClearTexturesAndShaders();
    EXPECT_TRUE(mBridge.fTextures.Made().empty());
    EXPECT_TRUE(mBridge.fMaterials.fShaders.empty());
    EXPECT_FALSE(mBridge.fEnvironment.fEyeBackgroundUsesIBLImage);
    EXPECT_EQ(mBridge.fTextures.Hidden().size(), 1u);

    mBridge.fRecreateTexturesAndShaders = false;
    mBridge.TriggerTextureVisibilityChange();
    EXPECT_TRUE(mBridge.fRecreateTexturesAndShaders);
}

// A view between two others has no host key of its own. It is found again by its list of views and
// its offset, with a small tolerance on the offset.
TEST_F(KivRayTracerTexturesTest, InBetweenViewsAreKeyedByTheirViewsAndOffset) {
    FakeTextureHost host({200, 100, 8, 4});
    KivInterpolatedTextureKey key(2);
    *key.fViews[0] = TulAbstractTextureKey(SubRectKey(0.0f, 0.5f, 0.0f, 1.0f));
    *key.fViews[1] = TulAbstractTextureKey(SubRectKey(0.5f, 1.0f, 0.0f, 1.0f));
    key.fOffset = 0.25f;
    const Quor::Ref<Quor::ITexture2D> view = mBridge.GetQuorInterpolatedTexture(key);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getWidth(), 100);  // the first view's part of the document
    ASSERT_EQ(mBridge.fTextures.Made().size(), 1u);
    EXPECT_TRUE(mBridge.fTextures.Made()[0].fIsInterpolated);
    // The ordinary key stays empty in such an entry; the flag checked above tells it from a
    // texture made for one host key.
    EXPECT_TRUE(mBridge.fTextures.Made()[0].fKey.IsEmpty());

    KivInterpolatedTextureKey same = key;
    // Differs from 0.25 by 0.00005 and still finds the same view, while 0.252 below, off by 0.002,
    // makes a new one. The tolerance lies between these two.
    same.fOffset = 0.25005f;
    same.fLevel = 3;  // not compared
    EXPECT_EQ(mBridge.GetQuorInterpolatedTexture(same), view);
    KivInterpolatedTextureKey further = key;
    further.fOffset = 0.252f;
    EXPECT_NE(mBridge.GetQuorInterpolatedTexture(further), view);
    // The first view is the same and the second starts at 0.6 instead of 0.5: one differing view
    // is enough for a new texture.
    KivInterpolatedTextureKey otherViews(2);
    *otherViews.fViews[0] = *key.fViews[0];
    *otherViews.fViews[1] = TulAbstractTextureKey(SubRectKey(0.6f, 1.0f, 0.0f, 1.0f));
    otherViews.fOffset = 0.25f;
    EXPECT_NE(mBridge.GetQuorInterpolatedTexture(otherViews), view);
    // Three entries: the first view, the further offset and the other pair. The key with the
    // nearly equal offset added none.
    EXPECT_EQ(mBridge.fTextures.Made().size(), 3u);

    // A key without views and a key with a null view are both refused by throwing an int, so a
    // caller has to catch that type.
    EXPECT_THROW(mBridge.GetQuorInterpolatedTexture(KivInterpolatedTextureKey()), int);
    KivInterpolatedTextureKey broken = key;
    broken.fViews[1].reset();
    EXPECT_THROW(mBridge.GetQuorInterpolatedTexture(broken), int);
    EXPECT_THROW(
        mBridge.CreateQuorTextureHandlerForMarvaneInterpolatedTexture(KivInterpolatedTextureKey(0)),
        int);
}

// Renders a quad carrying a 64 x 64 ramp through complete passes, so that lookup, binding, tile
// loading and sampling are tested together by the pixels they produce.
class KivRayTracerTexturedPassTest : public ::testing::Test {
  protected:
    KivRayTracerTexturedPassTest() {
        const int32_t material = mScene.AddMaterial("ramp", KivColor{1.0f, 1.0f, 1.0f});
        KivTextureMatProp& map = mScene.Material(material)->maps[KivTexturePurpose::Diffuse];
        std::strcpy(map.path, "/images/ramp.png");
        map.layerID = kLayer;
        std::strcpy(map.textureName, "ramp");
        // The quad's texture coordinates are its x and y, 0 to 1; the camera looks at its
        // centre.
        mScene.AddMesh(BridgeSceneKit::Quad(1.0f, 1.0f, -2.0f, 0.5f, 0.5f), material);
        mScene.Finish();
        mFrame.PlaceCamera({0.5f, 0.5f, 0.0f});
        mFrame.state->settings.faceStyle = KivFaceStyle::UnlitTexture;
        mFrame.state->textureSizeCallback = &BridgeSceneKit::HostHasSizes;
        // A render also needs the texels, so the pixel callback is set besides the size callback
        // that the other fixture makes do with.
        mFrame.state->texturePixelsCallback = &BridgeSceneKit::HostHasSizes;
    }
    void Save(const char* name) { mFrame.Keep(name); }

    // Declared first and so destroyed last: the host is still there while the bridge, the frame
    // and the scene are taken down.
    RampTextureHost mHost{64, 64};
    BridgeSceneKit::HostScene mScene;
    BridgeSceneKit::HostFrame mFrame{64, 64};
    KivRayTracer mBridge{KivRayTracerViewServices()};
};

TEST_F(KivRayTracerTexturedPassTest, AnAsymmetricTextureAppearsUnflippedInUnlitStyle) {
    ASSERT_TRUE(mFrame.Pass(mBridge, mScene));
    Save("unlit-ramp.png");
    // The four pixels lie 12 to each side of the centre at 32, well inside the quad, on its middle
    // row and middle column.
    const float* left = mFrame.Pixel(20, 32);
    const float* right = mFrame.Pixel(44, 32);
    const float* top = mFrame.Pixel(32, 20);
    const float* bottom = mFrame.Pixel(32, 44);
    // The image's left column on the quad's left, its top row at the top of the frame.
    EXPECT_GT(right[0] - left[0], 0.3f) << left[0] << " " << right[0];
    EXPECT_GT(bottom[1] - top[1], 0.3f) << top[1] << " " << bottom[1];
    // Red may change only across and green only down. With the axes swapped, these two checks
    // would fail.
    EXPECT_NEAR(left[1], right[1], 0.05f);
    EXPECT_NEAR(top[0], bottom[0], 0.05f);
}

// Hiding is asked for between passes, but the picture changes only when a new render starts with
// pass 0.
TEST_F(KivRayTracerTexturedPassTest, AHiddenTextureVanishesAtTheNextFirstPass) {
    mFrame.state->settings.faceStyle = KivFaceStyle::RayTraced;
    ASSERT_TRUE(mFrame.Pass(mBridge, mScene));
    // Kept as numbers and not as pointers, since the later passes render into the same frame.
    const float shownRight = mFrame.Pixel(44, 32)[0];
    const float shownLeft = mFrame.Pixel(20, 32)[0];
    ASSERT_GT(shownRight - shownLeft, 0.1f);  // the ramp is there

    KivMarvaneTextureKey hidden;
    hidden.MakeDefaultMarvaneTextureKey(~kLayer, "ramp");
    KivVRect whole{};
    // Only notes the request. The pass with number 1 that follows must still show the ramp,
    // because textures and shaders are not rebuilt in the middle of a progressive render.
    mBridge.UpdateTexture(hidden, whole, mFrame.state.get(), mScene.List());
    // A later pass of the same render keeps what it built; the next first pass rebuilds.
    mFrame.state->progressivePass = 1;
    ASSERT_TRUE(mFrame.Pass(mBridge, mScene));
    EXPECT_GT(mFrame.Pixel(44, 32)[0] - mFrame.Pixel(20, 32)[0], 0.1f);
    mFrame.state->progressivePass = 0;
    ASSERT_TRUE(mFrame.Pass(mBridge, mScene));
    Save("hidden-ramp.png");
    // With the ramp gone, both sides of the quad have nearly the same red; before, they differed
    // by more than 0.1.
    EXPECT_NEAR(mFrame.Pixel(44, 32)[0], mFrame.Pixel(20, 32)[0], 0.02f);
    EXPECT_GT(mFrame.Pixel(44, 32)[0], 0.05f);  // the quad is still lit, only untextured
}

}  // namespace
