#pragma once
// The renderer that executes a multi-pass graph's kernels. Reading a graph registers with
// it what the graph will need: one render target per sampler name, with enough slots for
// every input bound to it, and the render settings that parameters point at.
//
// Render targets are 512 pixels wide and 512 high per slot; their GL textures are made
// when the graph is executed. Stored render settings never move: parameters hold their
// addresses for the renderer's life. Host rendering thread only.

#include <memory>
#include <vector>

#include "engine/multipassgraph/KivMultiPassRecords.h"

class TiXmlElement;

class KivMasterRenderer {
  public:
    // Settings stored before the store's first growth.
    static constexpr size_t kSettingsRoom = 16;

    KivMasterRenderer();
    ~KivMasterRenderer();
    KivMasterRenderer(const KivMasterRenderer&) = delete;
    KivMasterRenderer& operator=(const KivMasterRenderer&) = delete;

    // Settings from the element's first "faces" child, stored; the stored copy's address.
    // Throws KivMultiPassException.
    KivRenderSettings* RegisterAndParseRenderSettingsThrow(const TiXmlElement* element);
    // A render target named after the input's sampler, with at least slot + 1 slots. An
    // existing target keeps its precision.
    void RegisterSamplerBinding(const KivKernelImageInput& input);

    const std::vector<KivGLRenderTarget>& RenderTargets() const { return fRenderTargets; }
    size_t StoredSettingsCount() const { return fSettings.size(); }

  private:
    std::vector<KivGLRenderTarget> fRenderTargets;
    std::vector<std::unique_ptr<KivRenderSettings>> fSettings;
};
