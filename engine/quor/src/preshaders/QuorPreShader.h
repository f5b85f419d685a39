#pragma once
// A pre-shader turns a ray hit on one piece of geometry (which primitive, where on it) into the
// SurfaceContext that its shader then shades. One belongs to one shader on one geometry: a
// transformed triangle mesh owns one per distinct shader of its faces, a primitive collection
// one per shader identifier.
//
// Pre-shaders are small fixed-size objects on the general heap, not the ray tracer's allocator,
// and carry no reference count: their owner deletes them. Every pointer they hold is borrowed.
// They are made and deleted while the scene is prepared; during a render any number of workers
// call preShade on one pre-shader at once, so preShade reads only data that a render does not
// change, writes only the caller's record and allocates nothing.
//
// evaluateEmission serves the mesh light: the light its shader emits at a point of one
// primitive, found by pre-shading that point and asking the shader for its emission there.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"

namespace Quor {

class RenderContext;
class Shader;
class TriangleMesh;
class TransformedGeometry;

class PreShader {
  public:
    PreShader(Shader* shader, TriangleMesh* mesh, TransformedGeometry* owner)
        : mpShader(shader), mpMesh(mesh), mpOwner(owner) {}
    virtual ~PreShader() = default;
    PreShader(const PreShader&) = delete;
    PreShader& operator=(const PreShader&) = delete;

    // Fills surface for a hit on primitive index of the owner. barycentric holds the weights
    // (w0, w1, w2) of the primitive's vertices, w0 = 1 − u − v; point is the hit's world
    // position, which triangle pre-shaders do not need (they interpolate it).
    virtual void preShade(int index, const float4& barycentric, const float4& point,
                          SurfaceContext* surface) const = 0;

    // The shader's emission (getEmission) at the texture coordinates of set 0 that preShade
    // gives the point, looked up with footprint; (0, 0, 0, 0) after an assertion report when
    // there is no shader.
    float4 evaluateEmission(int index, const float4& barycentric, const float4& point,
                            RenderContext& context, float footprint) const;

    Shader* getShader() const { return mpShader; }
    TriangleMesh* getMesh() const { return mpMesh; }
    TransformedGeometry* getOwner() const { return mpOwner; }

  protected:
    Shader* mpShader;              // the shader that shades hits through this pre-shader
    TriangleMesh* mpMesh;          // null for a primitive collection's pre-shaders
    TransformedGeometry* mpOwner;  // the transformed mesh or the primitive collection
};

}  // namespace Quor
