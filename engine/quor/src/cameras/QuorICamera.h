#pragma once
// The application's view of a camera, the object that turns image positions into rays. The
// application creates one by name through the context ("PerspectiveCamera",
// "OrthographicCamera", "SphericalEnvCamera", "CylindricalEnvCamera"), places it with a
// transformer (camera space to world; the camera looks along its −z axis, x right, y up),
// configures it through named parameters and its kind's set operations, and hands it to the
// scene.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"
#include "engine/quor/src/transformers/QuorITransformer.h"

namespace Quor {

class ICamera : public virtual IParameterCollection {
  public:
    // Keeps the transformer when it is a Transformer, else clears it.
    virtual void setTransformer(Ref<ITransformer> transformer) = 0;
    // The stored transformer, or null.
    virtual Ref<ITransformer> getTransformer() const = 0;
};

// A thin-lens perspective camera with stereo, anaglyph and lenticular views.
class IPerspectiveCamera : public virtual ICamera {
  public:
    // The image window on the near plane in camera coordinates, and the eye's stereo place.
    virtual void set(float left, float right, float bottom, float top, float nearPlane,
                     float farPlane, float interEyeAngle, float relativeEyeDisplacement) = 0;
    // The window from a vertical field of view in degrees and width / height; a negative
    // aspect flips the window vertically.
    virtual void set(float fieldOfView, float aspect, float nearPlane, float farPlane,
                     float interEyeAngle, float relativeEyeDisplacement) = 0;
};

// Parallel projection through a window of the near plane.
class IOrthographicCamera : public virtual ICamera {
  public:
    virtual void set(float left, float right, float bottom, float top, float nearPlane,
                     float farPlane) = 0;
};

// A full turn around the world's z axis through the camera position.
class ICylindricalEnvCamera : public virtual ICamera {
  public:
    virtual void set(float fieldOfView, float nearPlane, float farPlane) = 0;
};

// A fixed sweep of parallel-ray views in the world's y–z plane.
class ISphericalEnvCamera : public virtual ICamera {
  public:
    // value is stored and not read.
    virtual void set(float value, float nearPlane, float farPlane) = 0;
};

}  // namespace Quor
