/*
 * Keeps the state a render reads and turns it into a ready ray query structure. Setters narrow
 * interface references to the concrete classes, and getters hand the same objects back as
 * interfaces. Geometry changes are only flagged when set. getRayQueryStruct later consumes the
 * flag, prepares the structure and, after a rebuild, refills the mesh light from the geometry.
 * prepareToRender readies the camera before the virtual lights.
 */
#include "engine/quor/src/scene/QuorScene.h"

#include <new>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/cameras/QuorCamera.h"
#include "engine/quor/src/geometry/QuorBaseGeometryInst.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "engine/quor/src/transformers/QuorClipper.h"

namespace Quor {

namespace {

// The object behind an interface reference when it is a T, else null.
template <class T, class I>
Ref<T> Concrete(const Ref<I>& object) {
    // dynamic_cast maps null to null, so callers can't tell a missing object from one of a foreign
    // class.
    return Ref<T>(dynamic_cast<T*>(object.get()));
}

}  // namespace

Scene::Scene()
    : mpEyeBackground(new ConstantColorBackground),
      mpGlobalEnvironment(new ConstantColorBackground),
      mpIBLBackground(new ConstantColorBackground),
      mpMeshLight(new MeshLight) {
    // A null here becomes the same bad_alloc as a throwing new, which CreateScene turns into a
    // null result.
    if (!mpEyeBackground || !mpGlobalEnvironment || !mpIBLBackground || !mpMeshLight)
        throw std::bad_alloc();
    // Bound to the same bool that enable and disable write; mnRenderModeMask is not part of the
    // binding.
    registerParam("Backface Culling", &mbBackfaceCulling, 1, INTERP_VALUES);
    registerParam("Clipping Plane", &mbClippingEnabled, 1, INTERP_VALUES);
}

Scene::~Scene() {
    quorlog("\tQUORLOG: Deleting mpRayQueryStruct...\n");
    // The destructor body runs before members are destroyed, so the structure goes while the scene
    // still holds its geometry.
    mpRayQueryStruct.reset();
}

void Scene::setCamera(Ref<ICamera> camera) {
    mpCamera = Concrete<Camera>(camera);
    if (mpCamera) mpCamera->updateTimeStamp();
}

Ref<ICamera> Scene::getCamera() {
    return Ref<ICamera>(mpCamera.get());
}

void Scene::setGeometry(Ref<IBaseGeometryInst> root) {
    mpGeometry = Concrete<BaseGeometryInst>(root);
    // Set even for the same root or null. While there is no geometry the flag stays pending,
    // because getRayQueryStruct returns before clearing it.
    mbGeometryChanged = true;
}

void Scene::setPrimitiveLightCollection(Ref<ILightCollection> lights) {
    // Without a collection the lights are dropped, not remembered, so the collection has to be in
    // place first.
    if (mpPrimitiveCollection) mpPrimitiveCollection->setLightCollection(lights);
}

void Scene::setPrimitiveVirtualLightCollection(Ref<ILightCollection> lights) {
    if (mpPrimitiveCollection) mpPrimitiveCollection->setVirtualLightCollection(lights);
}

Ref<IBaseGeometryInst> Scene::getGeometry() {
    return Ref<IBaseGeometryInst>(mpGeometry.get());
}

void Scene::createTestPrimitives() {
    if (mpPrimitiveCollection) return;
    mpPrimitiveCollection = new PrimitiveCollection;
    if (mpPrimitiveCollection) mpPrimitiveCollection->createTestObject(0);
}

void Scene::loadPrimitiveCollection(std::string path) {
    // Shares its slot with createTestPrimitives: whichever runs first makes the collection, and a
    // later path is ignored.
    if (mpPrimitiveCollection) return;
    mpPrimitiveCollection = new PrimitiveCollection;
    if (mpPrimitiveCollection) mpPrimitiveCollection->openPathFile(std::move(path));
}

void Scene::setPrimitiveCollection(Ref<IPrimitiveCollection> collection) {
    Ref<PrimitiveCollection> concrete = Concrete<PrimitiveCollection>(collection);
    if (!concrete) {
        QUOR_KIV_REPORT("[ false ]", "Primitive Collection is NULL");
        return;
    }
    mpPrimitiveCollection = std::move(concrete);
}

// Needs no cast and accepts null, which empties the slot, unlike the interface overload.
void Scene::setPrimitiveCollection(Ref<PrimitiveCollection> collection) {
    mpPrimitiveCollection = std::move(collection);
}

void Scene::setClipper(Ref<IClipper> clipper) {
    mpClipper = Concrete<Clipper>(clipper);
    if (mpClipper) mpClipper->updateTimeStamp();
}

Ref<IClipper> Scene::getClipper() {
    return Ref<IClipper>(mpClipper.get());
}

void Scene::setEyeBackgroundShader(Ref<IBackgroundShader> background) {
    // Null leaves the slot empty; the constant colour background from the constructor does not
    // come back.
    mpEyeBackground = Concrete<BackgroundShader>(background);
}

Ref<IBackgroundShader> Scene::getEyeBackgroundShader() {
    return Ref<IBackgroundShader>(mpEyeBackground.get());
}

void Scene::setGlobalEnvironmentShader(Ref<IBackgroundShader> background) {
    mpGlobalEnvironment = Concrete<BackgroundShader>(background);
}

Ref<IBackgroundShader> Scene::getGlobalEnvironmentShader() {
    return Ref<IBackgroundShader>(mpGlobalEnvironment.get());
}

void Scene::setIBLShader(Ref<IBackgroundShader> background) {
    mpIBLBackground = Concrete<BackgroundShader>(background);
}

Ref<IBackgroundShader> Scene::getIBLShader() {
    return Ref<IBackgroundShader>(mpIBLBackground.get());
}

Ref<IMeshLight> Scene::getMeshLight() {
    return Ref<IMeshLight>(mpMeshLight.get());
}

void Scene::setMeshLight(Ref<IMeshLight> light) {
    mpMeshLight = Concrete<MeshLight>(light);
}

void Scene::enable(eRenderModeMask m) {
    mnRenderModeMask |= m;
    mbBackfaceCulling = true;
}

void Scene::disable(eRenderModeMask m) {
    // Clears only the bits in m: with m = 1 the complement is 0xFFFFFFFE, so a mask of 3 becomes
    // 2.
    mnRenderModeMask &= ~static_cast<uint32_t>(m);
    mbBackfaceCulling = false;
}

bool Scene::isEnabled(eRenderModeMask /*m*/) {
    return mbBackfaceCulling;
}

void Scene::computeVisibility(const float* /*origin*/, int /*count*/, int /*originStride*/,
                              const float* /*directions*/, int /*directionStride*/,
                              const float* /*distances*/) {
    // The pointer is discarded, but the pending change flag is consumed and the mesh light
    // refilled as in a render.
    getRayQueryStruct();
}

Ref<IPrimitiveCollection> Scene::getPrimitiveCollection() const {
    return Ref<IPrimitiveCollection>(mpPrimitiveCollection.get());
}

RayQueryStruct* Scene::getRayQueryStruct() {
    if (!mpRayQueryStruct) mpRayQueryStruct.reset(new RayQueryStruct);
    quorlog("\tQUORLOG: Preparing Ray Query structure...\n");
    if (!mpGeometry || !mpRayQueryStruct) return nullptr;

    bool changed = mbGeometryChanged;
    mbGeometryChanged = false;
    // The query stands left of || so that it runs even when changed is already true; swapped,
    // short-circuiting would skip it.
    changed = mpGeometry->getShaderIsLightSourceChanged() || changed;
    // A structure that is not built for this root rebuilds even when nothing changed: after
    // clearTemporaryMemory, after a failed build, or for a new root.
    const bool rebuilds = changed || !mpRayQueryStruct->isBuiltFor(mpGeometry.get());
    // On failure the change flag is already cleared; dropping the structure is what makes the next
    // call rebuild.
    if (!mpRayQueryStruct->prepare(mpGeometry, changed)) {
        mpRayQueryStruct.reset();
        return nullptr;
    }
    if (rebuilds) refillMeshLight();
    return mpRayQueryStruct.get();
}

// Call only after a successful prepare, since the geometry and the structure are used unchecked.
// Old lights are cleared first so that repeated rebuilds don't accumulate them, and the hierarchy
// is built once the new ones are in.
void Scene::refillMeshLight() {
    if (!mpMeshLight) return;
    mpMeshLight->clearVirtualLights();
    mpGeometry->updateVirtualLights(mpMeshLight);
    mpMeshLight->buildBoundingVolumeHierarchy();
    const BBox& bounds = mpRayQueryStruct->getRootBounds();
    mpMeshLight->setGridBounds(bounds.mvMin, bounds.mvMax);
}

bool Scene::prepareToRender(int width, int height) {
    if (!mpCamera) {
        quorlog("\tQUORLOG: Can't render, no camera on scene...\n");
        return false;
    }
    quorlog("\tQUORLOG: Preparing Camera (%d x %d)\n", width, height);
    // Sizes must not be negative: -1 would wrap to 4294967295.
    mpCamera->prepare(static_cast<unsigned>(width), static_cast<unsigned>(height));
    computeVirtualLights();
    return true;
}

void Scene::clearTemporaryMemory() {
    // Geometry and mesh light stay; the next getRayQueryStruct makes a new structure and rebuilds
    // although no change is flagged.
    mpRayQueryStruct.reset();
}

RefCountedObject* CreateScene() {
    try {
        return new Scene;
    } catch (const std::bad_alloc&) {
        // Only allocation failure becomes null; other exceptions reach the caller.
        return nullptr;
    }
}

}  // namespace Quor
