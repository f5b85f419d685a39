#pragma once
// The optical-flow kit's retiming effect: it reads frames 0 and 1 of its host's clip
// "Source" and the time "timingFrame", and renders the frame at that time into a texture of
// the frames' size. Time 0 (or below) is frame 0 and time 1 (or above) is frame 1, copied
// exactly; in between, every pixel is warped from both frames along the flow and blended.
//
// Flow is solved on 8-bit grey (the mean of the first three channels, floats scaled by the
// pair's largest value) once per effect, at the first in-between render, and kept with
// both frames: an effect serves one pair, and further frames cost one warp each. The warp
// reads the original channels, in their order, and leaves floats unclamped.
//
// Occlusions: a pixel whose forward and backward flow disagree (it is hidden in the other
// frame) counts for less in the blend, so the frame that sees it supplies it.
//
// Renders synchronously, without GL, from any thread (one at a time per effect); the warp
// spreads its rows over the task scheduler and returns when the frame is complete.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/opticalflow/FnClipAndHost.h"
#include "platform/opticalflow/FnDenseFlow.h"
#include "platform/opticalflow/FnTexture.h"

namespace Foundry::Wrapper {

inline constexpr char kFnSourceClip[] = "Source";
inline constexpr char kFnTimingFrame[] = "timingFrame";

template <class Texture>
class KronosEffect {
  public:
    explicit KronosEffect(HostI<Texture>& host) : fHost(host) {}
    KronosEffect(const KronosEffect&) = delete;
    KronosEffect& operator=(const KronosEffect&) = delete;

    // The frame at the host's "timingFrame" into output, which takes the frames' size.
    // False when "Source" has no two frames of one size or the flow cannot be solved; the
    // output is then left as it was.
    bool render(Texture& output) {
        if (!LoadFrames()) return false;
        const double t = fHost.getDoubleParam(kFnTimingFrame, 0.0);
        const Texture& first = Frame(fFrame0);
        if (output.Width() != first.Width() || output.Height() != first.Height())
            output.Allocate(first.Width(), first.Height());
        if (!(t > 0.0)) return CopyFrame(first, output);
        if (t >= 1.0) return CopyFrame(Frame(fFrame1), output);
        if (!SolveOnce()) return false;
        Warp(static_cast<float>(t), output);
        return true;
    }

  private:
    // Flows whose round trip misses by this many pixels weigh half in the blend.
    static constexpr float kConsistencyPixels = 1.0f;
    static constexpr float kLeastBlendWeight = 1e-6f;

    static const Texture& Frame(const MetaImageRef& frame) {
        return static_cast<TypedMetaImage<Texture>*>(frame.Get())->Image();
    }

    bool LoadFrames() {
        if (fFrame0 && fFrame1) return true;
        if (!fHost.clipExists(kFnSourceClip)) return false;
        ClipI<Texture>& source = fHost.getClip(kFnSourceClip);
        if (!source.isValid()) return false;
        Texture* image0 = nullptr;
        Texture* image1 = nullptr;
        MetaImageRef frame0(source.getImage(0.0, image0));
        MetaImageRef frame1(source.getImage(1.0, image1));
        if (!frame0 || !frame1 || image0->Width() < 1 || image0->Height() < 1 ||
            image0->Width() != image1->Width() || image0->Height() != image1->Height())
            return false;
        fFrame0 = std::move(frame0);
        fFrame1 = std::move(frame1);
        return true;
    }

    static bool CopyFrame(const Texture& from, Texture& to) {
        const size_t rowBytes = static_cast<size_t>(from.Width()) * Texture::kPixelBytes;
        for (int y = 0; y < from.Height(); ++y)
            std::copy_n(from.Base() + y * from.RowStride(), rowBytes,
                        to.Base() + y * to.RowStride());
        return true;
    }

    bool SolveOnce() {
        if (fSolved) return true;
        const Texture& a = Frame(fFrame0);
        const Texture& b = Frame(fFrame1);
        const float scale = GreyScale(a, b);
        const std::vector<uint8_t> grey0 = Grey(a, scale);
        const std::vector<uint8_t> grey1 = Grey(b, scale);
        FnDenseFlow solver;
        if (!solver.Solve(grey0, grey1, a.Width(), a.Height(), fFlow01, fFlow10)) return false;
        fConfidence0 = Confidence(fFlow01, fFlow10);
        fConfidence1 = Confidence(fFlow10, fFlow01);
        fSolved = true;
        return true;
    }

    // 8-bit frames map 0..255 as they are; float frames map 0..max(1, largest value).
    static float GreyScale(const Texture& a, const Texture& b) {
        if constexpr (std::is_same_v<typename Texture::Channel, uint8_t>) {
            return 1.0f;
        } else {
            float largest = 1.0f;
            for (const Texture* image : {&a, &b})
                for (int y = 0; y < image->Height(); ++y) {
                    const float* row = image->Row(y);
                    for (int i = 0; i < image->Width() * Texture::kChannels; ++i)
                        if (i % Texture::kChannels < 3 && std::isfinite(row[i]))
                            largest = std::max(largest, row[i]);
                }
            return 255.0f / largest;
        }
    }

    static std::vector<uint8_t> Grey(const Texture& image, float scale) {
        std::vector<uint8_t> grey(static_cast<size_t>(image.Width()) * image.Height());
        for (int y = 0; y < image.Height(); ++y) {
            const auto* row = image.Row(y);
            for (int x = 0; x < image.Width(); ++x) {
                const auto* pixel = row + x * Texture::kChannels;
                const float mean = (static_cast<float>(pixel[0]) + static_cast<float>(pixel[1]) +
                                    static_cast<float>(pixel[2])) *
                                   (scale / 3.0f);
                const float level = std::isfinite(mean) ? std::clamp(mean, 0.0f, 255.0f) : 0.0f;
                grey[static_cast<size_t>(y) * image.Width() + x] =
                    static_cast<uint8_t>(std::lround(level));
            }
        }
        return grey;
    }

    // 1 where the flow's round trip comes home, falling off with the miss e in pixels as
    // 1 / (1 + (e / kConsistencyPixels)^2).
    static std::vector<float> Confidence(const FnFlowField& there, const FnFlowField& back) {
        std::vector<float> confidence(static_cast<size_t>(there.width) * there.height);
        for (int y = 0; y < there.height; ++y)
            for (int x = 0; x < there.width; ++x) {
                const float dx = there.Dx(x, y);
                const float dy = there.Dy(x, y);
                const int bx =
                    std::clamp(static_cast<int>(std::lround(x + dx)), 0, there.width - 1);
                const int by =
                    std::clamp(static_cast<int>(std::lround(y + dy)), 0, there.height - 1);
                const float ex = (dx + back.Dx(bx, by)) / kConsistencyPixels;
                const float ey = (dy + back.Dy(bx, by)) / kConsistencyPixels;
                confidence[static_cast<size_t>(y) * there.width + x] =
                    1.0f / (1.0f + ex * ex + ey * ey);
            }
        return confidence;
    }

    // Where a coordinate beyond the edge reads from; -1 for a zero sample.
    static int EdgeIndex(int i, int size, int method) {
        if (i >= 0 && i < size) return i;
        if (method == kFnEdgeWrap) return ((i % size) + size) % size;
        if (method == kFnEdgeClamp) return std::clamp(i, 0, size - 1);
        return -1;
    }

    static void SampleBilinear(const Texture& image, float x, float y, float* out) {
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const float fx = x - static_cast<float>(x0);
        const float fy = y - static_cast<float>(y0);
        for (int c = 0; c < Texture::kChannels; ++c)
            out[c] = 0.0f;
        const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
        for (int corner = 0; corner < 4; ++corner) {
            if (weights[corner] == 0.0f) continue;  // keeps an exact sample exact, inf included
            const int sx = EdgeIndex(x0 + (corner & 1), image.Width(), image.EdgeMethodX());
            const int sy = EdgeIndex(y0 + (corner >> 1), image.Height(), image.EdgeMethodY());
            if (sx < 0 || sy < 0) continue;
            const auto* pixel = image.Row(sy) + sx * Texture::kChannels;
            for (int c = 0; c < Texture::kChannels; ++c)
                out[c] += weights[corner] * static_cast<float>(pixel[c]);
        }
    }

    static float NearestOf(const std::vector<float>& map, int width, int height, float x, float y) {
        const int ix = std::clamp(static_cast<int>(std::lround(x)), 0, width - 1);
        const int iy = std::clamp(static_cast<int>(std::lround(y)), 0, height - 1);
        return map[static_cast<size_t>(iy) * width + ix];
    }

    static typename Texture::Channel Store(float value) {
        if constexpr (std::is_same_v<typename Texture::Channel, uint8_t>)
            return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
        else
            return value;
    }

    // With f01 and f10 the flows at the output pixel p, the pixel came from
    //   p - (1 - t) t f01 + t^2 f10          in frame 0 and
    //   p + (1 - t)^2 f01 - t (1 - t) f10    in frame 1,
    // exact for any flow constant near p. The two samples blend by (1 - t) and t, each
    // scaled by its round-trip confidence.
    void Warp(float t, Texture& output) const {
        const Texture& a = Frame(fFrame0);
        const Texture& b = Frame(fFrame1);
        const int width = a.Width();
        const int height = a.Height();
        tbb::parallel_for(
            tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
                float fromA[Texture::kChannels];
                float fromB[Texture::kChannels];
                for (int y = rows.begin(); y < rows.end(); ++y) {
                    auto* out = output.Row(y);
                    for (int x = 0; x < width; ++x) {
                        const float f01x = fFlow01.Dx(x, y), f01y = fFlow01.Dy(x, y);
                        const float f10x = fFlow10.Dx(x, y), f10y = fFlow10.Dy(x, y);
                        const float ax = x - (1 - t) * t * f01x + t * t * f10x;
                        const float ay = y - (1 - t) * t * f01y + t * t * f10y;
                        const float bx = x + (1 - t) * (1 - t) * f01x - t * (1 - t) * f10x;
                        const float by = y + (1 - t) * (1 - t) * f01y - t * (1 - t) * f10y;
                        float weightA = (1 - t) * NearestOf(fConfidence0, width, height, ax, ay);
                        float weightB = t * NearestOf(fConfidence1, width, height, bx, by);
                        if (weightA + weightB < kLeastBlendWeight) {
                            weightA = 1 - t;
                            weightB = t;
                        }
                        const float norm = 1.0f / (weightA + weightB);
                        weightA *= norm;
                        weightB *= norm;
                        SampleBilinear(a, ax, ay, fromA);
                        SampleBilinear(b, bx, by, fromB);
                        for (int c = 0; c < Texture::kChannels; ++c) {
                            const float mixed = weightB == 0.0f ? fromA[c]
                                                : weightA == 0.0f
                                                    ? fromB[c]
                                                    : weightA * fromA[c] + weightB * fromB[c];
                            out[x * Texture::kChannels + c] = Store(mixed);
                        }
                    }
                }
            });
    }

    HostI<Texture>& fHost;
    MetaImageRef fFrame0;
    MetaImageRef fFrame1;
    bool fSolved = false;
    FnFlowField fFlow01;
    FnFlowField fFlow10;
    std::vector<float> fConfidence0;
    std::vector<float> fConfidence1;
};

}  // namespace Foundry::Wrapper
