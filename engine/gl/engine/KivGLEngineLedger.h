#pragma once
// What the engine keeps of its dealings with the host between calls, apart from any frame:
// how many render-mode rows it reported into the bound record, the video memory the host
// reported, and the mark that refuses frames after an earlier failure. A plain record owned
// by the engine by value; no resource, no GL. Host calling thread only; nothing here fails.

#include <cstdint>

struct KivGLEngineLedger {
    // Rows of the render-mode arrays reported into the bound record (ReportRenderModes); the
    // release frees that many names.
    int32_t fRenderModeCount = 0;
    // The host's video memory in bytes, or the default assumed when it reports none
    // (QueryVideoRAMFromMarvane); 0 before the query.
    int32_t fVideoRAMBytes = 0;
    // An OpenGL failure of the scene render (other than running out of memory) or a readback
    // that GL refused: frames are refused with their buffer's row bytes reset for the host's
    // error pattern until a full Initialize clears the mark.
    bool fExceptionThrownPreviously = false;
};
