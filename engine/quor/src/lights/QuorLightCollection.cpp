/*
 * Keeps the lights packed in slots 0 to mnCount − 1, so that count alone tells occupied slots from
 * free ones in add, remove and both getters. add narrows each asset to Light once, which lets the
 * render workers read plain pointers without a cast.
 */
#include "engine/quor/src/lights/QuorLightCollection.h"

#include "engine/quor/src/lights/QuorLight.h"

namespace Quor {

LightCollection::LightCollection() = default;

LightCollection::~LightCollection() {
    clear();
}

void LightCollection::add(Ref<IBaseLight> light) {
    if (mnCount == kCapacity) return;
    Light* asLight = dynamic_cast<Light*>(light.get());
    if (asLight == nullptr) return;
    mpLights[mnCount] = asLight;
    ++mnCount;
}

void LightCollection::remove(Ref<IBaseLight> light) {
    // An argument that is no Light gives a null target, which matches no slot below mnCount,
    // because add stores no null there.
    Light* target = dynamic_cast<Light*>(light.get());
    for (int i = 0; i < mnCount; ++i) {
        if (mpLights[i].get() != target) continue;
        mpLights[i].reset();
        --mnCount;
        // The last light fills the gap and is not compared again; its old slot keeps its own
        // reference.
        if (mnCount > 0) mpLights[i] = mpLights[mnCount];
    }
}

void LightCollection::clear() {
    for (int i = 0; i < mnCount; ++i)
        mpLights[i].reset();
    mnCount = 0;
}

Ref<IBaseLight> LightCollection::getLight(int index) const {
    if (index < 0 || index >= mnCount) return Ref<IBaseLight>();
    return Ref<IBaseLight>(mpLights[index].get());
}

Light* LightCollection::getLightPtr(int index) const {
    return index >= 0 && index < mnCount ? mpLights[index].get() : nullptr;
}

RefCountedObject* CreateLightCollection() {
    return new LightCollection;
}

}  // namespace Quor
