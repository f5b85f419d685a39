// The lens tables a perspective camera builds, pinned bit for bit: the iris values, the
// row and marginal cumulative tables, the jittered sample table and the place where the
// process's rand() stream stands afterwards, since later samplers draw from the same stream.
// The pins were taken from the one-thread build of these tables; the build spreads the work
// over the worker pool, hence the suite's name (it runs under ThreadSanitizer).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"

namespace {

using namespace Quor;

// FNV-1a over the bytes of n floats.
uint64_t Fingerprint(const float* values, size_t n, uint64_t hash = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

struct IrisPrints {
    uint64_t values = 0;
    uint64_t integrals = 0;
    uint64_t samples = 0;
    int nextRand = 0;
};

IrisPrints TablesOfANewCamera(unsigned seed) {
    std::srand(seed);
    const Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    IrisPrints prints;
    prints.nextRand = std::rand();
    const ProceduralIrisSampler* iris = camera->getIrisSampler();
    if (iris == nullptr) return prints;
    uint64_t values = 1469598103934665603ull;
    for (int y = 0; y < iris->height(); ++y)
        for (int x = 0; x < iris->width(); ++x) {
            const float v = iris->value(x, y);
            values = Fingerprint(&v, 1, values);
        }
    prints.values = values;
    uint64_t integrals = 1469598103934665603ull;
    for (int y = 0; y < iris->height(); ++y) {
        const ImportanceSampler1D* row = iris->rowSampler(y);
        integrals = Fingerprint(row->integralValues(), row->size() + 1, integrals);
    }
    const ImportanceSampler1D* marginal = iris->marginalSampler();
    prints.integrals = Fingerprint(marginal->integralValues(), marginal->size() + 1, integrals);
    prints.samples = Fingerprint(reinterpret_cast<const float*>(iris->sampleTable()),
                                 4 * static_cast<size_t>(iris->sampleTableSize()) * 4);
    return prints;
}

TEST(PerspectiveCameraIrisThreaded, LensTablesAndTheRandomStreamStayAsPinned) {
    const IrisPrints prints = TablesOfANewCamera(12345u);
    EXPECT_EQ(prints.values, 0x8cd835c697319d6cull);
    EXPECT_EQ(prints.integrals, 0x21ac6823ba7035a3ull);
    EXPECT_EQ(prints.samples, 0x59b248f537c280a2ull);
    EXPECT_EQ(prints.nextRand, 1454533219);
}

}  // namespace
