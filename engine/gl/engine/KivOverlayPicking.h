#pragma once
// What the overlay's face-ID pass hands back to the host: the offscreen face-ID target the
// pickable controls are drawn into, the canvas-control-state header whose entries name what
// each face-ID code stands for, and the count of failed text reads when the pass began (a
// pass that misses a text the host does not give is no picture, and its face IDs do not
// reach the host).
//
// Owned by the overlay renderer, by value. The header is allocated from the host's memory
// hooks, zeroed, and freed with its entries when the picking goes away; the host reads it
// through the render state's slot, which its owner clears first. The target's GL objects
// are released by ReleaseGPUResources in the current context. Host thread only. Errors:
// AllocateHeader leaves no header when the host's memory runs out.

#include <cstdint>
#include <memory>

#include "engine/gl/engine/KivGLFaceIDTarget.h"

struct KivCanvasControlStateArray;

class KivOverlayPicking {
  public:
    KivOverlayPicking();
    ~KivOverlayPicking();
    KivOverlayPicking(const KivOverlayPicking&) = delete;
    KivOverlayPicking& operator=(const KivOverlayPicking&) = delete;

    // Allocates and zeroes the header unless there is one.
    void AllocateHeader();
    // At the start of an overlay pass: a face-ID pass starts from no entries, so that a pass
    // that ends early does not hand the host the previous pass's controls.
    void BeginPass(bool faceIDPass);
    // Whether every text the pass asked for was given.
    bool PassWhole() const;
    void ReleaseGPUResources() { fTarget.ReleaseGPUResources(); }

    KivCanvasControlStateArray* Header() const { return fCanvasControlStates.get(); }
    KivGLFaceIDTarget& Target() { return fTarget; }

  private:
    struct HeaderDelete {
        void operator()(KivCanvasControlStateArray* header) const;
    };

    KivGLFaceIDTarget fTarget;
    std::unique_ptr<KivCanvasControlStateArray, HeaderDelete> fCanvasControlStates;
    uint64_t fFailedTextReadsAtPassStart = 0;
};
