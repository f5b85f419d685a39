/*
 * The tests wrap two key types, a local number key and the host's id-and-name key, in
 * TulAbstractTextureKey and check that the wrapper hands its operations on to the wrapped type.
 * The free functions beside NumberKey supply its behaviour, found through its namespace when the
 * wrapper is built around it. Matching is a directed question, stored key first and probe second,
 * with null keys and keys of different types as special cases. The last test runs the same
 * matching through a list search.
 */
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"

#include <gtest/gtest.h>

#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"

namespace example {

// A key type of its own: a number, null when negative, whose match is deliberately
// one-sided (a stored 0 matches every probe).
struct NumberKey {
    int number = 0;
    gml::Vector4f frame{0, 1, 0, 1};
};
// Stored 0 with probe 5 is true by the first half; stored 5 with probe 0 fails both halves.
bool MatchesKey(const NumberKey& stored, const NumberKey& probe) {
    return stored.number == 0 || stored.number == probe.number;
}
// The factor keeps hash and number apart: 6 gives 60, so returning the bare number would be
// noticed.
int ComputeHash(const NumberKey& key) {
    return key.number * 10;
}
bool IsNullKey(const NumberKey& key) {
    return key.number < 0;
}
int DoGetTextureSizeFunction(const NumberKey& key, RenderDrawBuffer* buffer) {
    // The size request writes the width and the pixel request the height, with return codes 7 and
    // 8, so a swapped call shows up.
    buffer->imageWidth = key.number;
    return 7;
}
int DoGetTexturePixels(const NumberKey& key, RenderDrawBuffer* buffer) {
    buffer->imageHeight = key.number;
    return 8;
}
void SetSubRect(NumberKey& key, const gml::Vector4f& frame) {
    key.frame = frame;
}
gml::Vector4f GetSubRectUVFrame(const NumberKey& key) {
    return key.frame;
}

}  // namespace example

namespace {

TulAbstractTextureKey Number(int n) {
    return TulAbstractTextureKey(example::NumberKey{n});
}

TulAbstractTextureKey Host(int id, const char* name) {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(id, name);
    return TulAbstractTextureKey(key);
}

TEST(AbstractTextureKey, NullKeysMatchOnlyEachOther) {
    const TulAbstractTextureKey empty;
    EXPECT_TRUE(empty.IsNullKey());
    EXPECT_TRUE(TulTextureKeysMatch(empty, TulAbstractTextureKey()));
    EXPECT_TRUE(TulTextureKeysMatch(empty, Number(-1)));
    // Neither wrapper is empty here: both hold a key that reports itself null, and that outweighs
    // the difference in type.
    EXPECT_TRUE(TulTextureKeysMatch(Host(-1, "a"), Number(-3)));
    EXPECT_FALSE(TulTextureKeysMatch(empty, Number(4)));
    EXPECT_FALSE(TulTextureKeysMatch(Number(4), empty));
    // A null concept pointer must be answered with false, not dereferenced.
    EXPECT_FALSE(Number(4).Concept()->Matches(nullptr));
}

TEST(AbstractTextureKey, KeysOfDifferentTypesNeverMatch) {
    // Number 0 as stored matches every number, yet no host key.
    EXPECT_TRUE(TulTextureKeysMatch(Number(0), Number(5)));
    EXPECT_FALSE(TulTextureKeysMatch(Number(0), Host(0, "")));
    EXPECT_FALSE(TulTextureKeysMatch(Host(5, "@AllTextures@"), Number(5)));
    // The stored wildcard name accepts another name under the same id 5.
    EXPECT_TRUE(TulTextureKeysMatch(Host(5, "@AllTextures@"), Host(5, "leaf.png")));
}

TEST(AbstractTextureKey, TheStoredKeyDecides) {
    EXPECT_TRUE(TulTextureKeysMatch(Number(0), Number(5)));
    EXPECT_FALSE(TulTextureKeysMatch(Number(5), Number(0)));
}

TEST(AbstractTextureKey, CopiesAreDeep) {
    TulAbstractTextureKey original = Host(3, "wood");
    TulAbstractTextureKey copy = original;
    // If both wrappers shared one key, this change would show through the original as well.
    copy.SetSubRect(gml::Vector4f(0.25f, 0.5f, 0, 1));
    EXPECT_EQ(original.GetSubRectUVFrame(), gml::Vector4f(0, 1, 0, 1));
    EXPECT_EQ(copy.GetSubRectUVFrame(), gml::Vector4f(0.25f, 0.5f, 0, 1));
    // The sub-rectangle is part of a host key's identity, so changing it ends the match.
    EXPECT_FALSE(TulTextureKeysMatch(original, copy));

    TulAbstractTextureKey assigned;
    assigned = copy;
    // Self-assignment must not destroy the key before copying it; the match below proves it
    // survived.
    assigned = assigned;
    EXPECT_TRUE(TulTextureKeysMatch(assigned, copy));
    assigned = TulAbstractTextureKey();
    EXPECT_TRUE(assigned.IsEmpty());
    ASSERT_NE(copy.KeyAs<KivMarvaneTextureKey>(), nullptr);
    EXPECT_EQ(copy.KeyAs<KivMarvaneTextureKey>()->layerID, 3);
    // Asking for the wrong type gives a null pointer, not a reinterpreted key.
    EXPECT_EQ(copy.KeyAs<example::NumberKey>(), nullptr);
}

TEST(AbstractTextureKey, OperationsReachTheWrappedKey) {
    const TulAbstractTextureKey key = Number(6);
    RenderDrawBuffer buffer;
    EXPECT_EQ(key.DoGetTextureSizeFunction(&buffer), 7);
    EXPECT_EQ(key.DoGetTexturePixels(&buffer), 8);
    EXPECT_EQ(buffer.imageWidth, 6);
    EXPECT_EQ(buffer.imageHeight, 6);
    EXPECT_EQ(key.ComputeHash(), 60);

    const TulAbstractTextureKey empty;
    // With no key to forward to, the wrapper answers for itself: a fixed code, hash 0 and the full
    // frame.
    EXPECT_EQ(empty.DoGetTextureSizeFunction(&buffer), TulAbstractTextureKey::kNoTextureSource);
    EXPECT_EQ(empty.DoGetTexturePixels(&buffer), TulAbstractTextureKey::kNoTextureSource);
    EXPECT_EQ(empty.ComputeHash(), 0);
    EXPECT_EQ(empty.GetSubRectUVFrame(), gml::Vector4f(0, 1, 0, 1));
}

TEST(AbstractTextureKey, ListLookupFindsTheFirstMatch) {
    std::vector<TulAbstractTextureKey> list;
    EXPECT_EQ(KivFindTextureFromMarvaneId(Host(1, "a"), list), list.end());
    list.push_back(Host(2, "b"));
    list.push_back(Host(1, "@AllTextures@"));
    list.push_back(Host(1, "a"));
    // The wildcard entry at index 1 wins over the exact one at index 2, because the search stops
    // at the first match.
    EXPECT_EQ(KivFindTextureFromMarvaneId(Host(1, "a"), list) - list.begin(), 1);
    const auto& constList = list;
    EXPECT_EQ(KivFindTextureFromMarvaneIdConst(Host(2, "b"), constList) - constList.begin(), 0);
    EXPECT_EQ(KivFindTextureFromMarvaneIdConst(Host(3, "b"), constList), constList.end());
}

}  // namespace
