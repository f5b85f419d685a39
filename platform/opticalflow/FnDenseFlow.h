#pragma once
// Dense optical flow between two 8-bit grey images of one size, both ways: for every pixel
// of the first image where it went in the second, and the reverse. The kit's effect calls
// it once per pair of frames and warps the original channels itself.
//
// Images smaller than 32 x 32 are padded (edge pixels repeated) before solving: the solver
// underneath refuses or breaks on smaller ones. Flows come back for the unpadded size.
// Deterministic for given images, whatever the number of threads. Any thread; one call at
// a time per object.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Foundry::Wrapper {

// A flow field: for pixel (x, y), dx at index 2 * (y * width + x) and dy after it.
struct FnFlowField {
    int width = 0;
    int height = 0;
    std::vector<float> vectors;

    float Dx(int x, int y) const { return vectors[2 * (static_cast<size_t>(y) * width + x)]; }
    float Dy(int x, int y) const { return vectors[2 * (static_cast<size_t>(y) * width + x) + 1]; }
};

class FnDenseFlow {
  public:
    // Images are at least this size on each side when they reach the solver.
    static constexpr int kSmallestSolvedSide = 32;

    FnDenseFlow();
    ~FnDenseFlow();
    FnDenseFlow(const FnDenseFlow&) = delete;
    FnDenseFlow& operator=(const FnDenseFlow&) = delete;

    // grey0 and grey1: width x height bytes each, rows packed. False (flows emptied) when
    // the sizes disagree or the solver fails; std::bad_alloc passes through.
    bool Solve(std::span<const uint8_t> grey0, std::span<const uint8_t> grey1, int width,
               int height, FnFlowField& flow01, FnFlowField& flow10);

  private:
    struct Solver;
    std::unique_ptr<Solver> fSolver;
};

}  // namespace Foundry::Wrapper
