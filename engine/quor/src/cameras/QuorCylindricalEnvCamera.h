#pragma once
// The cylindrical environment camera ("CylindricalEnvCamera"): a full turn around the world's
// z axis through the camera position. Image x is the azimuth, u = 0 looking along +x and
// growing u turning towards −y (clockwise seen from +z); image y is the height on the cylinder
// of radius near, v = 0.5 level, v = 0 and 1 half the vertical field of view down and up.
// Only the transformer's position is read; the eye offset and the lens settings are not used.

#include "engine/quor/src/cameras/QuorCamera.h"

namespace Quor {

class CylindricalEnvCamera : public virtual ICylindricalEnvCamera, public Camera {
  public:
    struct type_t : ConcreteAssetType<CylindricalEnvCamera, Camera, "CylindricalEnvCamera"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    CylindricalEnvCamera();
    ~CylindricalEnvCamera() override;

    // Stores the values and stamps the time; the height factor follows at the next parameter
    // change.
    void set(float fieldOfView, float nearPlane, float farPlane) override;

    void prepare(unsigned int width, unsigned int height) override;
    void generateRays(RayPacketQueryContext& packet, RenderContext& context,
                      float eyeOffset) const override;
    using Camera::generateRays;
    virtual void updateLens();
    bool isPinhole() const override { return mfAperture == 0.0f; }
    void getTileFrustum(const float4* rectangle, float4* planes) const override;
    // point − eye.
    float4 getViewDirection(const float4& point) const override;
    void onParamChange(int index) override;

    const float4& eye() const { return mvEye; }
    float nearPlane() const { return mfNear; }
    float farPlane() const { return mfFar; }
    float fieldOfView() const { return mfFieldOfView; }
    float heightFactor() const { return mfHeightFactor; }

  private:
    float4 mvEye;
    float mfNear = 0.001f;
    float mfFar = 10000.0f;
    float mfFieldOfView = 90.0f;
    float mfAperture = 0.0f;
    float mfFocusToNear = 0.0f;
    float mfNearToFocus = 0.0f;
    float mfHeightFactor = 2.0f;
};

}  // namespace Quor
