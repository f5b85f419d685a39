// The records of translated meshes, kept per placement in chains under the placement's id:
// replacing a record anywhere in a chain keeps the others in order, and a placement finds
// only its own record.

#include "engine/shared/KivRayTracerMeshRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/source/KivDisplayListNode.h"

namespace {

using Record = KivRayTracerMeshRecord;

// The node is the one field filled in, because it tells records under the same id apart; the rest
// stays as make_unique leaves it.
std::unique_ptr<Record> MadeFor(const KivDisplayListNode* node) {
    auto record = std::make_unique<Record>();
    record->fNode = node;
    return record;
}

// Follows the owning fNextWithSameID links from the head. The pointers are borrowed and hold while
// records keeps the chain unchanged. A key without records gives an empty vector.
std::vector<const Record*> Chain(const KivRayTracerMeshRecords& records, const KivZUID& key) {
    std::vector<const Record*> chain;
    for (const Record* r = records.FirstWithID(key); r != nullptr; r = r->fNextWithSameID.get())
        chain.push_back(r);
    return chain;
}

TEST(KivRayTracerMeshRecords, ReplacingAnyRecordOfAChainKeepsTheOthersInOrder) {
    const KivZUID key("6a1f0c2e-0000-4000-8000-000000000001");
    KivDisplayListNode nodes[3]{};
    // A fresh container for each position: 0 replaces the head of the chain, 1 a link in the
    // middle and 2 the tail.
    for (int replaced = 0; replaced < 3; ++replaced) {
        KivRayTracerMeshRecords records;
        std::vector<const Record*> kept;
        // A null old record makes Put append, so the chain must list the records in the order they
        // were put.
        for (const KivDisplayListNode& node : nodes)
            kept.push_back(records.Put(key, nullptr, MadeFor(&node)));
        ASSERT_EQ(Chain(records, key), kept);

        Record* old = records.OfPlacement(key, &nodes[replaced]);
        ASSERT_EQ(old, kept[replaced]);
        // kept takes the new pointer at the same index, so the comparison below also fails if the
        // new record is appended instead of taking the old one's place.
        kept[replaced] = records.Put(key, old, MadeFor(&nodes[replaced]));
        EXPECT_EQ(Chain(records, key), kept) << "replacing record " << replaced;
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(records.OfPlacement(key, &nodes[n]), kept[n]);
    }
}

TEST(KivRayTracerMeshRecords, APlacementFindsOnlyItsOwnRecord) {
    const KivZUID first("6a1f0c2e-0000-4000-8000-000000000002");
    const KivZUID second("6a1f0c2e-0000-4000-8000-000000000003");
    KivDisplayListNode a{};
    KivDisplayListNode b{};
    KivRayTracerMeshRecords records;
    EXPECT_TRUE(records.Empty());
    EXPECT_EQ(records.OfPlacement(first, &a), nullptr);
    const Record* ofA = records.Put(first, nullptr, MadeFor(&a));
    EXPECT_EQ(records.OfPlacement(first, &a), ofA);
    EXPECT_EQ(records.OfPlacement(first, &b), nullptr) << "same id, another node";
    EXPECT_EQ(records.OfPlacement(second, &a), nullptr) << "same node, another id";
    EXPECT_EQ(records.FirstWithID(second), nullptr);
    records.Clear();
    EXPECT_TRUE(records.Empty());
    EXPECT_EQ(records.FirstWithID(first), nullptr);
}

}  // namespace
