/*
 * Keeps an instance's geometry, shader, clipper and light collections, tells whether its shape may
 * have changed since a given stamp, and creates transformed meshes for its occurrences. The
 * setters narrow each interface reference to the concrete class, so the other methods need at most
 * a null test. Both creation methods share one helper and differ only in when the mesh is
 * realised. Since the results borrow from the instance, the destructor detaches the occurrences
 * before the members are released.
 */
#include "engine/quor/src/geometry/QuorGeometryInst.h"

#include "engine/quor/src/geometry/QuorGeometry.h"
#include "engine/quor/src/geometry/QuorGeometryReport.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"
#include "engine/quor/src/transformers/QuorClipper.h"

namespace Quor {

namespace {

// The object as the concrete class T, or null for an object of another class.
template <class T, class I>
T* As(const Ref<I>& object) {
    // A null pointer casts to null, so passing an empty reference to a setter clears the member,
    // just as an object of a foreign class does.
    return dynamic_cast<T*>(object.get());
}

bool StampedAfter(const unsigned long& stamp, int64_t other) {
    // Both sides are compared as signed values; mixed with an unsigned long, a negative int64_t
    // could turn into a huge number. Equal stamps count as unchanged.
    return static_cast<int64_t>(stamp) < other;
}

}  // namespace

GeometryInst::GeometryInst() = default;

GeometryInst::~GeometryInst() {
    // The occurrences' transformed meshes borrow the mesh, the shader and the lights.
    cutLooseOccurrences();
}

void GeometryInst::setGeometry(Ref<IGeometry> geometry) {
    mpGeometry = As<Geometry>(geometry);
}

void GeometryInst::setShader(Ref<IShader> shader) {
    mpShader = As<Shader>(shader);
}

void GeometryInst::setClipper(Ref<IClipper> clipper) {
    mpClipper = As<Clipper>(clipper);
}

void GeometryInst::setLightCollection(Ref<ILightCollection> lights) {
    mpLightCollection = As<LightCollection>(lights);
}

void GeometryInst::setVirtualLightCollection(Ref<ILightCollection> lights) {
    mpVirtualLightCollection = As<LightCollection>(lights);
}

Ref<Geometry> GeometryInst::getGeometry() const {
    return mpGeometry;
}

Ref<Shader> GeometryInst::getShader() const {
    return mpShader;
}

Ref<Clipper> GeometryInst::getClipper() const {
    return mpClipper;
}

Ref<LightCollection> GeometryInst::getLightCollection() const {
    return mpLightCollection;
}

Ref<LightCollection> GeometryInst::getVirtualLightCollection() const {
    return mpVirtualLightCollection;
}

void GeometryInst::load() {
    if (mpGeometry) mpGeometry->load();
}

bool GeometryInst::hasGeometryChanged(const unsigned long& stamp) {
    // The shader and the light collections have no part in the answer, and a missing geometry or
    // clipper counts as unchanged.
    return StampedAfter(stamp, getTimeStamp()) ||
           (mpGeometry && StampedAfter(stamp, mpGeometry->getTimeStamp())) ||
           (mpClipper && StampedAfter(stamp, mpClipper->getTimeStamp()));
}

namespace {

Ref<TransformedGeometry> TransformedMesh(Geometry* geometry, const gml::Matrix4f& M,
                                         GeometryInst* instance,
                                         TransformedTriMesh::Realisation when) {
    auto* mesh = dynamic_cast<TriangleMesh*>(geometry);
    // An instance without a geometry ends here too, because the cast of a null pointer gives null.
    if (mesh == nullptr) {
        QUOR_GEOMETRY_ERROR("Unsupported Geometry Type");
        return nullptr;
    }
    return Ref<TransformedGeometry>(new TransformedTriMesh(mesh, M, instance, when));
}

}  // namespace

Ref<TransformedGeometry> GeometryInst::createTransformedGeomety(const gml::Matrix4f& M) {
    return TransformedMesh(mpGeometry.get(), M, this, TransformedTriMesh::Realisation::Now);
}

Ref<TransformedGeometry> GeometryInst::createTransformedGeometryInSteps(const gml::Matrix4f& M) {
    return TransformedMesh(mpGeometry.get(), M, this, TransformedTriMesh::Realisation::InSteps);
}

}  // namespace Quor
