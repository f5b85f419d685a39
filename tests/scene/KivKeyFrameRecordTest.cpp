/*
 * Follows key frame records through creation, handing over of tracks, list insertion, deep copying
 * and release. The helpers build records from the Kiv allocator, because the release functions
 * under test give the blocks back to it. Tests that count blocks declare CountingAllocatorHooks
 * before their first allocation and expect no live blocks at the end, which exposes leaks. The
 * allocation failure tests run their body under ExpectCleanUnderEachAllocationFailure, so that
 * body has to free whatever it managed to get.
 */
#include "scene/source/KivKeyFrameRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivSceneLists.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// The caller owns the track until a key frame takes it. The name is copied without a length check,
// so it must fit the list entry's array. Sample i carries i + 1 in its first value and again deep
// in its host data, so that a copy that stops short or mixes up samples is noticed.
KivAnimationData* Track(KivAnimType type, int count, const char* name = "") {
    KivAnimationData* track = KivCreateAnimation(static_cast<int>(type), count);
    // An ASSERT macro needs a function returning void, so this only records the failure and
    // carries on. Callers must therefore make sure that allocation succeeds.
    EXPECT_NE(track, nullptr);
    std::strcpy(track->list.name, name);
    for (int i = 0; i < count; ++i) {
        track->samples[i].value[0] = static_cast<float>(i + 1);
        track->samples[i].hostData68[511] = static_cast<uint8_t>(i + 1);
    }
    return track;
}

KivAnimType Type(int t) {
    return static_cast<KivAnimType>(t);
}

// The holder is built in a Kiv allocator block because KivKillKeyframeData releases it with the
// key frame. Call this only on a key frame without a holder, as the old pointer is overwritten and
// not released.
void GiveHolder(KivKeyFrame& k, int value) {
    k.trackHolder =
        new (KivMemoryAllocLog(sizeof(KivAnimationTrackHolder), __FILE__, __LINE__, true))
            KivAnimationTrackHolder{};
    k.trackHolder->value = value;
}

// The record and its name are two separate blocks, and both belong to the key frame once the
// result is assigned to it. The name's block includes the terminator, so "ArmP" takes 5 bytes.
KivPreservation* Preservation(const char* name) {
    auto* p = new (KivMemoryAllocLog(sizeof(KivPreservation), __FILE__, __LINE__, true))
        KivPreservation{};
    p->name =
        static_cast<char*>(KivMemoryAllocLog(std::strlen(name) + 1, __FILE__, __LINE__, true));
    std::strcpy(p->name, name);
    p->value = 31;
    return p;
}

// A key frame with a rotation track of four samples, a translation track, host tracks 7
// and 22, one untyped track, a holder with two named tracks, a preservation and runtime
// words.
KivKeyFrame* RichKeyFrame() {
    KivKeyFrame* k = KivCreateKeyframe();
    std::strcpy(k->list.name, "Arm");
    std::strcpy(k->objectName, "ArmMesh");
    k->nodeID = 4;
    AddToKeyframeType(KivAnimType::Rotation, k, Track(KivAnimType::Rotation, 4, "rot"), 0);
    AddToKeyframeType(KivAnimType::Translation, k, Track(KivAnimType::Translation, 2), 0);
    AddToKeyframeType(Type(7), k, Track(Type(7), 1), 0);
    AddToKeyframeType(Type(22), k, Track(Type(22), 3), 0);
    k->untypedTracks[1] = Track(Type(0), 1);
    // The holder has to exist before the next two calls, since a holder track added without one is
    // not taken over and would leak.
    GiveHolder(*k, 17);
    AddToKeyframeType(KivAnimType::TrackHolder, k, Track(KivAnimType::TrackHolder, 2, "a"), 0);
    // A track without samples makes the copy and release paths deal with a null sample pointer.
    AddToKeyframeType(KivAnimType::TrackHolder, k, Track(KivAnimType::TrackHolder, 0, "b"), 0);
    k->preservation = Preservation("ArmP");
    // Nonzero marks let the tests tell whether the runtime words were kept, cleared or copied.
    k->runtimeWord872 = 0xdeadbeef;
    k->runtimeWord880 = 0xfeedface;
    return k;
}

void Destroy(KivKeyFrame* k) {
    KivKillKeyframeData(k, true);
    KivMemoryFree(k);
}

std::vector<std::string> Ids(KivKeyFrame* head) {
    std::vector<std::string> ids;
    // An id may fill its array and then has no terminator, so its length is bounded by the array
    // size.
    for (KivKeyFrame* k = head; k != nullptr; k = KivListNext(k))
        ids.emplace_back(k->uniqueID, strnlen(k->uniqueID, sizeof(k->uniqueID)));
    return ids;
}

KivKeyFrame* WithId(const char* id) {
    KivKeyFrame* k = KivCreateKeyframe();
    // strncpy fills the rest of the array with zeros and writes no terminator when the id takes up
    // all of it, which Ids allows for.
    std::strncpy(k->uniqueID, id, sizeof(k->uniqueID));
    return k;
}

}  // namespace

TEST(KivKeyFrameRecord, CreatedRecordsAreZeroApartFromTheKind) {
    CountingAllocatorHooks hooks;
    KivKeyFrame* k = KivCreateKeyframe();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->kind, KivKeyFrameKind::Plain);
    // The kind is the one field that creation sets, so it is cleared before the whole record is
    // compared with zeros.
    k->kind = static_cast<KivKeyFrameKind>(0);
    // This buffer serves both comparisons, so three samples must take at least as many bytes as
    // one KivKeyFrame; otherwise memcmp would read past its end.
    const std::vector<uint8_t> zero(3 * sizeof(KivAnimationSample), 0);
    EXPECT_EQ(std::memcmp(k, zero.data(), sizeof(KivKeyFrame)), 0);
    KivMemoryFree(k);

    KivAnimationData* track = KivCreateAnimation(19, 3);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->type, 19);
    EXPECT_EQ(track->sampleCount, 3);
    EXPECT_EQ(std::memcmp(track->samples, zero.data(), 3 * sizeof(KivAnimationSample)), 0);
    KivMemoryFree(track->samples);
    KivMemoryFree(track);
    KivAnimationData* empty = KivCreateAnimation(1, 0);
    // A count of 0 allocates the track record alone, so there is one block to free.
    EXPECT_EQ(empty->samples, nullptr);
    KivMemoryFree(empty);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivKeyFrameRecord, CreationFailsWithoutLeavingBlocks) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivKeyFrame* k = KivCreateKeyframe();
        // This takes two allocations, the record and its samples. If the second fails, the first
        // has to be released inside the call, because the null result leaves the caller nothing to
        // free.
        KivAnimationData* track = KivCreateAnimation(0, 5);
        EXPECT_EQ(k == nullptr || track == nullptr, hooks.FailureHappened());
        // Either creation can fail while the other succeeds, so each result is checked and freed
        // on its own.
        if (track != nullptr) {
            EXPECT_NE(track->samples, nullptr);  // never a count without its samples
            KivMemoryFree(track->samples);
            KivMemoryFree(track);
        }
        if (k != nullptr) KivMemoryFree(k);
    });
}

TEST(KivKeyFrameRecord, AddingATrackReplacesTheSlotsOldOne) {
    CountingAllocatorHooks hooks;
    KivKeyFrame* k = KivCreateKeyframe();
    AddToKeyframeType(KivAnimType::Scale, k, Track(KivAnimType::Scale, 5), 0);
    KivAnimationData* replacement = Track(KivAnimType::Scale, 1);
    AddToKeyframeType(KivAnimType::Scale, k, replacement, 0);
    EXPECT_EQ(k->scaleTrack, replacement);
    // Had the five-sample track been kept, the count would be 5 rather than 3.
    EXPECT_EQ(hooks.LiveBlocks(), 3u);  // key frame, track, samples
    AddToKeyframeType(Type(12), k, Track(Type(12), 1), 0);
    // The array starts at type 6, so type 12 lands in slot 12 - 6 = 6.
    EXPECT_NE(k->tracks6To18[6], nullptr);
    AddToKeyframeType(Type(19), k, Track(Type(19), 1), 0);
    EXPECT_NE(k->track19, nullptr);

    // Without a holder a holder track goes nowhere; beyond type 22 nothing happens.
    KivAnimationData* loose = Track(KivAnimType::TrackHolder, 1);
    // Neither this call nor the next takes or frees the track. It stays the test's own and can be
    // passed again once there is a holder.
    AddToKeyframeType(KivAnimType::TrackHolder, k, loose, 0);
    AddToKeyframeType(Type(23), k, loose, 0);
    GiveHolder(*k, 1);
    AddToKeyframeType(KivAnimType::TrackHolder, k, loose, 0);
    // Unlike the single slots, a holder collects its tracks in a list: the second goes behind the
    // first instead of replacing it.
    AddToKeyframeType(KivAnimType::TrackHolder, k, Track(KivAnimType::TrackHolder, 2), 0);
    ASSERT_NE(k->trackHolder->tracks, nullptr);
    EXPECT_EQ(k->trackHolder->tracks, &loose->list);
    EXPECT_NE(loose->list.next, nullptr);

    Destroy(k);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivKeyFrameRecord, KillingReleasesEverythingTheKeyFrameOwns) {
    CountingAllocatorHooks hooks;
    KivKeyFrame* k = RichKeyFrame();
    KivKillKeyframeData(k, false);
    // Tracks, samples, holder and preservation are all gone, and the one block left is the record.
    EXPECT_EQ(hooks.LiveBlocks(), 1u);  // the record itself stays the caller's
    EXPECT_EQ(k->rotationTrack, nullptr);
    EXPECT_EQ(k->untypedTracks[1], nullptr);
    EXPECT_EQ(k->trackHolder, nullptr);
    EXPECT_EQ(k->preservation, nullptr);
    EXPECT_EQ(k->runtimeWord872, 0xdeadbeefu);
    // A second call on the emptied record must find null pointers, or it would free blocks twice.
    // Passing true also clears the runtime words, which false had left alone.
    KivKillKeyframeData(k, true);
    EXPECT_EQ(k->runtimeWord872, 0u);
    EXPECT_EQ(k->runtimeWord880, 0u);
    KivMemoryFree(k);
    KivKillKeyframeData(nullptr, true);

    KivKeyFrame* head = RichKeyFrame();
    KivListAdd(KivListHead(head), &RichKeyFrame()->list);
    KivListAdd(KivListHead(head), &KivCreateKeyframe()->list);
    // In contrast to KivKillKeyframeData, this frees the records too, so head is invalid
    // afterwards.
    KivKillKeyframeList(head);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    KivKillKeyframeList(nullptr);
}

TEST(KivKeyFrameRecord, InsertionByIdGoesBeforeTheMatch) {
    KivKeyFrame* head = WithId("A");
    KivListAdd(KivListHead(head), &WithId("B")->list);
    KivListAdd(KivListHead(head), &WithId("C")->list);
    KivListInsertKeyframeID(head, "C", WithId("x"));
    KivListInsertKeyframeID(head, "B", WithId("y"));
    KivListInsertKeyframeID(head, "A", WithId("z"));  // the head's id is never compared
    KivListInsertKeyframeID(head, "none", WithId("w"));
    // From A, B, C the first two insertions give A, y, B, x, C. The id "A" matches only the head,
    // which is skipped, so z goes to the end, as does w for an unknown id. Since nothing is put
    // before the head, the caller's head pointer stays valid.
    EXPECT_EQ(Ids(head), (std::vector<std::string>{"A", "y", "B", "x", "C", "z", "w"}));
    KivKeyFrame* stray = WithId("s");
    // Without a list the new key frame is not taken over, and the test has to free it.
    KivListInsertKeyframeID(nullptr, "s", stray);
    EXPECT_EQ(stray->list.next, nullptr);
    KivMemoryFree(stray);
    KivKillKeyframeList(head);
}

TEST(KivKeyFrameRecord, HighestNodeIdSkipsTheIgnoredValue) {
    EXPECT_EQ(KivSceneHighestNodeID(nullptr), 0u);
    KivKeyFrame* head = KivCreateKeyframe();
    head->nodeID = kKivIgnoredNodeID;
    // A list holding nothing but the ignored id gives 0, the same as no list at all.
    EXPECT_EQ(KivSceneHighestNodeID(head), 0u);
    for (uint32_t id : {3u, kKivIgnoredNodeID, 9u}) {
        KivKeyFrame* k = KivCreateKeyframe();
        k->nodeID = id;
        KivListAdd(KivListHead(head), &k->list);
    }
    EXPECT_EQ(KivSceneHighestNodeID(head), 9u);
    KivKillKeyframeList(head);
}

TEST(KivKeyFrameRecord, CopyIsDeepAndOwnsNothingOfTheSource) {
    CountingAllocatorHooks hooks;
    KivKeyFrame* source = RichKeyFrame();
    KivKeyFrame* copy = KivCreateKeyframe();
    KivCopyKeyframe(*copy, *source, false);

    EXPECT_STREQ(copy->objectName, "ArmMesh");
    EXPECT_EQ(copy->nodeID, 4u);
    ASSERT_NE(copy->rotationTrack, nullptr);
    EXPECT_NE(copy->rotationTrack, source->rotationTrack);
    EXPECT_NE(copy->rotationTrack->samples, source->rotationTrack->samples);
    EXPECT_EQ(copy->rotationTrack->sampleCount, 4);
    EXPECT_EQ(std::memcmp(copy->rotationTrack->samples, source->rotationTrack->samples,
                          4 * sizeof(KivAnimationSample)),
              0);
    EXPECT_STREQ(copy->rotationTrack->list.name, "");  // single tracks lose name and type
    EXPECT_EQ(copy->track22->sampleCount, 3);
    // The source track has type 22. A copied single track is identified by its slot, not by its
    // type field.
    EXPECT_EQ(copy->track22->type, 0);
    EXPECT_NE(copy->tracks6To18[1], nullptr);
    // Untyped tracks and runtime words stay behind; the copy keeps the empty values it was created
    // with.
    EXPECT_EQ(copy->untypedTracks[1], nullptr);
    EXPECT_EQ(copy->runtimeWord872, 0u);
    EXPECT_EQ(copy->runtimeWord880, 0u);

    ASSERT_NE(copy->trackHolder, nullptr);
    EXPECT_NE(copy->trackHolder, source->trackHolder);
    EXPECT_EQ(copy->trackHolder->value, 17);
    std::vector<std::string> names;
    // Holder tracks keep their names and order, unlike the single tracks above.
    for (KivList* t = copy->trackHolder->tracks; t != nullptr; t = t->next)
        names.emplace_back(t->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

    ASSERT_NE(copy->preservation, nullptr);
    EXPECT_NE(copy->preservation, source->preservation);
    EXPECT_STREQ(copy->preservation->name, "ArmP");
    EXPECT_EQ(copy->preservation->value, 31u);

    Destroy(source);
    // The source is already gone, so this read works only if the copy has samples of its own.
    // Track gave sample 3 the value 3 + 1 = 4.
    EXPECT_EQ(copy->rotationTrack->samples[3].value[0], 4.0f);
    Destroy(copy);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivKeyFrameRecord, CopyAndKillAreCleanWhateverAllocationFails) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivKeyFrame* source = nullptr;
        KivKeyFrame* copy = nullptr;
        // Setup runs inside Reliably because the helpers write through their allocations without
        // null checks. The failure is meant to hit the copy alone.
        hooks.Reliably([&] {
            source = RichKeyFrame();
            copy = KivCreateKeyframe();
        });
        try {
            // A failed allocation is reported by an exception, which leaves the copy partly
            // filled. It must still be in a state that Destroy can handle.
            KivCopyKeyframe(*copy, *source, false);
            EXPECT_FALSE(hooks.FailureHappened());
        } catch (const kiv_exception& e) {
            EXPECT_EQ(e.Code(), static_cast<uint32_t>(kKivErrOutOfMemory));
            EXPECT_TRUE(hooks.FailureHappened());
        }
        // Each of these source pointers is set, so the checks also hold where the copy's own is
        // still null. A pointer shared with the source would be freed twice by the two Destroy
        // calls.
        EXPECT_NE(copy->preservation, source->preservation);
        EXPECT_NE(copy->rotationTrack, source->rotationTrack);
        EXPECT_NE(copy->trackHolder, source->trackHolder);
        Destroy(copy);
        Destroy(source);
    });
}
