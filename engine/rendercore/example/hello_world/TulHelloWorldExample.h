#pragma once
// The smallest complete use of the render core: the example scene's triangle, cached by a
// geometry cacher and drawn by a scene renderer through the textured example switcher,
// with an orthographic camera 4 units high at (0, 0, 2) over a 256 × 256 view. In a
// 256 × 256 viewport the triangle covers (128, 128), (192, 128), (128, 192) in window
// pixels, showing the example host's checkerboard as 8-pixel squares.
//
// The caller owns the GL context: it makes it current, sets the viewport and clears;
// Render does neither. Initialize → any number of Render → ReleaseResources, all on the
// thread of the current context. The objects are the example's process-wide values
// (gMainScene ... gRenderer), read through Objects(), and hold GL objects: release them
// before the context goes. The example switchers install their own sample sources as the
// process-wide shader source provider and leave them installed; a caller that needs the host's
// sources afterwards restores its provider.

#include <boost/shared_ptr.hpp>

class TulExampleScene;
class TulCamera;
class TulExampleMaterialSwitcherSimple;
class TulExampleMaterialSwitcherShaderCache;
class TulExampleResourceCache;
class TulExampleMaterialSwitcherExternalResourceCache;
class TulGeometryCacher;
class TulSceneRenderer;

// Side of the view the example renders, in pixels.
inline constexpr int kTulHelloWorldViewSize = 256;

// Everything the example draws with, as shared references to its process-wide objects; each
// empty until Initialize and after ReleaseResources.
struct TulHelloWorldObjects {
    boost::shared_ptr<TulExampleScene> scene;
    boost::shared_ptr<TulCamera> camera;
    boost::shared_ptr<TulExampleMaterialSwitcherSimple> simpleSwitcher;
    boost::shared_ptr<TulExampleMaterialSwitcherShaderCache> shaderCacheSwitcher;
    boost::shared_ptr<TulExampleResourceCache> resourceCache;
    boost::shared_ptr<TulExampleMaterialSwitcherExternalResourceCache> texturedSwitcher;
    boost::shared_ptr<TulGeometryCacher> geometryCacher;
    boost::shared_ptr<TulSceneRenderer> renderer;
};

class TulHelloWorldExample {
  public:
    static TulHelloWorldObjects Objects();
    // Loads the GL entry points the first time, starts the example texture host and
    // creates every object, releasing the previous ones.
    static void Initialize();
    // Synchronises the scene, caches its geometry, sets up the camera and draws; nothing
    // before Initialize or after ReleaseResources.
    static void Render();
    // Releases every object and the example texture host.
    static void ReleaseResources();
};
