/*
 * Checks how a host texture key is built, copied, compared and hashed, and how a request for it
 * travels to the host. A key joins a layer ID, a name and an optional sub-rectangle, and hashing
 * has to agree with matching, wildcard names included. Requests go through a global pointer to a
 * provider, which holds the callbacks and context taken from the render state. Because the
 * provider and the fake host's log are globals, the tests that touch them hold a guard that
 * restores the one and clears the other.
 */
#include "scene/source/KivMarvaneTextureKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"

namespace {

KivMarvaneTextureKey Key(int id, const char* name) {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(id, name);
    return key;
}

// The key is taken by value, so the caller's key stays without a rectangle. The order is u start,
// u end, v start, v end.
KivMarvaneTextureKey WithRect(KivMarvaneTextureKey key, float u0, float u1, float v0, float v1) {
    SetSubRect(key, gml::Vector4f(u0, u1, v0, v1));
    return key;
}

TEST(MarvaneTextureKey, MatchingFollowsIdNameAndSubRectangle) {
    // NaN is unequal even to itself, so a key with NaN in its rectangle doesn't match an identical
    // one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        KivMarvaneTextureKey a, b;
        bool match;
    } cases[] = {
        {"same", Key(5, "bark"), Key(5, "bark"), true},
        {"wildcard second", Key(5, "bark"), Key(5, "@AllTextures@"), true},
        {"wildcard first", Key(5, "@AllTextures@"), Key(5, "bark"), true},
        {"wildcard other layer", Key(6, "@AllTextures@"), Key(5, "bark"), false},
        {"other names", Key(5, "bark"), Key(5, "leaf"), false},
        {"both empty", Key(5, nullptr), Key(5, ""), true},
        {"prefix only", Key(5, "@AllTextures"), Key(5, "bark"), false},
        {"one sub-rectangle", WithRect(Key(5, "bark"), 0, 0.5f, 0, 1), Key(5, "bark"), false},
        {"equal sub-rectangles", WithRect(Key(5, "bark"), 0, 0.5f, 0, 1),
         WithRect(Key(5, "bark"), 0, 0.5f, 0, 1), true},
        {"other sub-rectangles", WithRect(Key(5, "bark"), 0, 0.5f, 0, 1),
         WithRect(Key(5, "bark"), 0, 0.5f, 0, 0.999f), false},
        {"NaN sub-rectangles", WithRect(Key(5, "bark"), nan, 0.5f, 0, 1),
         WithRect(Key(5, "bark"), nan, 0.5f, 0, 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.SameMarvaneKeyAs(c.b), c.match) << c.what;
        EXPECT_EQ(MatchesKey(c.a, c.b), c.match) << c.what;
        if (c.match) {
            // Keys that match must hash alike. The wildcard matches both "bark" and "leaf" on its
            // layer, so the hash can't depend on the name. Keys that don't match may still share a
            // hash, so nothing is asked of them.
            EXPECT_EQ(ComputeHash(c.a), ComputeHash(c.b)) << c.what;
        }
    }
}

TEST(MarvaneTextureKey, NullIdsAndTheEmptyKey) {
    const KivMarvaneTextureKey empty;
    EXPECT_TRUE(empty.IsNullKey());
    // This ID counts as null even with a name, while 0 and -2 are ordinary IDs even with an empty
    // one.
    EXPECT_TRUE(IsNullKey(Key(47789, "x")));
    EXPECT_FALSE(IsNullKey(Key(0, "")));
    EXPECT_FALSE(IsNullKey(Key(-2, "")));

    KivMarvaneTextureKey used = WithRect(Key(9, "bark"), 0.1f, 0.2f, 0.3f, 0.4f);
    used.ZeroMem();
    // The cleared ID is -1 and not 0, because 0 is a usable layer.
    EXPECT_EQ(used.layerID, -1);
    EXPECT_EQ(used.hasSubRect, 0);
    for (char ch : used.name)
        ASSERT_EQ(ch, 0);
    for (float f : used.subRect)
        EXPECT_EQ(f, 0.0f);
}

TEST(MarvaneTextureKey, UVFrameCountsOnlyWithTheFlag) {
    KivMarvaneTextureKey key = Key(1, "a");
    key.subRect[0] = 0.7f;  // ignored while the flag is clear
    // Without the flag the frame is the whole texture, 0 to 1 both ways, whatever the stored
    // numbers are.
    EXPECT_EQ(GetSubRectUVFrame(key), gml::Vector4f(0, 1, 0, 1));
    SetSubRect(key, gml::Vector4f(0.25f, 0.75f, 0.1f, 0.9f));
    EXPECT_EQ(key.hasSubRect, 1);
    EXPECT_EQ(GetSubRectUVFrame(key), gml::Vector4f(0.25f, 0.75f, 0.1f, 0.9f));
}

TEST(MarvaneTextureKey, NamesAreCutAndAlwaysTerminated) {
    const std::string longName(3000, 'n');
    KivMarvaneTextureKey key = WithRect(Key(3, "x"), 0, 1, 0, 0.5f);
    // Renaming replaces the ID and the name only. A key reused for another texture keeps its old
    // rectangle until that is set or cleared.
    key.MakeDefaultMarvaneTextureKey(4, longName.c_str());
    EXPECT_EQ(key.layerID, 4);
    EXPECT_EQ(std::strlen(key.name), 2047u);
    EXPECT_EQ(key.hasSubRect, 1);  // kept

    // A host-written name that fills the whole field is copied cut to 2,047 characters.
    KivMarvaneTextureKey full;
    full.layerID = 2;
    // No terminator is left in this name, so reading it as a plain C string would run past the
    // field. Copying and comparing have to stop by length.
    std::memset(full.name, 'h', sizeof full.name);
    const KivMarvaneTextureKey copy(full);
    EXPECT_EQ(copy.name[2047], '\0');
    EXPECT_EQ(std::strlen(copy.name), 2047u);
    EXPECT_TRUE(copy.SameMarvaneKeyAs(full));  // compared over 2,047 characters
    KivMarvaneTextureKey assigned;
    assigned = full;
    EXPECT_EQ(assigned.name[2047], '\0');
    assigned.CopyFrom(WithRect(Key(8, "z"), 1, 2, 3, 4));
    EXPECT_EQ(assigned.layerID, 8);
    EXPECT_STREQ(assigned.name, "z");
    EXPECT_EQ(assigned.name[1], '\0');
    // CopyFrom takes the rectangle along, and values outside 0 to 1 pass unchanged.
    EXPECT_EQ(GetSubRectUVFrame(assigned), gml::Vector4f(1, 2, 3, 4));
}

// A fake host: records what it was asked and answers with a fixed code.
struct HostLog {
    // The addresses are kept for identity checks and are good only while the test's objects live.
    const KivMarvaneTextureKey* key = nullptr;
    RenderDrawBuffer* buffer = nullptr;
    void* context = nullptr;
    int sizeCalls = 0, pixelCalls = 0;
};
HostLog gHost;

int16_t HostSize(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void* context) {
    // The log is rebuilt on each call: the pointers are those of the latest request, and both
    // counters carry over with one of them raised.
    gHost = HostLog{&key, buffer, context, gHost.sizeCalls + 1, gHost.pixelCalls};
    buffer->imageWidth = 64;
    return 11;
}

int16_t HostPixels(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void* context) {
    gHost = HostLog{&key, buffer, context, gHost.sizeCalls, gHost.pixelCalls + 1};
    // The code differs from the 11 of the size callback, so mixed-up callbacks would show in the
    // result.
    return -12;
}

// Puts the provider globals back after a test.
class ProviderGuard {
  public:
    ProviderGuard() : mProvider(gTexProvider), mPointer(gHostTextureProvider) {}
    ~ProviderGuard() {
        gTexProvider = mProvider;
        gHostTextureProvider = mPointer;
        // The log is cleared too, since a later test expects its call counts to start at 0.
        gHost = HostLog{};
    }

  private:
    KivHostTextureProvider mProvider;
    KivHostTextureProvider* mPointer;
};

TEST(HostTextureProvider, RequestsReachTheBoundHostUnchanged) {
    const ProviderGuard guard;
    RenderState state;
    int context = 0;
    state.textureSizeCallback = &HostSize;
    state.texturePixelsCallback = &HostPixels;
    state.textureContext = &context;
    gTexProvider.flag = true;
    KivBindHostTextureProvider(state);
    EXPECT_EQ(gHostTextureProvider, &gTexProvider);
    EXPECT_TRUE(gTexProvider.flag);  // the bind leaves the flag alone

    const TulAbstractTextureKey key(Key(7, "stone"));
    RenderDrawBuffer buffer;
    EXPECT_EQ(key.DoGetTextureSizeFunction(&buffer), 11);
    EXPECT_EQ(gHost.sizeCalls, 1);
    EXPECT_EQ(gHost.buffer, &buffer);
    EXPECT_EQ(gHost.context, &context);
    // The host must see the key stored inside the wrapper, so addresses are compared and not
    // contents.
    EXPECT_EQ(gHost.key, key.KeyAs<KivMarvaneTextureKey>());  // the key itself, not a copy
    EXPECT_EQ(buffer.imageWidth, 64);
    EXPECT_EQ(key.DoGetTexturePixels(&buffer), -12);
    EXPECT_EQ(gHost.pixelCalls, 1);
}

TEST(HostTextureProvider, NoProviderMeansNoCall) {
    const ProviderGuard guard;
    // Two ways of having no host are covered: no provider at all, and below a provider whose
    // callbacks are still null. Both return the same code without a call.
    gHostTextureProvider = nullptr;
    RenderDrawBuffer buffer;
    const KivMarvaneTextureKey key = Key(7, "stone");
    EXPECT_EQ(DoGetTextureSizeFunction(key, &buffer), kKivNoTextureProvider);
    EXPECT_EQ(DoGetTexturePixels(key, &buffer), kKivNoTextureProvider);
    gTexProvider = KivHostTextureProvider();
    gHostTextureProvider = &gTexProvider;
    EXPECT_EQ(DoGetTextureSizeFunction(key, &buffer), kKivNoTextureProvider);
    EXPECT_EQ(gHost.sizeCalls, 0);
}

TEST(HostTextureProvider, FilledFromTheRenderState) {
    RenderState state;
    int context = 0;
    state.textureSizeCallback = &HostSize;
    state.texturePixelsCallback = &HostPixels;
    state.textureContext = &context;
    KivHostTextureProvider provider;
    EXPECT_EQ(provider.sizeCallback, nullptr);
    EXPECT_FALSE(provider.flag);
    // 256 has a zero low byte, so a flag cut to 8 bits would come out false. Any nonzero value has
    // to give true.
    for (int32_t flag : {0, 1, 256}) {
        state.textureRequestFlag = flag;
        // Unlike the bind above, this fill also sets the flag. It works on a local provider, so no
        // guard is needed.
        MakeKivHostTextureRequestProviderFromRenderState(provider, state);
        EXPECT_EQ(provider.flag, flag != 0);
    }
    EXPECT_EQ(provider.sizeCallback, &HostSize);
    EXPECT_EQ(provider.pixelsCallback, &HostPixels);
    EXPECT_EQ(provider.context, &context);
}

}  // namespace
