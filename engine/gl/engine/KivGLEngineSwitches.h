#pragma once
// The engine's switches that marker files in the user's folder set: each is read once, when
// an engine initialises (KivGLEngine::Initialize), and holds for the engine's life. A switch
// that is off leaves the engine's normal behaviour. Plain values; host thread only.

struct KivGLEngineSwitches {
    // The material preview, shadows, the geometry preview, the on-canvas controls and the
    // GPU skinning are left out.
    bool fDisableMaterialPreview = false;
    bool fDisableShadows = false;
    bool fDisableGeometryPreview = false;
    bool fDisableOverlays = false;
    bool fDisableGPUSkinning = false;
    // The GL and ray-traced results are written out for inspection.
    bool fDumpGLResults = false;
    bool fDumpRaytraceResults = false;
    // The engine's log goes to its own file for the engine's life.
    bool fLogToFile = false;
};
