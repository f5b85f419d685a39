/*
 * Runs OpenCV's DIS optical flow in both directions over one pair of grey images. Solve empties
 * the outputs, checks the sizes, pads copies of both images, solves forward and backward with the
 * same solver object, then crops each result back to the caller's size. Padding goes only to the
 * right and bottom, so pixel (x, y) keeps its coordinates throughout and cropping needs no offset.
 */
#include "platform/opticalflow/FnDenseFlow.h"

#include <algorithm>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

namespace Foundry::Wrapper {

struct FnDenseFlow::Solver {
    cv::Ptr<cv::DISOpticalFlow> flow =
        cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
};

namespace {

// The image as the solver needs it: at least kSmallestSolvedSide on each side, the last
// row and column repeated into the padding.
cv::Mat PaddedForSolver(std::span<const uint8_t> grey, int width, int height) {
    // Wraps the caller's bytes without copying; the const_cast is sound because copyMakeBorder
    // only reads them and writes to padded.
    const cv::Mat image(height, width, CV_8UC1, const_cast<uint8_t*>(grey.data()));
    // A 20 x 40 image gets 12 extra columns and no rows, so it is solved as 32 x 40.
    const int padRight = std::max(0, FnDenseFlow::kSmallestSolvedSide - width);
    const int padBottom = std::max(0, FnDenseFlow::kSmallestSolvedSide - height);
    cv::Mat padded;
    cv::copyMakeBorder(image, padded, 0, padBottom, 0, padRight, cv::BORDER_REPLICATE);
    return padded;
}

void TakeUnpadded(const cv::Mat& solved, int width, int height, FnFlowField& out) {
    out.width = width;
    out.height = height;
    out.vectors.resize(2 * static_cast<size_t>(width) * height);
    // Goes row by row because a solved row may be wider than the output's: at width 20, 40 floats
    // are taken from each row of 64.
    for (int y = 0; y < height; ++y) {
        const float* row = solved.ptr<float>(y);
        std::copy(row, row + 2 * width,
                  out.vectors.begin() + 2 * static_cast<ptrdiff_t>(y) * width);
    }
}

void Clear(FnFlowField& flow) {
    flow.width = flow.height = 0;
    flow.vectors.clear();
}

}  // namespace

FnDenseFlow::FnDenseFlow() : fSolver(std::make_unique<Solver>()) {}
// Defined here, where Solver is a complete type, as unique_ptr's deleter requires.
FnDenseFlow::~FnDenseFlow() = default;

bool FnDenseFlow::Solve(std::span<const uint8_t> grey0, std::span<const uint8_t> grey1, int width,
                        int height, FnFlowField& flow01, FnFlowField& flow10) {
    Clear(flow01);
    Clear(flow10);
    const size_t pixels = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
    // Sizes must match exactly, since the Mat wrapper reads width x height bytes unchecked.
    if (pixels == 0 || grey0.size() != pixels || grey1.size() != pixels) return false;
    try {
        const cv::Mat image0 = PaddedForSolver(grey0, width, height);
        const cv::Mat image1 = PaddedForSolver(grey1, width, height);
        cv::Mat forward;
        cv::Mat backward;
        fSolver->flow->calc(image0, image1, forward);
        fSolver->flow->calc(image1, image0, backward);
        TakeUnpadded(forward, width, height, flow01);
        TakeUnpadded(backward, width, height, flow10);
        return true;
    } catch (const cv::Exception&) {
        Clear(flow01);
        Clear(flow10);
        return false;
    }
}

}  // namespace Foundry::Wrapper
