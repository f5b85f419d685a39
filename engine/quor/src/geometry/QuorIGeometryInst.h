#pragma once
// The application's view of a geometry instance: one geometry placed with one shader, an
// optional clipper and the light collections used when shading it. Each setter keeps its
// argument only when it is of the ray tracer's own concrete class (Geometry, Shader, Clipper,
// LightCollection) and stores an empty reference otherwise. An instance is complete once it has
// a geometry and a shader.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorIBaseGeometryInst.h"

namespace Quor {

class IShader;
class IClipper;
class IGeometry;
class ILightCollection;

class IGeometryInst : public virtual IBaseGeometryInst {
  public:
    virtual void setShader(Ref<IShader> shader) = 0;
    // Only its change stamp counts: rendering does not apply an instance's clipper.
    virtual void setClipper(Ref<IClipper> clipper) = 0;
    virtual void setGeometry(Ref<IGeometry> geometry) = 0;
    virtual void setLightCollection(Ref<ILightCollection> lights) = 0;
    virtual void setVirtualLightCollection(Ref<ILightCollection> lights) = 0;
};

}  // namespace Quor
