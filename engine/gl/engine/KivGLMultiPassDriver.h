#pragma once
// The multi-pass driver, a stage of the engine's frame: the sketch and cartoon styles drawn
// through the graph of passes that a named host resource describes, kept with its master
// renderer while the name stays. At final quality the view runs in tiles of kTileSide pixels,
// row by row from the top-left corner; at interactive low quality it runs as one tile, the
// whole view scaled so that its longer side is kTileSide pixels.
//
// Ownership: the driver owns the master renderer (made on first use, with the engine as its
// KivIMultiPassEngine) and the graph (made by the first run of its name); a new name destroys
// both, GL objects first. ReleaseGPUResources deletes their GL objects and keeps the objects;
// it runs with their context current. The frame is borrowed for one Run. Host thread only.
//
// Errors: Run throws what the graph's loading throws (the int kKivErrBadInput for a graph
// that cannot be read, kKivErrInvalidCamera for a reduced view without size); a tile's own
// failure is its code in err, and the last tile's code is the run's.

#include <cstddef>
#include <cstdint>

#include "engine/gl/engine/KivGLFrameContext.h"
#include "engine/gl/engine/KivOwnedComponent.h"

class KivIMultiPassEngine;
class KivMasterRenderer;
class KivMultiPassGraph;

class KivGLMultiPassDriver {
  public:
    // Inside the master renderer's 512-pixel window each tile leaves a margin of 12 pixels
    // for filters.
    static constexpr int32_t kTileSide = 488;

    explicit KivGLMultiPassDriver(KivIMultiPassEngine& engine) : fEngine(engine) {}
    ~KivGLMultiPassDriver();
    KivGLMultiPassDriver(const KivGLMultiPassDriver&) = delete;
    KivGLMultiPassDriver& operator=(const KivGLMultiPassDriver&) = delete;

    // The graph of graphName from now on (null is the empty name): another name than the
    // last destroys the graph and the renderer.
    void SwitchToGraph(const char* graphName);
    // The graph loaded and run over the record's view: tiles, or one reduced tile at
    // interactive low quality.
    void Run(int& err, const KivGLFrameContext& frame);
    // Made on first use with the shader-source provider.
    KivMasterRenderer* Renderer();
    KivMasterRenderer* ExistingRenderer() const { return fMultiPassRenderer.get(); }
    KivMultiPassGraph* Graph() const { return fMultiPassGraph.get(); }
    // The graph's programs, the renderer's targets and framebuffer; both objects stay.
    void ReleaseGPUResources();
    // GL objects first, then both objects.
    void Destroy();
    // The graph, then the renderer, with no GL object released: their context is gone or
    // about to go.
    void Forget();

  private:
    static constexpr size_t kGraphNameLength = 255;

    void LoadGraph();
    void EngageTiles(int& err, const RenderDrawBuffer& buffer);
    void EngageTile(int& err, const RenderDrawBuffer& buffer, const KivVRect& tile);
    void EngageReduced(int& err, const KivGLFrameContext& frame);

    KivIMultiPassEngine& fEngine;
    KivOwnedComponent<KivMasterRenderer> fMultiPassRenderer = KivNoComponent<KivMasterRenderer>();
    KivOwnedComponent<KivMultiPassGraph> fMultiPassGraph = KivNoComponent<KivMultiPassGraph>();
    // The name of the graph in fMultiPassGraph; empty before the first run.
    char fGraphName[kGraphNameLength + 1] = {};
    // The reduced view of an interactive low-quality run; only its rectangles and image size
    // are set.
    RenderDrawBuffer fReduced{};
};
