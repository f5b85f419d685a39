#pragma once
// The figures a frame logs when it ends: geometry bytes uploaded to the GPU and triangles
// drawn while it ran.
//
// Ownership: the record is the frame's own copy. The counters it is taken from stay with the
// layers that own them (the vertex streams' uploads and the vertex buffers' draws) and count
// every upload and draw, also those the frame cannot reach (quads, widgets' own renderers);
// nothing keeps a pointer to the record. StartCounting restarts those counters through their
// owners when a frame begins; Taken reads them when it ends.
//
// Threads: the host's calling thread, like the counters. Errors: none.

#include <cstdint>

struct KivGLFrameStatistics {
    uint64_t fBytesPushedToGeometryGPUMemory = 0;
    int64_t fTrianglesRenderedFromGPUIndices = 0;
    int64_t fTrianglesRenderedFromMemoryIndices = 0;

    // The counters back at zero, so that what follows counts for the frame that begins.
    static void StartCounting();
    // What the counters hold now.
    static KivGLFrameStatistics Taken();
};
