#pragma once
// The application's view of a geometry: shape data in its own object space, created by type
// name through the context (createGeometry("TriangleMesh")) and placed in the scene by a
// geometry instance. IGeometryLoader is the application's hook for bringing a geometry's data
// in on first use and releasing it again; the ray tracer implements none.
//
// Geometries are set up on the application's thread, before a render; nothing here locks.

#include <cstdint>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class IGeometry;

class IGeometryLoader : public virtual RefCountedObject {
  public:
    // Both receive the geometry through its IGeometry interface.
    virtual void loadGeometry(Ref<IGeometry> geometry) = 0;
    virtual void unloadGeometry(Ref<IGeometry> geometry) = 0;
};

class IGeometry : public virtual RefCountedObject {
  public:
    virtual void setLoader(Ref<IGeometryLoader> loader) = 0;
    // Stamps the geometry as changed now, so that consumers rebuild.
    virtual void setChanged() = 0;
    // A value of the application's own; the ray tracer never reads it.
    virtual void setUserData(uint64_t value) = 0;
    virtual uint64_t getUserData() = 0;
    // Stores 1 − opacity, unclamped.
    virtual void setShadowOpacity(float opacity) = 0;
    // 1 − the opacity last set; 0 on a new geometry (opacity 1).
    virtual float getShadowTransparency() = 0;
    virtual void setVertexColorPresenceFlag(bool present) = 0;
    virtual bool getVertexColorPresenceFlag() = 0;
    // A volume object (see QuorIVolumeData.h); its presence marks the geometry as a volume.
    virtual void setVolume(Ref<RefCountedObject> volume) = 0;
    virtual Ref<RefCountedObject> getVolume() = 0;

    ~IGeometry() override = default;
};

}  // namespace Quor
