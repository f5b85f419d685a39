#pragma once
// KivOnCanvasWidget: the base of every on-canvas control (light widgets, intensity ring, mesh
// cage, extrusion control). It holds what they all draw with: a line and a triangle cache for
// the visible pass, another pair for the face-ID pass that makes the control pickable, named
// textured handles of the visible pass, and a textured-quad program for laying an offscreen
// image over the canvas. A widget is filled by its own prepare operation once per pass and
// drawn afterwards by the overlay renderer; a draw shows what the last prepare of the same
// pass left.
//
// The four pointers are borrowed and set by the overlay renderer before a prepare. GPU
// objects are released with ReleaseGPUResources before the widget is destroyed (the
// destructor frees only memory). Widgets hold SIMD matrices and are 16-byte aligned.
// Host thread only, GL context current.

#include <cstdint>

#include "opengl_core/KivGLNames.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/gldraw/KivGLLineCache.h"
#include "ui/source/gldraw/KivGLTriangleCache.h"

class KivGLEngine;
class KivIOverlayRenderer;
class KivIWidgetImageSource;
struct KivOverlayProjectionState;

// The GLSL sources of the textured-quad program.
inline constexpr const char* kKivQuadVertexShader = "quad_vertex.glsl";
inline constexpr const char* kKivQuadFragmentShader = "quad_fragment.glsl";

class KivOnCanvasWidget {
  public:
    KivOnCanvasWidget() = default;
    virtual ~KivOnCanvasWidget() = default;
    KivOnCanvasWidget(const KivOnCanvasWidget&) = delete;
    KivOnCanvasWidget& operator=(const KivOnCanvasWidget&) = delete;

    // The four caches' and the drawables' GPU buffers (the drawables are emptied), the quad
    // program, and the framebuffer when it names one; both names become kInvalidGLName.
    void ReleaseGPUResources();

    // (Re)builds the quad program from kKivQuadVertexShader and kKivQuadFragmentShader;
    // false, and no program, when that fails.
    bool InitializeQuadShaderGLSL();
    // Makes the quad program current with textureName on unit 0 (nearest, clamped) and the
    // opacity multiplier; false without a program.
    bool ActivateQuadShadersGLSL(unsigned textureName, float opacity);

    KivIOverlayRenderer* mOverlayRenderer = nullptr;
    KivOverlayProjectionState* mProjectionState = nullptr;
    KivGLEngine* mEngine = nullptr;
    KivIWidgetImageSource* mPNGResources = nullptr;
    bool mLightingEffectsToolActive = false;
    GLLineCache mLineCache;
    GLLineCache mFaceIDLineCache;
    GLTriangleCache mTriangleCache;
    GLTriangleCache mFaceIDTriangleCache;
    GLDrawableCollection mDrawables;
    unsigned mQuadProgram = kInvalidGLName;
    // Created and bound by the engine for the widgets that render offscreen.
    unsigned mFramebuffer = kInvalidGLName;
};
