#pragma once
// Quor::Scene, the scene a render is given (QuorIScene.h), and the owner of its ray
// acceleration structure. The structure is made on the first getRayQueryStruct and rebuilt
// there whenever the geometry changed (setGeometry, or a shader below the root started or
// stopped emitting light), or whenever it was dropped or failed before; after every real
// rebuild the mesh light is emptied, refilled with the emissive triangles of the new
// transformed meshes, its tree rebuilt and its grid box set to the structure's root bounds.
// The mesh light's records borrow pre-shaders from those meshes, so a rebuild that skipped
// the refill would leave it pointing at freed ones.
//
// A new scene has a fresh mesh light and three separate constant-colour backgrounds (eye,
// global environment, image-based light), nothing else, both epsilons 1e-5.
//
// All operations run on the application's thread. getRayQueryStruct is called by every
// render context while the render is prepared, one after the other; only the first can
// rebuild. During a render the scene must not change: the render contexts hold plain
// pointers into it.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorBaseGeometryInst.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/scene/QuorIScene.h"

namespace Quor {

class BackgroundShader;
class Camera;
class Clipper;
class MeshLight;
class PrimitiveCollection;
class RayQueryStruct;

class Scene : public virtual IScene, public ParameterCollection, public GlobalAlignedObject<> {
  public:
    static constexpr float kDefaultEpsilon = 1e-5f;

    Scene();
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void setCamera(Ref<ICamera> camera) override;
    Ref<ICamera> getCamera() override;
    void setGeometry(Ref<IBaseGeometryInst> root) override;
    void setPrimitiveLightCollection(Ref<ILightCollection> lights) override;
    void setPrimitiveVirtualLightCollection(Ref<ILightCollection> lights) override;
    Ref<IBaseGeometryInst> getGeometry() override;
    void createTestPrimitives() override;
    void loadPrimitiveCollection(std::string path) override;
    void setPrimitiveCollection(Ref<IPrimitiveCollection> collection) override;
    // Stores the collection as it is, null included.
    void setPrimitiveCollection(Ref<PrimitiveCollection> collection);
    void setClipper(Ref<IClipper> clipper) override;
    Ref<IClipper> getClipper() override;
    void enableClipper(bool enabled) override { mbClippingEnabled = enabled; }
    void setEyeBackgroundShader(Ref<IBackgroundShader> background) override;
    Ref<IBackgroundShader> getEyeBackgroundShader() override;
    void setGlobalEnvironmentShader(Ref<IBackgroundShader> background) override;
    Ref<IBackgroundShader> getGlobalEnvironmentShader() override;
    void setIBLShader(Ref<IBackgroundShader> background) override;
    Ref<IBackgroundShader> getIBLShader() override;
    Ref<IMeshLight> getMeshLight() override;
    void setMeshLight(Ref<IMeshLight> light) override;
    void enable(eRenderModeMask m) override;
    void disable(eRenderModeMask m) override;
    bool isEnabled(eRenderModeMask m) override;
    void computeVisibility(const float* origin, int count, int originStride,
                           const float* directions, int directionStride,
                           const float* distances) override;
    void setRayEpsilon(float epsilon) override { mfRayEpsilon = epsilon; }
    float getRayEpsilon() override { return mfRayEpsilon; }

    Ref<BaseGeometryInst> getBaseGeometryInst() const { return mpGeometry; }
    BaseGeometryInst* getBaseGeometryInstPtr() const { return mpGeometry.get(); }
    PrimitiveCollection* getPrimitiveCollectionRawPtr() const {
        return mpPrimitiveCollection.get();
    }
    Ref<IPrimitiveCollection> getPrimitiveCollection() const;
    bool isClipperEnabled() const { return mbClippingEnabled; }

    // The acceleration structure, built or rebuilt as needed; null without a geometry root or
    // when the rebuild failed (the structure is then dropped).
    RayQueryStruct* getRayQueryStruct();
    // Prepares the camera for an image of width × height; false, logged, without a camera.
    bool prepareToRender(int width, int height);
    // Nothing: the mesh light is filled by getRayQueryStruct.
    void computeVirtualLights() {}
    // Drops the acceleration structure; the next getRayQueryStruct rebuilds it.
    void clearTemporaryMemory();

    // The slots without references, for the render contexts; null when empty.
    Camera* getCameraPtr() const { return mpCamera.get(); }
    BackgroundShader* getEyeBackgroundShaderPtr() const { return mpEyeBackground.get(); }
    BackgroundShader* getGlobalEnvironmentShaderPtr() const { return mpGlobalEnvironment.get(); }
    BackgroundShader* getIBLShaderPtr() const { return mpIBLBackground.get(); }
    Clipper* getClipperPtr() const { return mpClipper.get(); }
    MeshLight* getMeshLightPtr() const { return mpMeshLight.get(); }
    // The second epsilon, read by the render contexts for their one-ray diffuse samples.
    float getSecondEpsilon() const { return mfSecondEpsilon; }
    uint32_t getRenderModeMask() const { return mnRenderModeMask; }

  private:
    // Empties the mesh light and fills it from the geometry under the structure just built.
    void refillMeshLight();

    // Released in reverse order, after the destructor has dropped the structure.
    Ref<Camera> mpCamera;
    Ref<BaseGeometryInst> mpGeometry;
    Ref<BackgroundShader> mpEyeBackground;
    Ref<BackgroundShader> mpGlobalEnvironment;
    Ref<BackgroundShader> mpIBLBackground;
    Ref<Clipper> mpClipper;
    Ref<MeshLight> mpMeshLight;
    std::unique_ptr<RayQueryStruct> mpRayQueryStruct;
    uint32_t mnRenderModeMask = 0;
    bool mbBackfaceCulling = false;
    bool mbClippingEnabled = false;
    bool mbGeometryChanged = false;
    float mfRayEpsilon = kDefaultEpsilon;
    float mfSecondEpsilon = kDefaultEpsilon;
    Ref<PrimitiveCollection> mpPrimitiveCollection;
};

// The context's creator: a new scene with count 0, through the global allocator; null without
// memory.
RefCountedObject* CreateScene();

}  // namespace Quor
