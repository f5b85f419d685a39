/*
 * Looks up, splices and frees the per-id record chains; a chain's head sits in the map and each
 * record owns its successor, so handing over a pointer hands over the whole tail.
 */
#include "engine/shared/KivRayTracerMeshRecords.h"

#include "base/math/KivLegacyMatrix.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"

KivRayTracerMeshRecord::KivRayTracerMeshRecord() {
    // fMatrix is the one plain field without a default initializer.
    KivIdentityMatrix(fMatrix);
}

KivRayTracerMeshRecord::~KivRayTracerMeshRecord() {
    // The chain is released front to back without recursing through it.
    std::unique_ptr<KivRayTracerMeshRecord> next = std::move(fNextWithSameID);
    // The assignment detaches the successor before destroying the old record, whose own destructor
    // then finds no tail.
    while (next != nullptr)
        next = std::move(next->fNextWithSameID);
}

KivRayTracerMeshRecords::Record* KivRayTracerMeshRecords::OfPlacement(
    const KivZUID& key, const KivDisplayListNode* node) const {
    for (Record* record = FirstWithID(key); record != nullptr;
         record = record->fNextWithSameID.get())
        if (record->fNode == node) return record;
    return nullptr;
}

KivRayTracerMeshRecords::Record* KivRayTracerMeshRecords::FirstWithID(const KivZUID& key) const {
    const auto found = fChains.find(key);
    return found != fChains.end() ? found->second.get() : nullptr;
}

KivRayTracerMeshRecords::Record* KivRayTracerMeshRecords::Put(const KivZUID& key, Record* replaced,
                                                              std::unique_ptr<Record> record) {
    Record* stored = record.get();
    const auto found = fChains.find(key);
    if (found == fChains.end()) {
        fChains.emplace(key, std::move(record));
        return stored;
    }
    if (found->second.get() == replaced) {
        // The tail must move first, since the next assignment destroys replaced and whatever it
        // still owns.
        record->fNextWithSameID = std::move(replaced->fNextWithSameID);
        found->second = std::move(record);
        return stored;
    }
    Record* previous = found->second.get();
    // Stops before replaced, or at the last record. With A, B, C and replaced B, previous is A,
    // record adopts C, and storing it destroys B.
    while (previous->fNextWithSameID != nullptr && previous->fNextWithSameID.get() != replaced)
        previous = previous->fNextWithSameID.get();
    if (replaced != nullptr && previous->fNextWithSameID.get() == replaced)
        record->fNextWithSameID = std::move(replaced->fNextWithSameID);
    previous->fNextWithSameID = std::move(record);
    return stored;
}
