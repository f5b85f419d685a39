#pragma once
// What the shadow-catcher material switch hands the surface shader by address: the catcher's
// copy of a material (reflection taken out, transparency possibly replaced), the ground-plane
// matrix and the reflection renderer's view-projection. The shader reads them until the next
// switch, so they live as long as the renderer that switched, and each switch that needs
// one overwrites it. Owned by the renderer; host thread only.

#include "base/math/GmlMatrix.h"
#include "scene/source/KivMaterial.h"

struct KivShadowCatcherInputs {
    KivMaterial material{};
    gml::Matrix4f groundMatrix = gml::Matrix4f::Identity();
    gml::Matrix4f reflectionMatrix = gml::Matrix4f::Identity();
};
