#pragma once
// One pair of views handed to the optical-flow kit, asked for any number of in-between
// frames: t = 0 is the left view, t = 1 the right view, t between them the view that far
// from left to right. Create one per pair and keep it while frames of that pair are asked
// for: the flow is solved at the first in-between frame and reused.
//
// Three layouts: interleaved 8-bit RGBA, interleaved float RGBA (values kept as they are,
// above 1 included) and planar 8-bit RGB. Channels pass through in the caller's order.
// Views and output share one height and width; strides are in bytes, except a float
// mask's, which is in floats. The problem borrows the views (they must outlive it and stay
// unchanged) and owns widened copies of the masks it is given. Masks only count when both
// are given.
//
// One thread at a time per problem; any thread, no GL. GetInterpolatedImage returns when
// the frame is written; false, output untouched, when the kit cannot render it.
// std::bad_alloc passes through.

#include <cstdint>
#include <memory>

#include "kronos/stereokronoslibrary/KronosImages.h"
#include "kronos/stereokronoslibrary/KronosStereoInterpolateClip.h"
#include "kronos/stereokronoslibrary/KronosStereoInterpolateSolver.h"

// What the three layouts share: the views and masks as records, and the solver over them.
template <class Image, class Texture>
class KronosStereoInterpolateProblem {
  public:
    using Clip = KronosStereoInterpolateClip<Image, Texture>;
    using Solver = KronosStereoInterpolateSolver<Clip>;

    KronosStereoInterpolateProblem(const KronosStereoInterpolateProblem&) = delete;
    KronosStereoInterpolateProblem& operator=(const KronosStereoInterpolateProblem&) = delete;

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    Solver& GetSolver() { return *fSolver; }

  protected:
    KronosStereoInterpolateProblem(int height, int width, std::unique_ptr<Image> left,
                                   std::unique_ptr<Image> right, std::unique_ptr<Image> leftMask,
                                   std::unique_ptr<Image> rightMask)
        : fWidth(width),
          fHeight(height),
          fLeft(std::move(left)),
          fRight(std::move(right)),
          fLeftMask(std::move(leftMask)),
          fRightMask(std::move(rightMask)) {
        const bool bothMasks = HasPixels(*fLeftMask) && HasPixels(*fRightMask);
        const Clip source(fLeft.get(), fRight.get(), fLeft->width, fLeft->height, true);
        const Clip masks(HasPixels(*fLeftMask) ? fLeftMask.get() : nullptr,
                         HasPixels(*fRightMask) ? fRightMask.get() : nullptr,
                         HasPixels(*fLeftMask) ? fLeftMask->width : 0,
                         HasPixels(*fLeftMask) ? fLeftMask->height : 0, bothMasks);
        fSolver = std::make_unique<Solver>(source, masks);
    }

    // The frame at t into out, which describes the caller's pixels.
    bool Render(double t, Image& out) {
        if (!fSolver->Render(t)) return false;
        out.ConvertFromFnTexture(fSolver->Output());
        return true;
    }

    static bool HasPixels(const KronosImageInterleaved<typename Image::Channel>& image) {
        return image.pixels != nullptr;
    }
    static bool HasPixels(const KronosImagePlanarRGB8& image) { return image.red != nullptr; }

    int fWidth = 0;
    int fHeight = 0;
    std::unique_ptr<Image> fLeft;
    std::unique_ptr<Image> fRight;
    std::unique_ptr<Image> fLeftMask;
    std::unique_ptr<Image> fRightMask;
    std::unique_ptr<Solver> fSolver;
};

template <typename T>
class KronosStereoInterpolateProblemInterleaved
    : public KronosStereoInterpolateProblem<KronosImageInterleaved<T>,
                                            Foundry::Wrapper::FnTexture<T, 4>> {
    using Image = KronosImageInterleaved<T>;

  public:
    // Masks may be null.
    KronosStereoInterpolateProblemInterleaved(int height, int width, T* left, int leftStride,
                                              T* right, int rightStride, T* leftMask,
                                              int leftMaskStride, T* rightMask, int rightMaskStride)
        : KronosStereoInterpolateProblem<Image, Foundry::Wrapper::FnTexture<T, 4>>(
              height, width, std::make_unique<Image>(height, width, left, leftStride),
              std::make_unique<Image>(height, width, right, rightStride),
              std::make_unique<Image>(WidenedMask(height, width, leftMask, leftMaskStride)),
              std::make_unique<Image>(WidenedMask(height, width, rightMask, rightMaskStride))) {}

    bool GetInterpolatedImage(double t, T* out, int outStride) {
        Image image(this->fHeight, this->fWidth, out, outStride);
        return this->Render(t, image);
    }
};

using KronosStereoInterpolateProblemInterleavedRGBA8 =
    KronosStereoInterpolateProblemInterleaved<uint8_t>;
using KronosStereoInterpolateProblemInterleavedRGBA32F =
    KronosStereoInterpolateProblemInterleaved<float>;

class KronosStereoInterpolateProblemPlanarRGB8
    : public KronosStereoInterpolateProblem<KronosImagePlanarRGB8, FnTextureRGB8> {
  public:
    // Every plane with its own stride; masks (one plane each) may be null.
    KronosStereoInterpolateProblemPlanarRGB8(
        int height, int width, uint8_t* leftRed, int leftRedStride, uint8_t* leftGreen,
        int leftGreenStride, uint8_t* leftBlue, int leftBlueStride, uint8_t* rightRed,
        int rightRedStride, uint8_t* rightGreen, int rightGreenStride, uint8_t* rightBlue,
        int rightBlueStride, uint8_t* leftMask, int leftMaskStride, uint8_t* rightMask,
        int rightMaskStride);
    // Each view one block: red, then green at block + height x stride, then blue.
    KronosStereoInterpolateProblemPlanarRGB8(int height, int width, uint8_t* left, int leftStride,
                                             uint8_t* right, int rightStride, uint8_t* leftMask,
                                             int leftMaskStride, uint8_t* rightMask,
                                             int rightMaskStride);

    bool GetInterpolatedImage(double t, uint8_t* red, int redStride, uint8_t* green,
                              int greenStride, uint8_t* blue, int blueStride);
    // The output block arranged as the views' blocks.
    bool GetInterpolatedImage(double t, uint8_t* out, int stride);
};
