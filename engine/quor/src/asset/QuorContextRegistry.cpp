/*
 * Maps what the context is asked for to the class that provides it, through four constant tables:
 * type names to descriptors, kinds to base descriptors, unnamed objects to creator functions, and
 * one creator for the texture cache. The four functions at the end are the only way in from
 * outside, since the tables sit in an unnamed namespace. They only read and hand out pointers; an
 * object comes into being when the caller runs a creator it was given. The tables are compile-time
 * constants that nothing changes, so lookups need no lock and no start-up order.
 */
#include "engine/quor/src/asset/QuorContextRegistry.h"

#include <iterator>

#include "engine/quor/src/cameras/QuorCamera.h"
#include "engine/quor/src/cameras/QuorCylindricalEnvCamera.h"
#include "engine/quor/src/cameras/QuorOrthographicCamera.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/cameras/QuorSphericalEnvCamera.h"
#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"
#include "engine/quor/src/framebuffer/QuorFilmMitchellFilter.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/geometry/QuorGeometry.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorBounceLight.h"
#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/lights/QuorPointLight.h"
#include "engine/quor/src/lights/QuorSphericalEnvIBLLight.h"
#include "engine/quor/src/lights/QuorSpotLight.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorDefaultRayTracer.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorBaseOpenGL.h"
#include "engine/quor/src/shaders/QuorCompleteOpenGLTextured.h"
#include "engine/quor/src/shaders/QuorCompleteOpenGLTexturedBumped.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "engine/quor/src/shaders/QuorEnvironmentMapBackground.h"
#include "engine/quor/src/shaders/QuorMarvaneFaceIDShader.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "engine/quor/src/shaders/QuorMarvaneUnshadedColorShader.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/shaders/QuorSphereMapBackground.h"
#include "engine/quor/src/textures/QuorTexture.h"
#include "engine/quor/src/textures/QuorTexture2DFormats.h"
#include "engine/quor/src/textures/QuorTextureCache.h"
#include "engine/quor/src/transformers/QuorClipper.h"
#include "engine/quor/src/transformers/QuorClippingPlane.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"
#include "engine/quor/src/transformers/QuorConstVelocityTransformer.h"
#include "engine/quor/src/transformers/QuorQuantumTransformer.h"
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

namespace {

// Row order is part of the contract, because ContextRegisteredTypes hands out this array as it
// stands and callers see the rows in registration order. Add a class by placing its row where it
// should register, with its header included above. Most base classes, such as Camera and Light,
// have no row here and appear only in kKindBases; BackgroundShader is in both tables, being a
// registered name as well as the base of a kind.
constexpr RegisteredType kRegisteredTypes[] = {
    {"TriangleMesh", &TriangleMesh::mType},
    {"Texture2D1ub", &Texture2D1ub::mType},
    {"Texture2D2ub", &Texture2D2ub::mType},
    {"Texture2D4ub", &Texture2D4ub::mType},
    {"Texture2D1f", &Texture2D1f::mType},
    {"Texture2D2f", &Texture2D2f::mType},
    {"Texture2D4f", &Texture2D4f::mType},
    {"CompleteOpenGL", &CompleteOpenGL::mType},
    {"CompleteOpenGLTextured", &CompleteOpenGLTextured::mType},
    {"CompleteOpenGLTexturedBumped", &CompleteOpenGLTexturedBumped::mType},
    {"MarvaneUberShader", &MarvaneUberShader::mType},
    {"MarvaneUnshadedColorShader", &MarvaneUnshadedColorShader::mType},
    {"MarvaneFaceIDShader", &MarvaneFaceIDShader::mType},
    {"BackgroundShader", &BackgroundShader::mType},  // abstract: registered, creates nothing
    {"ConstantColorBackground", &ConstantColorBackground::mType},
    {"EnvironmentMapBackground", &EnvironmentMapBackground::mType},
    {"SphereMapBackground", &SphereMapBackground::mType},
    {"PerspectiveCamera", &PerspectiveCamera::mType},
    {"OrthographicCamera", &OrthographicCamera::mType},
    {"SphericalEnvCamera", &SphericalEnvCamera::mType},
    {"CylindricalEnvCamera", &CylindricalEnvCamera::mType},
    {"MeshLight", &MeshLight::mType},
    {"PointLight", &PointLight::mType},
    {"DirectionalLight", &DirectionalLight::mType},
    {"SphericalEnvIBLLight", &SphericalEnvIBLLight::mType},
    {"BounceLight", &BounceLight::mType},
    {"SpotLight", &SpotLight::mType},
    {"ClippingPlane", &ClippingPlane::mType},
    {"FilmBoxFilter1x1", &FilmBoxFilter1x1::mType},
    {"FilmBoxFilter1x1Inc", &FilmBoxFilter1x1Inc::mType},
    {"FilmBoxFilter2x2", &FilmBoxFilter2x2::mType},
    {"FilmBoxFilter2Nx2N", &FilmBoxFilter2Nx2N::mType},
    {"FilmMitchellFilter8x", &FilmMitchellFilter8x::mType},
    {"FilmMitchellFilterNxM", &FilmMitchellFilterNxM::mType},
    {"DefaultRayTracer", &DefaultRayTracer::mType},
    {"ConstTransformer", &ConstTransformer::mType},
    {"ConstVelocityTransformer", &ConstVelocityTransformer::mType},
    {"QuantumTransformer", &QuantumTransformer::mType},
};

// Stops the build when a row is added or dropped without changing the number. It counts rows only,
// so a swapped order, a misspelt name or a row paired with the wrong descriptor still compiles.
static_assert(std::size(kRegisteredTypes) == 38);

// Ties a kind to the descriptor that a named class must equal or derive from. For example, a name
// requested as a Light has to lead to Light::mType or to a type below it.
struct KindBase {
    ContextKind kind;
    // Points at a static descriptor that this table does not own; null would mean that the kind
    // can create nothing.
    const AssetType* base;
};

// Each row holds the base class's mType once that class is part of the library.
constexpr KindBase kKindBases[] = {
    {ContextKind::Camera, &Camera::mType},
    {ContextKind::Geometry, &Geometry::mType},
    {ContextKind::Shader, &Shader::mType},
    {ContextKind::BackgroundShader, &BackgroundShader::mType},
    {ContextKind::Light, &Light::mType},
    {ContextKind::Renderer, &Renderer::mType},
    {ContextKind::Film, &Film::mType},
    {ContextKind::Texture, &Texture::mType},
    {ContextKind::Clipper, &Clipper::mType},
    {ContextKind::Transformer, &Transformer::mType},
};

// Instances take their blocks from the global allocator through their class's operator new.
RefCountedObject* CreateGeometryInst() {
    // The wrapper gives the new expression the one signature that the table can store. The object
    // goes out with count 0 and no owner, so the caller must put it in a Ref, whose release later
    // deletes it.
    return new GeometryInst;
}

// Same contract as CreateGeometryInst: a fresh object on each call, uncounted until its first Ref.
RefCountedObject* CreateGeometryGroupInst() {
    return new GeometryGroupInst;
}

// An empty frame buffer, placed in a block from malloc.
RefCountedObject* CreateFramebuffer() {
    // The plain new expression picks up the class's own operator new. Deletion runs through the
    // virtual destructor and so reaches the matching operator delete, which keeps allocation and
    // release on the same heap.
    return new Framebuffer;
}

// Pairs an unnamed object with the function that makes it. Lookups compare the object value and
// never use it as an index, so rows may stand in any order.
struct ObjectCreator {
    ContextObject object;
    ContextObjectCreator create;
};

// Each row holds its class's creator once the class is part of the library.
constexpr ObjectCreator kObjectCreators[] = {
    {ContextObject::Scene, &CreateScene},              // Scene: global allocator
    {ContextObject::Framebuffer, &CreateFramebuffer},  // malloc
    {ContextObject::GeometryInst, &CreateGeometryInst},
    {ContextObject::GeometryGroupInst, &CreateGeometryGroupInst},
    {ContextObject::LightCollection, &CreateLightCollection},          // general heap
    {ContextObject::PrimitiveCollection, &CreatePrimitiveCollection},  // global allocator
};

// TextureCache, placed in a block from malloc.
constexpr TextureCacheCreator kTextureCacheCreator = &CreateTextureCache;

}  // namespace

// The span views the static array itself: nothing is copied, and it stays valid for the whole run
// of the program.
std::span<const RegisteredType> ContextRegisteredTypes() {
    return kRegisteredTypes;
}

// Null has two possible sources, a kind without a row and a row whose base is null. The caller
// cannot tell them apart and should treat both as a kind that creates nothing.
const AssetType* ContextKindBase(ContextKind kind) {
    for (const KindBase& row : kKindBases)
        if (row.kind == kind) return row.base;
    // Every enumerator of ContextKind has a row today, so this is reached only by a value outside
    // the enumeration or by an enumerator added without its row.
    return nullptr;
}

// Returns the creator without running it. Check the result for null before calling it, and check
// the created object as well, since a creator may give null when memory runs out.
ContextObjectCreator ContextObjectCreatorFor(ContextObject object) {
    for (const ObjectCreator& row : kObjectCreators)
        if (row.object == object) return row.create;
    // All six ContextObject values have rows, so a new enumerator without one ends up here and
    // yields null rather than a build error.
    return nullptr;
}

// Hands out the function, not a cache. The context owns the one cache of its textures, so it
// should run the creator once and keep the result.
TextureCacheCreator ContextTextureCacheCreator() {
    return kTextureCacheCreator;
}

}  // namespace Quor
