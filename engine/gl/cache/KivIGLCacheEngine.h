#pragma once
// What the GPU resource caches need of the engine that owns them, so that this layer never
// includes the engine: the bound host records, the card's capability record, the texture
// shrink factors, the fixed lights of the 3D-print preview, the image interpolator's view
// cache and the report of shader capabilities to the host. The GL engine implements it; the
// light widgets' private cachers may bind a small implementation of their own, or none.
//
// Every answer may be null while the engine has nothing bound. The caches borrow the
// pointer; the engine outlives them. Host thread only.

struct KivDisplayList;
struct KivHardwareSupportFlags;
struct KivLight;
struct RenderRecord;
struct RenderState;

class KivIGLCacheEngine {
  public:
    virtual ~KivIGLCacheEngine() = default;

    // The host's record of the current call (print settings and print-preview cutoff).
    virtual RenderRecord* BoundRenderRecord() const = 0;
    virtual RenderState* BoundRenderState() const = 0;
    virtual KivDisplayList* BoundDisplayList() const = 0;
    // The card's capability record; null when the engine has none yet.
    virtual const KivHardwareSupportFlags* HardwareSupportFlags() const = 0;
    // OpenGL is out of use for this engine (the caches then compute what needs no GL).
    virtual bool OpenGLUnavailable() const = 0;
    // Doubles both texture shrink factors that the texture loads and size requests apply;
    // false when the engine has no GL context manager to hold them.
    virtual bool DoubleTextureShrinkFactors() = 0;
    // The engine's fixed lights of the geometry preview, a list linked through each light's
    // next pointer, made on the first call; the engine owns them.
    virtual KivLight* GetDefault3DPrintingPreviewLightList() = 0;
    // The marker file that keeps skinning on the CPU was found at initialisation.
    virtual bool GPUSkinningDisabled() const = 0;
    // Makes the image interpolator (on first use) discard its cached source views.
    virtual void ResetImageInterpolatorSourceImages() = 0;
    // Tells the host again whether GPU shading is usable and the shaders compiled.
    virtual void UpdateHardwareCapabilityFlag() = 0;
};
