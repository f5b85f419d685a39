#pragma once
// What the analysis of a frame's settings decided, before anything is drawn: which roads the
// frame takes (ray tracer, OpenGL), how its read-back pixels are post-processed, and the
// stylised passes it asks for. Rewritten from zero by every analysis; read by the frame
// driver, the dispatch, the sections and the readback of the same frame.

#include <cstdint>

// The analysis bits (KivGLFrameAnalysis::fRenderAnalysisFlags).
inline constexpr uint32_t KIV_POSTPROCESS_INVERT_ALPHA = 0x1;
inline constexpr uint32_t KIV_POSTPROCESS_DIVIDE_BY_ALPHA = 0x2;
inline constexpr uint32_t KIV_RENDER_NEEDS_RAYTRACE = 0x4;
inline constexpr uint32_t KIV_RENDER_NEEDS_OPENGL = 0x8;

struct KivGLFrameAnalysis {
    uint32_t fRenderAnalysisFlags = 0;
    // The second analysis word: the stylised passes, handed to every render mode.
    uint32_t fStylizedPassFlags = 0;
};
