#pragma once
// The ray tracer's front door. The application calls CreateContext once with its allocator and
// creates every other object through the context: by type name for the registered classes
// (createCamera("PerspectiveCamera")), without a name for the scene, the frame buffer, the
// geometry instances and groups and the light and primitive collections. The context owns the
// object factory with the registered types and the texture tile cache shared by its textures.
// The objects it creates do not hold the context; textures must not be sampled after it is gone.
//
// A creation gives null, and logs nothing, for a name that is not registered, an abstract type,
// a type of another kind, or when memory runs out; an object made for the test is destroyed.
//
// The typed creations are templates only so that this header needs no interface of the layers
// above it; they are called as plain functions, with the interface's header included. The
// classes behind them are reached through QuorContextRegistry.
//
// The context and its factory belong to the application's thread.

#include <type_traits>

#include "engine/quor/src/asset/QuorAllocator.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetFactory.h"
#include "engine/quor/src/asset/QuorContextRegistry.h"
#include "engine/quor/src/asset/QuorIContextTextureCache.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class IScene;
class ICamera;
class IFramebuffer;
class IGeometryInst;
class IGeometryGroupInst;
class IGeometry;
class IShader;
class IBackgroundShader;
class ILightCollection;
class IPrimitiveCollection;
class ILight;
class IRenderer;
class IFilm;
class ITexture;
class IClipper;
class ITransformer;

class IContext : public RefCountedObject {
  public:
    // The object of that type name, if it is of the kind's base class, count 0 in the result's
    // one reference. Texture kinds come attached to the context's texture cache.
    virtual Ref<Asset> createByName(ContextKind kind, const char* name) = 0;
    virtual Ref<RefCountedObject> createObject(ContextObject object) = 0;

    virtual void setTextureCacheSize(unsigned long bytes) = 0;
    // Drops every cached texture tile.
    virtual void freeTemporaryMemory() = 0;

    template <class I = IScene>
    Ref<I> createScene() {
        return As<I, IScene>(createObject(ContextObject::Scene));
    }
    template <class I = ICamera>
    Ref<I> createCamera(const char* name) {
        return As<I, ICamera>(createByName(ContextKind::Camera, name));
    }
    // An empty frame buffer: no size, no pixels.
    template <class I = IFramebuffer>
    Ref<I> createFramebuffer() {
        return As<I, IFramebuffer>(createObject(ContextObject::Framebuffer));
    }
    template <class I = IGeometryInst>
    Ref<I> createGeometryInst() {
        return As<I, IGeometryInst>(createObject(ContextObject::GeometryInst));
    }
    template <class I = IGeometryGroupInst>
    Ref<I> createGeometryGroupInst() {
        return As<I, IGeometryGroupInst>(createObject(ContextObject::GeometryGroupInst));
    }
    template <class I = IGeometry>
    Ref<I> createGeometry(const char* name) {
        return As<I, IGeometry>(createByName(ContextKind::Geometry, name));
    }
    template <class I = IShader>
    Ref<I> createShader(const char* name) {
        return As<I, IShader>(createByName(ContextKind::Shader, name));
    }
    template <class I = IBackgroundShader>
    Ref<I> createBackgroundShader(const char* name) {
        return As<I, IBackgroundShader>(createByName(ContextKind::BackgroundShader, name));
    }
    template <class I = ILightCollection>
    Ref<I> createLightCollection() {
        return As<I, ILightCollection>(createObject(ContextObject::LightCollection));
    }
    template <class I = IPrimitiveCollection>
    Ref<I> createPrimitiveCollection() {
        return As<I, IPrimitiveCollection>(createObject(ContextObject::PrimitiveCollection));
    }
    template <class I = ILight>
    Ref<I> createLight(const char* name) {
        return As<I, ILight>(createByName(ContextKind::Light, name));
    }
    template <class I = IRenderer>
    Ref<I> createRenderer(const char* name) {
        return As<I, IRenderer>(createByName(ContextKind::Renderer, name));
    }
    template <class I = IFilm>
    Ref<I> createFilm(const char* name) {
        return As<I, IFilm>(createByName(ContextKind::Film, name));
    }
    template <class I = ITexture>
    Ref<I> createTexture(const char* name) {
        return As<I, ITexture>(createByName(ContextKind::Texture, name));
    }
    template <class I = IClipper>
    Ref<I> createClipper(const char* name) {
        return As<I, IClipper>(createByName(ContextKind::Clipper, name));
    }
    template <class I = ITransformer>
    Ref<I> createTransformer(const char* name) {
        return As<I, ITransformer>(createByName(ContextKind::Transformer, name));
    }

  private:
    // The object seen through its interface; one of another class is dropped (and so
    // destroyed when nothing else holds it).
    template <class I, class Expected, class From>
    static Ref<I> As(const Ref<From>& object) {
        static_assert(std::is_same_v<I, Expected>, "each creation answers its own interface");
        return DynamicRefCast<I>(object);
    }
};

class Context : public virtual IContext {
  public:
    // Creates the texture cache and the factory and registers the types; throws when memory
    // runs out.
    Context();
    ~Context() override;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Ref<Asset> createByName(ContextKind kind, const char* name) override;
    Ref<RefCountedObject> createObject(ContextObject object) override;
    void setTextureCacheSize(unsigned long bytes) override;
    void freeTemporaryMemory() override;

    // Makes allocator the process-wide allocator for every block allocated or released from
    // now on.
    bool setAllocator(IAllocator* allocator);

    const ObjectFactory* getObjectFactory() const { return mObjectFactory.get(); }
    IContextTextureCache* getTextureCache() const { return mTextureCache.get(); }

  private:
    Ref<ObjectFactory> mObjectFactory;
    Ref<IContextTextureCache> mTextureCache;  // dropped first
};

// Null without SSE2, without an allocator, or when the context cannot be built. The allocator
// becomes the process-wide one after the context is built, replacing any earlier one.
Ref<IContext> CreateContext(IAllocator* allocator);

}  // namespace Quor
