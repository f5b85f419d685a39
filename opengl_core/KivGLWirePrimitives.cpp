/*
 * Draws simple circles, sectors and a three-circle sphere outline with the current program and
 * matrices. Each circle or sector fills a temporary streamer with positions only, then pushes,
 * draws and releases it within the call, so nothing is cached between calls. Size and orientation
 * come from the modelview matrix, except for the coil, which computes its own radius and depth.
 */
#include "opengl_core/KivGLWirePrimitives.h"

#include <algorithm>
#include <cmath>

#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLVertexStreamer.h"

namespace {

constexpr float kCoilStepRadians = 0.17453292f;  // 10 degrees

// Adds (radius·cos a, radius·sin a, z) for a = 0, step, 2·step, ... while a < 2π, the
// angle summed in float.
void AddRing(KivGLVertexStreamer& streamer, float radius, float z, float stepRadians) {
    // stepRadians must be positive or the loop would not end. The line loop draws the closing edge
    // itself: steps of 100 degrees give points at 0, 100, 200 and 300. A step of 400 degrees gives
    // one point, too few for a line loop, so nothing is drawn.
    for (float a = 0.0f; a < kKivTwoPi; a += stepRadians)
        streamer.AddVertex(radius * std::cos(a), radius * std::sin(a), z);
}

void DrawOnce(KivGLVertexStreamer& streamer) {
    streamer.PushOntoGPU();
    streamer.Draw();
    streamer.ReleaseGPUResources();
}

}  // namespace

void glDrawUnitCircleXY(int stepDegrees) {
    if (stepDegrees <= 0) return;
    KivGLVertexStreamer circle(kKivStreamerLineLoop, 0);
    AddRing(circle, 1.0f, 0.0f, static_cast<float>(stepDegrees) * kKivDegreesToRadians);
    DrawOnce(circle);
}

void glDrawUnitSectorXY(float angle0Degrees, float angle1Degrees, int rimPoints) {
    if (rimPoints < 2) return;
    const float lo = std::min(angle0Degrees, angle1Degrees) * kKivDegreesToRadians;
    const float hi = std::max(angle0Degrees, angle1Degrees) * kKivDegreesToRadians;
    KivGLVertexStreamer sector(kKivStreamerTriangleFan, 0);
    sector.AddVertex(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < rimPoints; ++i) {
        // Both ends are included, hence the divisor rimPoints - 1 and the minimum of 2: 0 to 90
        // degrees with 4 points gives 0, 30, 60 and 90. Angles do not wrap, so 350 and 10 span 340
        // degrees.
        const float a = lo + static_cast<float>(i) * (hi - lo) / static_cast<float>(rimPoints - 1);
        sector.AddVertex(std::cos(a), std::sin(a), 0.0f);
    }
    DrawOnce(sector);
}

void glDrawSpotlightCoil(float coneAngleDegrees, float distance) {
    // The full cone angle is halved: 90 degrees at distance 2 gives radius 2 * tan(45°) = 2, drawn
    // at z = -2.
    const float radius = distance * std::tan(coneAngleDegrees * 0.5f * kKivDegreesToRadians);
    KivGLVertexStreamer coil(kKivStreamerLineLoop, 0);
    AddRing(coil, radius, -distance, kCoilStepRadians);
    DrawOnce(coil);
}

void glDrawSphereCage(float radius, int stepDegrees) {
    const CScopeGLMatrixSave scaled(kKivModelviewMatrixMode);
    KivMultiplyCurrentModelviewMatrixByScale(radius, radius, radius);
    glDrawUnitCircleXY(stepDegrees);
    {
        // Each turn has its own scope so that it starts from the scaled matrix; the two turns put
        // the circle in the XZ and YZ planes.
        const CScopeGLMatrixSave turned(kKivModelviewMatrixMode);
        KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(90.0f, 1.0f, 0.0f, 0.0f);
        glDrawUnitCircleXY(stepDegrees);
    }
    {
        const CScopeGLMatrixSave turned(kKivModelviewMatrixMode);
        KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(90.0f, 0.0f, 1.0f, 0.0f);
        glDrawUnitCircleXY(stepDegrees);
    }
}
