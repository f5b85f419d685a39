/*
 * Draws a spot light's cone in the current model-view as four lines from the apex, sent through a
 * temporary vertex streamer, followed by one stretched unit circle per coil.
 */
#include "ui/source/widgets/KivSpotLightGlyph.h"

#include <cmath>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "opengl_core/KivGLWirePrimitives.h"

namespace {

constexpr int kCoilStepDegrees = 5;

float HalfAngleTangent(float fullAngleDegrees) {
    return std::tan(fullAngleDegrees * kKivDegreesToRadians / 2.0f);
}

}  // namespace

void EmitCone(float angleX, float angleY, const SpotlightCoil* coils, int count) {
    if (!KivSpotlightGlyphDrawable(angleX, angleY, count)) return;
    const float d = coils[0].distance;
    const float tx = HalfAngleTangent(angleX);
    const float ty = HalfAngleTangent(angleY);
    KivGLVertexStreamer sides(kKivStreamerLines, 0);
    const float ends[4][3] = {
        {d * tx, 0.0f, -d}, {-d * tx, 0.0f, -d}, {0.0f, d * ty, -d}, {0.0f, -d * ty, -d}};
    for (const auto& end : ends) {
        sides.AddVertex(0.0f, 0.0f, 0.0f);
        sides.AddVertex(end);
    }
    sides.PushOntoGPU();
    // No colour is set before this point, so the side lines take whichever one the caller left
    // current.
    sides.Draw();
    sides.ReleaseGPUResources();
    for (int i = 0; i < count; ++i) {
        const float distance = coils[i].distance;
        CScopeGLMatrixSave saved(kKivModelviewMatrixMode);
        // Gives the unit circle the half-axes tx·distance and ty·distance. An angleX of 90 degrees
        // makes tx 1, so a coil at distance 2 reaches 2 to each side.
        KivMultiplyCurrentModelviewMatrixByScale(tx * distance, ty * distance, 1.0f);
        KivMultiplyCurrentModelviewMatrixByTranslate(0.0f, 0.0f, -distance);
        KivSetConstantColor4fv(&coils[i].colour[0]);
        glDrawUnitCircleXY(kCoilStepDegrees);
    }
}
