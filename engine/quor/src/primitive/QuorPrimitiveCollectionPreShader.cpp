/*
 * Completes the surface record at a hit on a collection's primitive, combining what the primitive
 * computes from the hit point with what the collection holds for all its primitives.
 */
#include "engine/quor/src/primitive/QuorPrimitiveCollectionPreShader.h"

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"

namespace Quor {

PrimitiveCollectionPreShader::PrimitiveCollectionPreShader(Shader* shader,
                                                           PrimitiveCollection* owner)
    : PreShader(shader, nullptr, owner) {}

PrimitiveCollection* PrimitiveCollectionPreShader::getCollection() const {
    // The owner was given as a collection; TransformedGeometry is its direct, non-virtual base.
    return static_cast<PrimitiveCollection*>(mpOwner);
}

void PrimitiveCollectionPreShader::preShade(int index, const float4& /*barycentric*/,
                                            const float4& point, SurfaceContext* surface) const {
    PrimitiveCollection* collection = getCollection();
    // Without an owner the three pointers are cleared, so the record does not keep those of an
    // earlier hit.
    if (collection == nullptr) {
        surface->mpGeometry = nullptr;
        surface->mpLightCollection = nullptr;
        surface->mpVirtualLightCollection = nullptr;
        surface->mPrimitiveIndex = index;
        return;
    }
    // The index is the primitive's position in the collection's list, which the tree build
    // reorders, so it must come from a query on the current tree.
    if (const Primitive* primitive = collection->getPrimitive(index)) {
        primitive->updateSurfaceContextFromIntersectionPoint(point, surface);
    }
    // Written after the primitive's own update, so the collection's values stand whatever that
    // call stored.
    surface->mpGeometry = collection;
    surface->mpLightCollection = collection->getLightCollectionPtr();
    surface->mpVirtualLightCollection = collection->getVirtualLightCollectionPtr();
    surface->mPrimitiveIndex = index;
}

}  // namespace Quor
