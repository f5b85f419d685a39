#pragma once
// The tables through which the context reaches the classes it creates. The context is the ray
// tracer's front door, below every class it makes; the classes arrive with the layers that
// define them, and each layer fills its rows in QuorContextRegistry.cpp:
// - the registered types: the 38 type names the application may pass, in registration order,
//   each with its class's descriptor once the class is part of the library;
// - the base descriptor of each kind of named creation (a camera name must name a Camera);
// - the creators of the objects made without a name (scene, frame buffer, instances, groups,
//   light and primitive collections);
// - the creator of the texture tile cache.
// An empty row creates nothing: the name is not registered, the kind or the object gives null.
// The rows reference the classes directly, which also keeps their code in every program that
// links the context.

#include <span>

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorIContextTextureCache.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

// The kinds of object created by type name; each name must be its kind's base or derive from it.
enum class ContextKind {
    Camera,
    Geometry,
    Shader,
    BackgroundShader,
    Light,
    Renderer,
    Film,
    Texture,
    Clipper,
    Transformer,
};

// The objects created without a name.
enum class ContextObject {
    Scene,
    Framebuffer,
    GeometryInst,
    GeometryGroupInst,
    LightCollection,
    PrimitiveCollection,
};

struct RegisteredType {
    const char* name;
    const AssetType* type;  // null while the class is not part of the library
};

// A new object with count 0, placed as its class requires, or null without memory.
using ContextObjectCreator = RefCountedObject* (*)();
using TextureCacheCreator = IContextTextureCache* (*)();

// All 38 rows, in registration order.
std::span<const RegisteredType> ContextRegisteredTypes();
const AssetType* ContextKindBase(ContextKind kind);
ContextObjectCreator ContextObjectCreatorFor(ContextObject object);
TextureCacheCreator ContextTextureCacheCreator();

}  // namespace Quor
