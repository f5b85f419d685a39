#pragma once
// Everything the optical-flow kit needs for one pair of views, built once and reused for
// every in-between frame: the source and mask clips, the host over them, the kit's effect
// and the output texture of the left view's size. Only the requested time changes between
// frames, so the kit solves the flow once and warps per frame.
//
// Clip is a KronosStereoInterpolateClip. The solver borrows the clips' images.

#include "kronos/stereokronoslibrary/KronosStereoInterpolateHost.h"
#include "platform/opticalflow/KronosEffect.h"

template <class Clip>
class KronosStereoInterpolateSolver {
  public:
    using Texture = typename Clip::Texture;

    // maskClip is kept whatever it holds; the host sees it only when it is valid.
    KronosStereoInterpolateSolver(const Clip& sourceClip, const Clip& maskClip)
        : fSourceClip(sourceClip),
          fMaskClip(maskClip),
          fHost(fSourceClip, fMaskClip.isValid() ? &fMaskClip : nullptr),
          fEffect(fHost),
          fOutput(fSourceClip.Width(), fSourceClip.Height()),
          fHeight(fSourceClip.Height()),
          fWidth(fSourceClip.Width()) {}
    KronosStereoInterpolateSolver(const KronosStereoInterpolateSolver&) = delete;
    KronosStereoInterpolateSolver& operator=(const KronosStereoInterpolateSolver&) = delete;

    // The frame at t into the output texture; false when the kit cannot render it.
    bool Render(double t) {
        fHost.SetRequestedTime(t);
        return fEffect.render(fOutput);
    }

    const Texture& Output() const { return fOutput; }
    KronosStereoInterpolateHost<Clip>& Host() { return fHost; }
    int Height() const { return fHeight; }
    int Width() const { return fWidth; }

  private:
    Clip fSourceClip;
    Clip fMaskClip;
    KronosStereoInterpolateHost<Clip> fHost;
    Foundry::Wrapper::KronosEffect<Texture> fEffect;
    Texture fOutput;
    int fHeight = 0;
    int fWidth = 0;
};
