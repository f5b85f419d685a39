#pragma once
// The application's construction interface to a collection of analytic primitives (spheres, rounded
// cones and rounded cylinders) that it builds from polylines and sphere descriptions instead of
// triangles. The context creates the collection (IContext::createPrimitiveCollection); the
// application then calls, in this order:
//
//     beginCollectionConstruction();
//     addShader(id, shader) ...; setActiveShaderId(id);
//     beginCylinderPolyline(closed); addCylinderPoint(point) ...; endCylinderPolyline();
//     beginConePolyline(closed); addConePolyPoint(point) ...; endConePolyline();
//     addSphere(sphere) ...;
//     endCollectionConstruction();  // builds the tree: the collection can now be queried
//     setLightCollection(lights);
//
// Points are buffered until the matching end call, which leaves the buffer empty; the active shader
// id stays in force until changed. Only the first beginCollectionConstruction resets the
// collection; later ones add to it. Positions, normals and radii are in the collection's own frame,
// which setLineProperties places in the world.
//
// An end call that cannot allocate a primitive stops construction by throwing the integer −1.
// Construction runs on the application's thread before rendering.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/primitive/QuorPrimitiveSpecs.h"
#include "engine/quor/src/shaders/QuorIShader.h"

namespace Quor {

class IPrimitiveCollection : public virtual RefCountedObject {
  public:
    // The lights, and the virtual lights, that shade hits on the primitives; kept only when they
    // are the ray tracer's own LightCollection, cleared otherwise.
    virtual void setLightCollection(Ref<ILightCollection> lights) = 0;
    virtual void setVirtualLightCollection(Ref<ILightCollection> lights) = 0;

    virtual void beginCollectionConstruction() = 0;
    // Builds the tree over every primitive made so far and numbers them in its order.
    virtual void endCollectionConstruction() = 0;

    // Sets the closed flag of the next polyline; the point buffer is not cleared.
    virtual void beginCylinderPolyline(bool closed) = 0;
    // One rounded cylinder per segment of the buffered points, then an empty buffer.
    virtual void endCylinderPolyline() = 0;
    virtual void addCylinderPoint(const PrimitivePointSpec& point) = 0;

    // Registers shader (a Shader) under id, a non-negative number; an id is registered once.
    virtual void addShader(int id, Ref<IShader> shader) = 0;
    // The shader of the primitives made next; an id that is negative, unregistered or beyond the
    // table gives them none.
    virtual void setActiveShaderId(int id) = 0;

    // Places the collection: a scale by b / a along the world Y axis (equal values: identity).
    virtual void setLineProperties(float a, float b) = 0;
    // Accepted; changes no primitive.
    virtual void setSphereProperties(float radius) = 0;
    virtual void addSphere(const SphereSpec& sphere) = 0;

    // The cone counterparts of the cylinder polyline calls; both kinds share one point buffer.
    virtual void beginConePolyline(bool closed) = 0;
    virtual void endConePolyline() = 0;
    virtual void addConePolyPoint(const PrimitivePointSpec& point) = 0;

  protected:
    IPrimitiveCollection() = default;
};

}  // namespace Quor
