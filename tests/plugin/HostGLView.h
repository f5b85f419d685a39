#pragma once
// The host's own view as a plug-in test clears and reads it through the host's own GL calls
// (HostGLCalls.h): a square pbuffer context, current while it lives (ScopedHostView.h), that
// the test clears to a colour before the engine draws and reads back as RGBA rows from the
// top. Usable only where the context exists and the host's GL calls were found.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/platform/ScopedHostView.h"
#include "tests/plugin/HostGLCalls.h"

class HostGLView : public ScopedHostView {
  public:
    explicit HostGLView(int side) : ScopedHostView(side), mSide(side) {}

    bool Usable() const { return ScopedHostView::Usable() && HostGL::Get().Loaded(); }

    void Clear(float red, float green, float blue, float alpha) const {
        MakeCurrent();
        const HostGL& gl = HostGL::Get();
        gl.bindFramebuffer(HostGL::kFramebuffer, 0);
        gl.clearColor(red, green, blue, alpha);
        gl.clear(HostGL::kColorBufferBit);
    }

    // The view's RGBA pixels, rows from the top.
    std::vector<uint8_t> Pixels() const {
        MakeCurrent();
        const HostGL& gl = HostGL::Get();
        gl.bindFramebuffer(HostGL::kFramebuffer, 0);
        const std::size_t rowBytes = static_cast<std::size_t>(mSide) * 4;
        std::vector<uint8_t> bottomUp(rowBytes * mSide);
        gl.readPixels(0, 0, mSide, mSide, HostGL::kRGBA, HostGL::kUnsignedByte, bottomUp.data());
        std::vector<uint8_t> rows(bottomUp.size());
        for (int y = 0; y < mSide; ++y)
            std::copy_n(&bottomUp[(mSide - 1 - y) * rowBytes], rowBytes, &rows[y * rowBytes]);
        return rows;
    }

  private:
    int mSide;
};
