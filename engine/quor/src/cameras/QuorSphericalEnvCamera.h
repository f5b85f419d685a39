#pragma once
// The spherical environment camera ("SphericalEnvCamera"): a fixed sweep of parallel-ray views
// in the world's y–z plane. Image x turns the direction from (0, −1, 0) through (0, 0, 1) to
// (0, 1, 0); image y moves the target on the plane z = 0 along y from 9.97 to 69.78, jittered by
// up to ±10 along y and ±2 along x through the camera's own progressive integrator. Every ray
// starts 1000 units before its target. Sample x must lie in [0, 1].

#include <memory>

#include "engine/quor/src/cameras/QuorCamera.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"

namespace Quor {

class SphericalEnvCamera : public virtual ISphericalEnvCamera, public Camera {
  public:
    struct type_t : ConcreteAssetType<SphericalEnvCamera, Camera, "SphericalEnvCamera"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr float kStartDistance = 1000.0f;

    SphericalEnvCamera();
    ~SphericalEnvCamera() override;

    void set(float value, float nearPlane, float farPlane) override;

    void prepare(unsigned int width, unsigned int height) override;
    void generateRays(RayPacketQueryContext& packet, RenderContext& context,
                      float eyeOffset) const override;
    using Camera::generateRays;
    virtual void updateLens();
    bool isPinhole() const override { return false; }
    void getTileFrustum(const float4* rectangle, float4* planes) const override;
    // point − eye.
    float4 getViewDirection(const float4& point) const override;
    void onParamChange(int index) override;

    const float4& eye() const { return mvEye; }
    float nearPlane() const { return mfNear; }
    float farPlane() const { return mfFar; }
    const ProgressiveIntegrator2D* sampleIntegrator() const { return mpSampleIntegrator.get(); }

  private:
    float4 mvEye;
    float mfNear = 0.001f;
    float mfFar = 10000.0f;
    float mfValue = 1.0f;
    float mfAperture = 0.0f;
    float mfFocusToNear = 0.0f;
    float mfNearToFocus = 0.0f;
    std::unique_ptr<ProgressiveIntegrator2D> mpSampleIntegrator;
};

}  // namespace Quor
