/*
 * Adapts the caller's planar 8-bit RGB pointers to the image records that the base class works on.
 * Both constructors funnel views and masks through Planes, and the base builds its clips and
 * solver over the finished records. Both GetInterpolatedImage overloads describe the caller's
 * output memory the same way and hand it to Render, which fills it only after the solver has
 * succeeded. The records carry pointers and strides rather than pixels.
 */
#include "kronos/stereokronoslibrary/KronosStereoInterpolateProblem.h"

namespace {

// The record goes on the heap because the base class takes ownership of it through a unique_ptr;
// the pixel memory behind it stays the caller's.
std::unique_ptr<KronosImagePlanarRGB8> Planes(int height, int width, uint8_t* red, int redStride,
                                              uint8_t* green, int greenStride, uint8_t* blue,
                                              int blueStride) {
    auto record = std::make_unique<KronosImagePlanarRGB8>();
    *record = {height, width, red, redStride, green, greenStride, blue, blueStride};
    return record;
}

// One plane serving as all three.
std::unique_ptr<KronosImagePlanarRGB8> MaskPlanes(int height, int width, uint8_t* mask,
                                                  int stride) {
    // A null mask yields a record whose red pointer is null, which is what HasPixels tests to
    // treat the mask as absent. No widening is needed as in the interleaved layout, so the record
    // points at the caller's own mask bytes, and these must stay valid as long as the views.
    return Planes(height, width, mask, stride, mask, stride, mask, stride);
}

uint8_t* PlaneOfBlock(uint8_t* block, int height, int stride, int plane) {
    // Null stays null, since an offset from it would look like real pixels. The cast comes first
    // so that the whole product is computed in ptrdiff_t, not int. With height 1080 and stride
    // 2048, plane 2 starts at 2 x 1080 x 2048 = 4,423,680 bytes.
    return block == nullptr ? nullptr : block + static_cast<ptrdiff_t>(plane) * height * stride;
}

std::unique_ptr<KronosImagePlanarRGB8> BlockPlanes(int height, int width, uint8_t* block,
                                                   int stride) {
    // One stride serves all three planes, and row padding counts towards the distance between
    // them.
    return Planes(height, width, PlaneOfBlock(block, height, stride, 0), stride,
                  PlaneOfBlock(block, height, stride, 1), stride,
                  PlaneOfBlock(block, height, stride, 2), stride);
}

}  // namespace

KronosStereoInterpolateProblemPlanarRGB8::KronosStereoInterpolateProblemPlanarRGB8(
    int height, int width, uint8_t* leftRed, int leftRedStride, uint8_t* leftGreen,
    int leftGreenStride, uint8_t* leftBlue, int leftBlueStride, uint8_t* rightRed,
    int rightRedStride, uint8_t* rightGreen, int rightGreenStride, uint8_t* rightBlue,
    int rightBlueStride, uint8_t* leftMask, int leftMaskStride, uint8_t* rightMask,
    int rightMaskStride)
    : KronosStereoInterpolateProblem(height, width,
                                     Planes(height, width, leftRed, leftRedStride, leftGreen,
                                            leftGreenStride, leftBlue, leftBlueStride),
                                     Planes(height, width, rightRed, rightRedStride, rightGreen,
                                            rightGreenStride, rightBlue, rightBlueStride),
                                     MaskPlanes(height, width, leftMask, leftMaskStride),
                                     MaskPlanes(height, width, rightMask, rightMaskStride)) {}

KronosStereoInterpolateProblemPlanarRGB8::KronosStereoInterpolateProblemPlanarRGB8(
    int height, int width, uint8_t* left, int leftStride, uint8_t* right, int rightStride,
    uint8_t* leftMask, int leftMaskStride, uint8_t* rightMask, int rightMaskStride)
    : KronosStereoInterpolateProblem(height, width, BlockPlanes(height, width, left, leftStride),
                                     BlockPlanes(height, width, right, rightStride),
                                     MaskPlanes(height, width, leftMask, leftMaskStride),
                                     MaskPlanes(height, width, rightMask, rightMaskStride)) {}

bool KronosStereoInterpolateProblemPlanarRGB8::GetInterpolatedImage(double t, uint8_t* red,
                                                                    int redStride, uint8_t* green,
                                                                    int greenStride, uint8_t* blue,
                                                                    int blueStride) {
    // Needed only during the call, so it lives on the stack; height comes before width in the
    // record.
    KronosImagePlanarRGB8 image{fHeight, fWidth,      red,  redStride,
                                green,   greenStride, blue, blueStride};
    return Render(t, image);
}

bool KronosStereoInterpolateProblemPlanarRGB8::GetInterpolatedImage(double t, uint8_t* out,
                                                                    int stride) {
    // The temporary record lives until the full expression ends, so the reference stays valid
    // throughout Render.
    return Render(t, *BlockPlanes(fHeight, fWidth, out, stride));
}
