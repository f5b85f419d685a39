#pragma once
// What the OpenGL benchmarks share: the process's offscreen context made current once, with
// the GLSL sources served from the source folder, and draws timed to glFinish, compared as the
// ratio of medians of alternating rounds so that both sides see the same machine.

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/WallClockRounds.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace glbench {

// The offscreen context current and its functions loaded, made once per process; false when
// any of that fails, or when the default program is wanted and does not compile.
inline bool MakeOffscreenContext(bool needsDefaultProgram = true) {
    static const bool ready = [] {
        CGLContextObj context = KivInitCocoaOpenGLOffscreenContext(false);
        if (context == nullptr || CGLSetCurrentContext(context) != kCGLNoError ||
            !LoadGLFunctions())
            return false;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
        return true;
    }();
    return ready && (!needsDefaultProgram || DefaultShader() != kInvalidGLName);
}

// Seconds from a finished pipeline to the draw's last fragment; clearFirst, when not 0, is
// cleared before the clock starts.
template <typename Draw>
double SecondsToFinish(Draw&& draw, GLbitfield clearFirst = 0) {
    if (clearFirst != 0) glClear(clearFirst);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    draw();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using bench_timing::Median;

// One warm-up each, then rounds of a and b in turn; the ratio of a's median to b's.
template <typename A, typename B>
double MedianRatio(A&& a, B&& b, int rounds, GLbitfield clearFirst = 0) {
    std::vector<double> first, second;
    SecondsToFinish(a, clearFirst);
    SecondsToFinish(b, clearFirst);
    for (int round = 0; round < rounds; ++round) {
        first.push_back(SecondsToFinish(a, clearFirst));
        second.push_back(SecondsToFinish(b, clearFirst));
    }
    return Median(first) / Median(second);
}

}  // namespace glbench
