#pragma once
// The application's view of the scene, the one object a render is given: the camera, the root
// of the geometry graph, the analytic primitives, the clipper, the three backgrounds (seen by
// primary rays that miss, by secondary rays, and used for image-based lighting), the mesh light
// of the emissive surfaces, the render-mode flags and the ray epsilon. The context creates it
// without a type name (IContext::createScene).
//
// Setters that take an interface keep the object only when it is of the scene's concrete class
// for that slot and clear the slot otherwise; setPrimitiveCollection alone keeps the old
// collection and reports. Parameters: "Backface Culling" and "Clipping Plane" (bool, false).
//
// Filled on the application's thread between renders; a render only reads it.

#include <cstdint>
#include <string>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class ICamera;
class IBaseGeometryInst;
class ILightCollection;
class IPrimitiveCollection;
class IClipper;
class IBackgroundShader;
class IMeshLight;

// Render-mode bits of enable and disable.
enum eRenderModeMask : uint32_t {
    RENDER_MODE_BACKFACE_CULLING = 1,  // rays ignore triangles seen from their back side
};

class IScene : public virtual IParameterCollection {
  public:
    ~IScene() override = default;

    // Also stamps the camera with the current clock.
    virtual void setCamera(Ref<ICamera> camera) = 0;
    virtual Ref<ICamera> getCamera() = 0;
    // Marks the geometry changed: the next render rebuilds the acceleration structure.
    virtual void setGeometry(Ref<IBaseGeometryInst> root) = 0;
    // Forwarded to the primitive collection, when there is one.
    virtual void setPrimitiveLightCollection(Ref<ILightCollection> lights) = 0;
    virtual void setPrimitiveVirtualLightCollection(Ref<ILightCollection> lights) = 0;
    virtual Ref<IBaseGeometryInst> getGeometry() = 0;
    // Without a primitive collection, makes an empty one (its test object and path file add
    // nothing); else nothing.
    virtual void createTestPrimitives() = 0;
    virtual void loadPrimitiveCollection(std::string path) = 0;
    // A null collection, or one of another class, is reported and leaves the old one.
    virtual void setPrimitiveCollection(Ref<IPrimitiveCollection> collection) = 0;
    // Also stamps the clipper with the current clock.
    virtual void setClipper(Ref<IClipper> clipper) = 0;
    virtual Ref<IClipper> getClipper() = 0;
    // The same flag as the parameter "Clipping Plane".
    virtual void enableClipper(bool enabled) = 0;
    virtual void setEyeBackgroundShader(Ref<IBackgroundShader> background) = 0;
    virtual Ref<IBackgroundShader> getEyeBackgroundShader() = 0;
    virtual void setGlobalEnvironmentShader(Ref<IBackgroundShader> background) = 0;
    virtual Ref<IBackgroundShader> getGlobalEnvironmentShader() = 0;
    virtual void setIBLShader(Ref<IBackgroundShader> background) = 0;
    virtual Ref<IBackgroundShader> getIBLShader() = 0;
    virtual Ref<IMeshLight> getMeshLight() = 0;
    virtual void setMeshLight(Ref<IMeshLight> light) = 0;
    // Mask |= m, and back-face culling on, whatever m is.
    virtual void enable(eRenderModeMask m) = 0;
    // Mask &= ~m, and back-face culling off, whatever m is.
    virtual void disable(eRenderModeMask m) = 0;
    // The back-face-culling flag, whatever m is: what the last enable, disable or
    // "Backface Culling" set.
    virtual bool isEnabled(eRenderModeMask m) = 0;
    // Prepares the acceleration structure as a render would; yields nothing.
    virtual void computeVisibility(const float* origin, int count, int originStride,
                                   const float* directions, int directionStride,
                                   const float* distances) = 0;
    // The start offset of secondary rays; 1e-5 in a new scene.
    virtual void setRayEpsilon(float epsilon) = 0;
    virtual float getRayEpsilon() = 0;
};

}  // namespace Quor
