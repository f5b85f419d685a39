#pragma once
// What the ray-tracer benches share: a global operator new that counts every block the
// general heap hands out, an allocator for the ray tracer that counts its blocks, and a
// flat shader that touches no texture and no light. The header replaces the global
// operator new, so each bench program includes it in exactly one source file.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/quor/src/asset/QuorAllocator.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace {

std::atomic<int64_t> gNewCalls{0};

}  // namespace

// Counts every block the general heap hands out, from any thread.
void* operator new(std::size_t size) {
    gNewCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace quor_bench {

using namespace Quor;

class CountingAllocator final : public IAllocator {
  public:
    void* allocate(std::size_t size) override {
        mnCalls.fetch_add(1, std::memory_order_relaxed);
        return std::malloc(size);
    }
    void free(void* block) override { std::free(block); }
    int64_t calls() const { return mnCalls.load(); }

  private:
    std::atomic<int64_t> mnCalls{0};
};

CountingAllocator gAllocator;

class FlatShader : public Shader {
  public:
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    ColorPCA shade(const RayQueryContext&, const SurfaceContext&, RenderContext&) const override {
        ColorPCA result;
        result.color = float4(0.8f, 0.7f, 0.6f, 1.0f);
        result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
        return result;
    }
};

}  // namespace quor_bench
