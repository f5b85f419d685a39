#pragma once
// The thin-lens perspective camera ("PerspectiveCamera"). The image window lies on the near
// plane in front of the eye; without blur or eye shift every ray starts on the window and
// points away from the eye (the pinhole path). With focal blur, or an eye shifted for stereo,
// anaglyph or lenticular views, each ray leaves a point O of the lens and passes through the
// point F = eye + (focus / near) · d where the pinhole ray d meets the focus plane, at the ray
// parameter 1 − near / focus, so the focus plane stays sharp and shifted eyes converge on it.
// Lens points follow the iris sampler's shape, drawn through the camera's own progressive
// integrator. A focus distance of (nearly) 0 has no focus plane to aim at: such rays take the
// pinhole path.
//
// Camera coordinates: the camera looks along −z with x right and y up; the transformer maps
// them to the world. Directions are not normalised: d = corner + u · du + v · dv.

#include <memory>

#include "engine/quor/src/cameras/QuorCamera.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"

namespace Quor {

class PerspectiveCamera : public virtual IPerspectiveCamera, public Camera {
  public:
    struct type_t : ConcreteAssetType<PerspectiveCamera, Camera, "PerspectiveCamera"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Below this focus distance the lens path has no focus plane to aim at.
    static constexpr float kMinFocusDistance = 1e-6f;

    PerspectiveCamera();
    ~PerspectiveCamera() override;

    void set(float left, float right, float bottom, float top, float nearPlane, float farPlane,
             float interEyeAngle, float relativeEyeDisplacement) override;
    void set(float fieldOfView, float aspect, float nearPlane, float farPlane, float interEyeAngle,
             float relativeEyeDisplacement) override;
    // Stores the stereo values and recomputes the eye separation; no stamp.
    void setStereo(float interEyeAngle, float relativeEyeDisplacement);

    void prepare(unsigned int width, unsigned int height) override;
    // aperture = 0.5 · focus · blur; the focus-to-near and near-to-focus ratios.
    virtual void updateLens();
    // corner + 0.5 · du + 0.5 · dv, whatever the point.
    float4 getViewDirection(const float4& point) const override;
    void generateRays(RayPacketQueryContext& packet, RenderContext& context,
                      float eyeOffset) const override;
    using Camera::generateRays;
    bool isPinhole() const override { return mfAperture == 0.0f; }
    void getBoundedTileFrustum(const float4* rectangle, Frustum& frustum,
                               const float4* box) const override;
    void getTileFrustum(const float4* rectangle, float4* planes) const override;
    void onParamChange(int index) override;

    // The sideways lens shift of an eye offset: focus · tan(angle · 0.5 · offset) + eye
    // separation + 0.5 · parallax · offset.
    float lensShift(float eyeOffset) const;

    const float4& du() const { return mvDu; }
    const float4& dv() const { return mvDv; }
    const float4& rightAxis() const { return mvRight; }
    const float4& upAxis() const { return mvUp; }
    const float4& corner() const { return mvCorner; }
    const float4& eye() const { return mvEye; }
    float left() const { return mfLeft; }
    float right() const { return mfRight; }
    float bottom() const { return mfBottom; }
    float top() const { return mfTop; }
    float nearPlane() const { return mfNear; }
    float farPlane() const { return mfFar; }
    float pixelWidth() const { return mfPixelWidth; }
    float pixelHeight() const { return mfPixelHeight; }
    float fieldOfView() const { return mfFieldOfView; }
    float aspect() const { return mfAspect; }
    float aperture() const { return mfAperture; }
    float eyeSeparation() const { return mfEyeSeparation; }
    float parallax() const { return mfParallax; }
    const ProgressiveIntegrator2D* apertureIntegrator() const { return mpApertureIntegrator.get(); }

  private:
    void registerParameters();
    void updateEyeSeparation();
    // Whether the rectangle's corners are wound the other way in the world.
    bool frustumFlip() const;
    // Whether the focus distance leaves a focus plane for the lens path to aim at.
    bool hasFocusPlane() const;

    float4 mvDu;
    float4 mvDv;
    float4 mvRight;
    float4 mvUp;
    float4 mvCorner;
    float4 mvEye;
    float mfLeft = -0.5f;
    float mfRight = 0.5f;
    float mfBottom = -0.5f;
    float mfTop = 0.5f;
    float mfNear = 1.0f;
    float mfFar = 2.0f;
    float mfPixelWidth = 0.0f;
    float mfPixelHeight = 0.0f;
    float mfFieldOfView = 22.5f;
    float mfAspect = 1.0f;
    float mfAperture = 0.0f;
    float mfFocusToNear = 5.0f;
    float mfNearToFocus = 0.2f;
    float mfParallax = 0.0f;
    float mfInterEyeAngle = 0.0f;
    float mfEyeSeparation = 0.0f;
    float mfRelativeEyeDisplacement = 0.0f;
    std::unique_ptr<ProgressiveIntegrator2D> mpApertureIntegrator;

    int mnFieldOfViewParam = -1;
    int mnFocusDistanceParam = -1;
    int mnRelativeEyeDisplacementParam = -1;
    int mnInterEyeAngleParam = -1;
};

}  // namespace Quor
