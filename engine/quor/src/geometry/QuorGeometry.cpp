#include "engine/quor/src/geometry/QuorGeometry.h"

#include <utility>

#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

constinit const Geometry::type_t Geometry::mType;

Geometry::Geometry() {
    updateTimeStamp();
}

Geometry::~Geometry() = default;

void Geometry::setChanged() {
    updateTimeStamp();
}

void Geometry::setLoader(Ref<IGeometryLoader> loader) {
    mpLoader = loader;
}

void Geometry::setVolume(Ref<RefCountedObject> volume) {
    mVolume = volume;
}

void Geometry::load() {
    if (!mpLoader || mbLoaded) return;
    // Held across the call: a loader that drops its own last reference to us must not end us.
    const Ref<IGeometryLoader> loader = mpLoader;
    loader->loadGeometry(Ref<IGeometry>(this));
    mbLoaded = true;
}

void Geometry::unload() {
    if (!mbLoaded) QUOR_KIV_REPORT("[ mbLoaded ]");
    if (!mpLoader) return;
    const Ref<IGeometryLoader> loader = mpLoader;
    loader->unloadGeometry(Ref<IGeometry>(this));
    mbLoaded = false;
}

}  // namespace Quor
