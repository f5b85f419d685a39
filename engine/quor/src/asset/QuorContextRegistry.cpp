#include "engine/quor/src/asset/QuorContextRegistry.h"

#include <iterator>

#include "engine/quor/src/geometry/QuorGeometry.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/transformers/QuorClipper.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"
#include "engine/quor/src/transformers/QuorConstVelocityTransformer.h"
#include "engine/quor/src/transformers/QuorQuantumTransformer.h"
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

namespace {

constexpr RegisteredType kRegisteredTypes[] = {
    {"TriangleMesh", &TriangleMesh::mType},
    {"Texture2D1ub", nullptr},
    {"Texture2D2ub", nullptr},
    {"Texture2D4ub", nullptr},
    {"Texture2D1f", nullptr},
    {"Texture2D2f", nullptr},
    {"Texture2D4f", nullptr},
    {"CompleteOpenGL", nullptr},
    {"CompleteOpenGLTextured", nullptr},
    {"CompleteOpenGLTexturedBumped", nullptr},
    {"MarvaneUberShader", nullptr},
    {"MarvaneUnshadedColorShader", nullptr},
    {"MarvaneFaceIDShader", nullptr},
    {"BackgroundShader", nullptr},  // abstract: registered, creates nothing
    {"ConstantColorBackground", nullptr},
    {"EnvironmentMapBackground", nullptr},
    {"SphereMapBackground", nullptr},
    {"PerspectiveCamera", nullptr},
    {"OrthographicCamera", nullptr},
    {"SphericalEnvCamera", nullptr},
    {"CylindricalEnvCamera", nullptr},
    {"MeshLight", nullptr},
    {"PointLight", nullptr},
    {"DirectionalLight", nullptr},
    {"SphericalEnvIBLLight", nullptr},
    {"BounceLight", nullptr},
    {"SpotLight", nullptr},
    {"ClippingPlane", nullptr},
    {"FilmBoxFilter1x1", nullptr},
    {"FilmBoxFilter1x1Inc", nullptr},
    {"FilmBoxFilter2x2", nullptr},
    {"FilmBoxFilter2Nx2N", nullptr},
    {"FilmMitchellFilter8x", nullptr},
    {"FilmMitchellFilterNxM", nullptr},
    {"DefaultRayTracer", nullptr},
    {"ConstTransformer", &ConstTransformer::mType},
    {"ConstVelocityTransformer", &ConstVelocityTransformer::mType},
    {"QuantumTransformer", &QuantumTransformer::mType},
};

static_assert(std::size(kRegisteredTypes) == 38);

struct KindBase {
    ContextKind kind;
    const AssetType* base;
};

// Each row holds the base class's mType once that class is part of the library.
constexpr KindBase kKindBases[] = {
    {ContextKind::Camera, nullptr},  // Camera
    {ContextKind::Geometry, &Geometry::mType},
    {ContextKind::Shader, nullptr},            // Shader
    {ContextKind::BackgroundShader, nullptr},  // BackgroundShader
    {ContextKind::Light, nullptr},             // Light
    {ContextKind::Renderer, nullptr},          // Renderer
    {ContextKind::Film, nullptr},              // Film
    {ContextKind::Texture, nullptr},           // Texture
    {ContextKind::Clipper, &Clipper::mType},
    {ContextKind::Transformer, &Transformer::mType},
};

// Instances take their blocks from the global allocator through their class's operator new.
RefCountedObject* CreateGeometryInst() {
    return new GeometryInst;
}

RefCountedObject* CreateGeometryGroupInst() {
    return new GeometryGroupInst;
}

struct ObjectCreator {
    ContextObject object;
    ContextObjectCreator create;
};

// Each row holds its class's creator once the class is part of the library.
constexpr ObjectCreator kObjectCreators[] = {
    {ContextObject::Scene, nullptr},        // Scene: global allocator
    {ContextObject::Framebuffer, nullptr},  // Framebuffer, empty: malloc
    {ContextObject::GeometryInst, &CreateGeometryInst},
    {ContextObject::GeometryGroupInst, &CreateGeometryGroupInst},
    {ContextObject::LightCollection, nullptr},  // LightCollection: general heap
    {ContextObject::PrimitiveCollection, &CreatePrimitiveCollection},  // global allocator
};

// TextureCache, placed in a block from malloc.
constexpr TextureCacheCreator kTextureCacheCreator = nullptr;

}  // namespace

std::span<const RegisteredType> ContextRegisteredTypes() {
    return kRegisteredTypes;
}

const AssetType* ContextKindBase(ContextKind kind) {
    for (const KindBase& row : kKindBases)
        if (row.kind == kind) return row.base;
    return nullptr;
}

ContextObjectCreator ContextObjectCreatorFor(ContextObject object) {
    for (const ObjectCreator& row : kObjectCreators)
        if (row.object == object) return row.create;
    return nullptr;
}

TextureCacheCreator ContextTextureCacheCreator() {
    return kTextureCacheCreator;
}

}  // namespace Quor
