#pragma once
// Test access to the engine's protected members, and a host record bound to a fresh engine.
// Each engine test file may append the members it reads to the using-list below.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/source/KivPaths.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "state/source/RenderRecord.h"
#include "tests/platform/ScopedTestEnvironment.h"

class GLEngineProbe : public KivGLEngine {
  public:
    using KivGLEngine::fFrame;
    using KivGLEngine::fGLContextManager;
    using KivGLEngine::fLedger;
    using KivGLEngine::fMultiPass;
    using KivGLEngine::fMultiView;
    using KivGLEngine::fOperationMode;
    using KivGLEngine::fRaytrace;
    using KivGLEngine::fReadback;
    using KivGLEngine::fRenderers;
};

// A blank host record (every byte zero) on the heap, with a probe engine bound to it.
struct BoundEngine {
    BoundEngine() : record(std::make_unique<RenderRecord>()), engine(new GLEngineProbe) {
        engine->BindRenderRecord(record.get());
    }
    // The record outlives the engine, whose destructor frees what it reported into it.
    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<GLEngineProbe> engine;
};
