#pragma once
// The host's own view in the allocation sweep: a pbuffer context of a square size, current
// while it lives (ScopedHostView), that a test fills with one byte value before a frame and
// reads back after it, to tell whether the frame drew into the view.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/platform/ScopedHostView.h"
#include "tests/plugin/HostGLCalls.h"

class MarkedHostView : public ScopedHostView {
  public:
    explicit MarkedHostView(int side) : ScopedHostView(side), mSide(side) {}

    bool Usable() const { return ScopedHostView::Usable() && HostGL::Get().Loaded(); }
    // Fills every byte of the view's window buffer with mark, and leaves the view current.
    void Mark(uint8_t mark) const {
        MakeCurrent();
        const HostGL& gl = HostGL::Get();
        gl.bindFramebuffer(HostGL::kFramebuffer, 0);
        const float value = mark / 255.0f;
        gl.clearColor(value, value, value, value);
        gl.clear(HostGL::kColorBufferBit);
    }
    // Whether every byte of the view's window buffer still holds mark; leaves the view current.
    bool Holds(uint8_t mark) const {
        MakeCurrent();
        const HostGL& gl = HostGL::Get();
        gl.bindFramebuffer(HostGL::kFramebuffer, 0);
        std::vector<uint8_t> rgba(static_cast<size_t>(mSide) * mSide * 4);
        gl.readPixels(0, 0, mSide, mSide, HostGL::kRGBA, HostGL::kUnsignedByte, rgba.data());
        return std::all_of(rgba.begin(), rgba.end(), [mark](uint8_t b) { return b == mark; });
    }

  private:
    int mSide;
};
