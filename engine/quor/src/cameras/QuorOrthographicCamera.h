#pragma once
// The parallel-projection camera ("OrthographicCamera"). Every ray of a frame has the view
// direction, the camera's −z axis carried to the world as a normal is (by the transpose of the
// inverse placement), and starts on the window rectangle of the near plane. No lens, no stereo,
// no views and no parameters: one pass, one view, all channels.

#include "engine/quor/src/cameras/QuorCamera.h"

namespace Quor {

class OrthographicCamera : public virtual IOrthographicCamera, public Camera {
  public:
    struct type_t : ConcreteAssetType<OrthographicCamera, Camera, "OrthographicCamera"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    OrthographicCamera();
    ~OrthographicCamera() override;

    void set(float left, float right, float bottom, float top, float nearPlane,
             float farPlane) override;

    void prepare(unsigned int width, unsigned int height) override;
    bool isPinhole() const override { return true; }
    void getBoundedTileFrustum(const float4* rectangle, Frustum& frustum,
                               const float4* box) const override;
    void generateRays(RayPacketQueryContext& packet, RenderContext& context,
                      float eyeOffset) const override;
    using Camera::generateRays;
    // The view direction, whatever the point.
    float4 getViewDirection(const float4& point) const override;

    const float4& du() const { return mvDu; }
    const float4& dv() const { return mvDv; }
    const float4& corner() const { return mvCorner; }
    const float4& viewDirection() const { return mvViewDirection; }
    float pixelSize() const { return mvPixelSize[0]; }
    float left() const { return mfLeft; }
    float right() const { return mfRight; }
    float bottom() const { return mfBottom; }
    float top() const { return mfTop; }
    float nearPlane() const { return mfNear; }
    float farPlane() const { return mfFar; }

  private:
    float mfLeft = -1.0f;
    float mfRight = 1.0f;
    float mfBottom = -1.0f;
    float mfTop = 1.0f;
    float mfNear = 0.0f;
    float mfFar = 1.0f;
    float4 mvDu;
    float4 mvPixelSize;
    float4 mvDv;
    float4 mvCorner;
    float4 mvViewDirection;
};

}  // namespace Quor
