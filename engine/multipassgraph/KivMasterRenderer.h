#pragma once
// The renderer that executes a multi-pass graph's kernels on the GPU. Reading a graph
// registers with it what the graph will need: one render target per sampler name, with
// enough slots for every input bound to it, and the render settings that parameters point
// at. Evaluation then asks it, per tile, to bind a target slot, to draw the scene image,
// the sketch pattern or the lenticular composite, and to restore the engine's framebuffer.
//
// Render targets are 512 pixels wide and 512 high per slot (slot k is rows 512 k to
// 512 (k + 1) - 1 from the bottom) and share one framebuffer object; their GL textures are
// made on the first evaluation and cleared at the start of every later one. The current tile
// sits in a 512 x 512 window (12 pixels of margin around a 488-pixel tile), through which
// the scene image is drawn so that filters see past the tile's edges. Matrices are 16 floats,
// column-major. Stored render settings never move: parameters hold their addresses for the
// renderer's life.
//
// The engine is borrowed (null for a renderer that only reads documents). The destructor
// releases no GL object: ReleaseGPUResources does, with the context current. Host rendering
// thread only.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "engine/multipassgraph/KivMultiPassRecords.h"
#include "opengl_core/KivGLStateRecords.h"
#include "opengl_core/KivGLStateSaving.h"
#include "state/source/KivHostCallbacks.h"
#include "state/source/RenderDrawBuffer.h"

class KivIMultiPassEngine;
class TiXmlElement;
class TulCamera;
struct KivKernel;

using KivActualParameterList = std::vector<KivActualParameter>;

// The window drawn around a tile: 512 x 512 for tiles of at most 512 pixels, the odd pixel
// of an odd tile on the right and at the bottom.
KivVRect KivMultiPassWindowAroundTile(const KivVRect& tile);

class KivMasterRenderer;

// SaveFBOState at the scope's start, RestoreFBOState at its end, so that no exit leaves a
// kernel's target bound. Scopes nest: at the end the enclosing scope's saved state is the
// renderer's again.
class KivMultiPassTargetScope {
  public:
    explicit KivMultiPassTargetScope(KivMasterRenderer& master);
    ~KivMultiPassTargetScope();
    KivMultiPassTargetScope(const KivMultiPassTargetScope&) = delete;
    KivMultiPassTargetScope& operator=(const KivMultiPassTargetScope&) = delete;

  private:
    KivMasterRenderer& fMaster;
    int32_t fEnclosingFramebuffer;
    KivRViewportState fEnclosingViewport;
};

class KivMasterRenderer {
  public:
    // Settings stored before the store's first growth.
    static constexpr size_t kSettingsRoom = 16;

    explicit KivMasterRenderer(KivIMultiPassEngine* engine = nullptr,
                               KivResourceProviderCallback provider = nullptr);
    ~KivMasterRenderer();
    KivMasterRenderer(const KivMasterRenderer&) = delete;
    KivMasterRenderer& operator=(const KivMasterRenderer&) = delete;

    // ----- Registrations while a graph is read (KivMasterRenderer.cpp) ---------------------
    // Settings from the element's first "faces" child, stored; the stored copy's address.
    // Throws KivMultiPassException.
    KivRenderSettings* RegisterAndParseRenderSettingsThrow(const TiXmlElement* element);
    // A render target named after the input's sampler, with at least slot + 1 slots. An
    // existing target keeps its precision.
    void RegisterSamplerBinding(const KivKernelImageInput& input);

    // ----- Render targets and the framebuffer (KivMasterRendererTargets.cpp) ---------------
    // Remembers the framebuffer binding and viewport now. Use a KivMultiPassTargetScope,
    // which pairs it with RestoreFBOState.
    void SaveFBOState();
    // Resets the engine's texture units and, unless the saved framebuffer is still bound,
    // binds it again, checked (the bound framebuffer's attachments let go first; the
    // context's own framebuffer when the saved name is no framebuffer any more), and applies
    // the saved viewport.
    void RestoreFBOState();
    // Creates missing targets and clears all of them; false on any failure, with the
    // engine's binding restored.
    bool PrepareRenderTargets();
    // Creates target's textures when needed and clears it through framebuffer; throws the
    // integer 1 on failure.
    void PrepareRenderTarget(KivGLRenderTarget* target, unsigned framebuffer);
    bool CheckFBOStatus();
    // Binds the target of the input's sampler and the input's slot, and describes the slot
    // in record. False, record untouched, when that cannot be done. Call it under a
    // KivMultiPassTargetScope, which puts the caller's binding back either way.
    bool SetRenderTarget(const KivKernelImageInput* input, KivGLKernelResult* record);
    // Deletes both textures of every target and the framebuffer object.
    void ReleaseGPUResources();

    // ----- The tile and its matrices (KivMasterRenderer.cpp) -------------------------------
    void SetTileForRendering(const RenderDrawBuffer& buffer, const KivVRect& tile);
    const KivVRect& Tile() const { return fTile; }
    const KivVRect& Window() const { return fWindow; }
    const RenderDrawBuffer& DrawBuffer() const { return fDrawBuffer; }
    // Destination pixels to texture coordinates of the window; identity before a tile.
    gml::Matrix4f DocumentToWindowUV() const;
    gml::Matrix4f DocumentToClip() const;
    // Writes nothing before the first tile.
    void GetTileUVToDocumentUVMatrix(float* out) const;

    // ----- What custom shaders are given (KivMasterRenderer.cpp) ---------------------------
    void GetCameraModelViewProjectionMatrix(float* out) const;
    void GetCameraModelViewProjectionMatrixInverted(float* out) const;
    void GetCameraModelViewMatrix(float* out) const;
    void GetCameraModelViewMatrixInverted(float* out) const;
    void GetCameraProjectionMatrix(float* out) const;
    void GetCameraProjectionMatrixInverted(float* out) const;
    // "kiv_Dims": destination tile width and height, the alpha-correction flag, 0; without
    // destination pixels (1920, 1200, 0, 0).
    void GetBuiltInShaderInputs(float* out) const;
    // "kiv_PostProcessAlphaFlags": invert, divide (how the scene images store alpha), 1 where
    // the look's pixels go to the host's view with transparency in alpha, 0.
    void GetShaderAlphaPostProcessingFlags(float* out) const;
    // The engine render state's primary settings; null without an engine or record.
    KivRenderSettings* GetRenderSettings() const;
    // Makes sure the kernel has a linked GLSL program (KivCustomShaderKernel.cpp).
    bool PrepareCustomGLSLShader(KivKernel* kernel);

    // ----- Kernel executors (KivMasterRendererKernels.cpp) ---------------------------------
    void RenderSingleImage(const KivActualParameterList& parameters);
    void RenderSingleStereoImage(float offset);
    void ComposeAlioscopyImage(const KivActualParameterList& parameters);
    void RenderMarvaneIBLTexture();

    // The first failure of a kernel in the current evaluation, 0 for none. Evaluation clears
    // it at the start of every pass.
    void NoteKernelFailure(int code) {
        if (fPassError == 0) fPassError = code;
    }
    int PassError() const { return fPassError; }
    void ClearPassError() { fPassError = 0; }

    KivIMultiPassEngine* Engine() const { return fEngine; }
    const std::vector<KivGLRenderTarget>& RenderTargets() const { return fRenderTargets; }
    int32_t Framebuffer() const { return fFramebuffer; }
    size_t StoredSettingsCount() const { return fSettings.size(); }

  private:
    friend class KivMultiPassTargetScope;

    struct TileMatrices {
        gml::Matrix4f documentToClip = gml::Matrix4f::Identity();
        gml::Matrix4f documentToWindowUV = gml::Matrix4f::Identity();
        gml::Matrix4f tileUVToDocumentUV = gml::Matrix4f::Identity();
    };

    void CreateTargetTextures(KivGLRenderTarget& target) const;
    void ClearTarget(const KivGLRenderTarget& target, unsigned framebuffer);
    void CopyCameraMatrix(float* out, bool projection, bool modelview, bool inverted) const;

    KivIMultiPassEngine* fEngine = nullptr;
    KivResourceProviderCallback fProvider = nullptr;
    std::vector<KivGLRenderTarget> fRenderTargets;
    int32_t fFramebuffer = static_cast<int32_t>(kKivMPNoGLName);
    // The binding and viewport that SaveFBOState found.
    int32_t fSavedFramebuffer = static_cast<int32_t>(kKivMPNoGLName);
    KivRViewportState fSavedViewport;
    std::vector<std::unique_ptr<KivRenderSettings>> fSettings;
    RenderDrawBuffer fDrawBuffer;
    KivVRect fTile{};
    KivVRect fWindow{};
    std::unique_ptr<TileMatrices> fMatrices;
    int fPassError = 0;
};
