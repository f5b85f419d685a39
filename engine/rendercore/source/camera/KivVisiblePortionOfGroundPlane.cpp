/*
 * Cuts a plane with the camera's view frustum and prepares the resulting triangles for drawing.
 * Calculate fills the corner arrays: positions come from the frustum, normals from the plane, and
 * texture coordinates from both. EmitGLTriangles then streams those arrays without computing
 * anything new. triangleCount links the two: it is cleared first, so after a failed Calculate
 * there is nothing to draw, whatever the arrays hold.
 */
#include "engine/rendercore/source/camera/KivVisiblePortionOfGroundPlane.h"

#include <cmath>

#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLVertexStreamer.h"

namespace {

const gml::Vector4f kViewWindow{0.0f, 0.0f, 1.0f, 1.0f};

// Unit u and v axes of the plane with unit normal n: u from the world axis least aligned
// with n, made perpendicular to it; v = u × n.
void PlaneAxes(const gml::Vector4f& n, gml::Vector4f& u, gml::Vector4f& v) {
    const float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
    gml::Vector4f reference = gml::Direction(1.0f, 0.0f, 0.0f);
    if (ay < ax && ay <= az)
        reference = gml::Direction(0.0f, 1.0f, 0.0f);
    else if (az < ax && az < ay)
        reference = gml::Direction(0.0f, 0.0f, 1.0f);
    // The chosen component of a unit n is at most 1/√3 in size, so the perpendicular part keeps a
    // length of at least about 0.816 and the division below stays well conditioned.
    u = reference - n * gml::Dot4(reference, n);
    u = u / std::sqrt(gml::Dot4(u, u));
    v = gml::Cross(u, n);
}

}  // namespace

bool KivVisiblePortionOfGroundPlane::Calculate(const boost::shared_ptr<const TulCamera>& camera,
                                               const gml::Vector4f& point,
                                               const gml::Vector4f& normal, bool normalAlongPlane) {
    triangleCount = 0;
    if (!camera) return false;
    viewProjection = camera->GetFullViewportProjectionMatrixSSE() * camera->GetModelViewMatrixSSE();
    if (!frustum.MakeFrustum(viewProjection, &kViewWindow)) return false;

    int32_t triangles = 0;
    const bool cut = frustum.CullPlane(point, normal, positions, &triangles, kMaxVertices, nullptr);
    if (!cut || triangles > kMaxTriangles) return false;
    triangleCount = triangles;
    if (triangleCount == 0) return true;

    const gml::Vector4f direction(normal.x(), normal.y(), normal.z(), 0.0f);
    const float length = std::sqrt(gml::Dot4(direction, direction));
    const gml::Vector4f unit = length > 0.0f ? direction / length : direction;
    gml::Vector4f u, v;
    if (length > 0.0f) PlaneAxes(unit, u, v);
    const gml::Vector4f cornerNormal = normalAlongPlane ? direction : -direction;
    const gml::Vector4f origin(point.x(), point.y(), point.z(), 1.0f);
    for (int32_t i = 0; i < 3 * triangleCount; ++i) {
        normals[i] = cornerNormal;
        // Both points have w = 1, so the offset's w is 0 and Dot4 measures the distance along an
        // axis. With point (10, 0, 10) and normal (0, 1, 0), corner (13, 0, 6) gets (3, −4).
        const gml::Vector4f offset = positions[i] - origin;
        textureCoordinates[i] =
            length > 0.0f ? gml::Vector4f(gml::Dot4(offset, u), gml::Dot4(offset, v), 0.0f, 1.0f)
                          : gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    }
    return true;
}

void KivVisiblePortionOfGroundPlane::EmitGLTriangles() const {
    // The fields are public and can change between the calls, so the count is checked again before
    // it bounds the reads.
    if (triangleCount < 1 || 3 * triangleCount > kMaxVertices) return;
    KivGLVertexStreamer streamer(kKivStreamerTriangles, kKivStreamNormals | kKivStreamUVWs);
    for (int32_t i = 0; i < 3 * triangleCount; ++i) {
        streamer.SetNormal(normals[i].x(), normals[i].y(), normals[i].z());
        streamer.SetUVW(textureCoordinates[i].x(), textureCoordinates[i].y(), 0.0f);
        streamer.AddVertex(positions[i].x(), positions[i].y(), positions[i].z());
    }
    streamer.PushOntoGPU();
    streamer.Draw();
    streamer.ReleaseGPUResources();
}
