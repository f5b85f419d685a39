#pragma once
// A geometry instance: one geometry placed in the scene with one shader, an optional clipper and
// the light collections used when shading it. For each occurrence in the render tree the node
// asks the instance for a transformed geometry under that occurrence's world matrix
// (createTransformedGeomety); for a triangle mesh that is a TransformedTriMesh, which borrows the
// mesh, the shader and the light collections from this instance.
//
// The clipper only contributes its change stamp to hasGeometryChanged: rendering does not apply
// an instance's clipper. Built on the application's thread; shading reads the light collections
// through the plain-pointer accessors.

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorBaseGeometryInst.h"
#include "engine/quor/src/geometry/QuorIGeometryInst.h"

namespace Quor {

class Geometry;
class Shader;
class Clipper;
class LightCollection;
class TransformedGeometry;

class GeometryInst : public BaseGeometryInst, public IGeometryInst {
  public:
    GeometryInst();
    ~GeometryInst() override;

    void setGeometry(Ref<IGeometry> geometry) override;
    void setShader(Ref<IShader> shader) override;
    void setClipper(Ref<IClipper> clipper) override;
    void setLightCollection(Ref<ILightCollection> lights) override;
    void setVirtualLightCollection(Ref<ILightCollection> lights) override;

    Ref<Geometry> getGeometry() const;
    Ref<Shader> getShader() const;
    Ref<Clipper> getClipper() const;
    Ref<LightCollection> getLightCollection() const;
    Ref<LightCollection> getVirtualLightCollection() const;
    Geometry* getGeometryPtr() const { return mpGeometry.get(); }
    Shader* getShaderPtr() const { return mpShader.get(); }
    LightCollection* getLightCollectionPtr() const { return mpLightCollection.get(); }
    LightCollection* getVirtualLightCollectionPtr() const { return mpVirtualLightCollection.get(); }

    // The geometry's load(); nothing without a geometry.
    void load() override;
    // True when stamp is older than the instance's, the geometry's or the clipper's stamp.
    bool hasGeometryChanged(const unsigned long& stamp) override;

    // The geometry realised in world space under M: a TransformedTriMesh for a triangle mesh.
    // Any other kind, or no geometry, is reported ("Unsupported Geometry Type") and gives an
    // empty reference; so does a block the allocator refuses.
    Ref<TransformedGeometry> createTransformedGeomety(const gml::Matrix4f& M);
    // The same, with the realisation left to the caller, who takes its three steps
    // (TransformedTriMesh::beginRealisation and after).
    Ref<TransformedGeometry> createTransformedGeometryInSteps(const gml::Matrix4f& M);

  private:
    Ref<Geometry> mpGeometry;
    Ref<Shader> mpShader;
    Ref<Clipper> mpClipper;
    Ref<LightCollection> mpLightCollection;
    Ref<LightCollection> mpVirtualLightCollection;
};

}  // namespace Quor
