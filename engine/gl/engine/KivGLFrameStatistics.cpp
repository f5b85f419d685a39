/*
 * Resets and reads counters kept by other modules; Taken fills the record by position, so its
 * values must keep the order of the struct's fields.
 */
#include "engine/gl/engine/KivGLFrameStatistics.h"

#include "engine/rendercore/source/geometry/TulVertexBuffer.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"

void KivGLFrameStatistics::StartCounting() {
    KivResetTotalBytesPushedToGeometryGPUMemory();
    KivResetTotalTrianglesRendered();
}

KivGLFrameStatistics KivGLFrameStatistics::Taken() {
    return {KivTotalBytesPushedToGeometryGPUMemory(), KivTotalTrianglesRenderedFromGPUIndices(),
            KivTotalTrianglesRenderedFromMemoryIndices()};
}
