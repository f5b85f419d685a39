#pragma once
// The services that the ray tracer bridge asks of the on-canvas widgets' layer
// (KivIRayTracerViewServices), answered from that layer: the overlay projection state, the
// unit-square billboard and the mesh-repair colour scheme. Stateless, so one immutable
// instance serves every bridge of the process; host thread only, like the bridges.

#include "engine/shared/KivIRayTracerViewServices.h"

class KivGLRayTracerViewServices final : public KivIRayTracerViewServices {
  public:
    void FillProjection(KivRayTracerViewProjection& projection, const RenderState* state,
                        KivScene* scene, const RenderDrawBuffer* buffer) const override;
    bool UnitSquareBillboardAtPoint(gml::Matrix4f& out, const gml::Vector4f& point,
                                    const KivRayTracerViewProjection& projection,
                                    float pixels) const override;
    bool LoadMeshRepairColours(KivRayTracerRepairColours& colours,
                               KivResourceProviderCallback provider) const override;
};

// The instance that the engine hands to its bridges; it lives as long as the process.
const KivIRayTracerViewServices& KivRayTracerViewServices();
