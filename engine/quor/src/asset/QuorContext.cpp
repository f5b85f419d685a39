/*
 * Builds the texture cache and type registry, then serves creations from them: named ones through
 * the factory, unnamed ones through a creator function looked up by kind. The cache is optional,
 * so its users test for it first.
 */
#include "engine/quor/src/asset/QuorContext.h"

#include <cstring>
#include <new>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/asset/QuorProcessorInfo.h"

namespace Quor {

Context::Context() {
    if (TextureCacheCreator createCache = ContextTextureCacheCreator()) {
        mTextureCache = createCache();
        if (!mTextureCache) throw std::bad_alloc();
    }
    mObjectFactory = new ObjectFactory;
    for (const RegisteredType& row : ContextRegisteredTypes()) {
        if (row.type == nullptr) continue;
        // A mismatch is only reported: the descriptor is still registered, under its own name and
        // not the row's.
        QUOR_KIV_ASSERT_MSG(
            row.type->name() != nullptr && std::strcmp(row.type->name(), row.name) == 0,
            "a registered descriptor names another class");
        mObjectFactory->registerType(*row.type);
    }
}

Context::~Context() = default;

Ref<Asset> Context::createByName(ContextKind kind, const char* name) {
    const AssetType* base = ContextKindBase(kind);
    if (!mObjectFactory || base == nullptr || name == nullptr) return nullptr;
    Ref<Asset> object = mObjectFactory->createOfType(name, *base);
    // Attached only after the kind check has passed, so an object of another kind never reaches
    // the cache.
    if (object && kind == ContextKind::Texture && mTextureCache) mTextureCache->attachTo(*object);
    return object;
}

Ref<RefCountedObject> Context::createObject(ContextObject object) {
    const ContextObjectCreator create = ContextObjectCreatorFor(object);
    return create == nullptr ? nullptr : Ref<RefCountedObject>(create());
}

void Context::setTextureCacheSize(unsigned long bytes) {
    if (mTextureCache) mTextureCache->setTextureCacheSize(bytes);
}

void Context::freeTemporaryMemory() {
    if (mTextureCache) mTextureCache->clear();
}

bool Context::setAllocator(IAllocator* allocator) {
    // After a null here, the next resolve installs the C library fallback.
    GlobalAllocator::mpAllocator = allocator;
    return true;
}

Ref<IContext> CreateContext(IAllocator* allocator) {
    if (!ProcessorInfo::isSupported(ProcessorInfo::SSE2) || allocator == nullptr) return nullptr;
    Context* context = nullptr;
    try {
        context = new Context;
    } catch (...) {
        // Turns the constructor's exceptions, such as bad_alloc for a missing cache, into a null
        // result.
        return nullptr;
    }
    // Reached only once construction has succeeded, so a failed creation never installs the
    // caller's allocator.
    GlobalAllocator::mpAllocator = allocator;
    return Ref<IContext>(context);
}

}  // namespace Quor
