/*
 * Turns window positions into rays from an eye point or from sampled points on a lens that is
 * shifted sideways for stereo. Setters and parameter changes keep the window and eye separation
 * current; prepare() then derives lens ratios and world-space vectors from them. Ray generation
 * and the tile frusta read those derived values, so prepare() must follow a change and precede
 * both.
 */
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"

#include <cmath>

#include "engine/quor/src/cameras/QuorCameraPacketRows.h"
#include "engine/quor/src/parameters/QuorDataTypes.h"

namespace Quor {

constinit const PerspectiveCamera::type_t PerspectiveCamera::mType;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kApertureSamples = 64;

}  // namespace

PerspectiveCamera::PerspectiveCamera() {
    updateTimeStamp();
    registerParameters();
    createIrisSampler(false);
    mpApertureIntegrator.reset(new ProgressiveIntegrator2D);
    if (mpApertureIntegrator) mpApertureIntegrator->setNumberOfSamples(kApertureSamples);
    if (mpIrisSampler) {
        mpIrisSampler->initializeValuesFromDensity();
        mpIrisSampler->computeIntegralTable();
        mpIrisSampler->computeSampleTable();
    }
    updateTimeStamp();
}

PerspectiveCamera::~PerspectiveCamera() = default;

void PerspectiveCamera::registerParameters() {
    // The indices kept here let onParamChange tell which derived values depend on the changed
    // parameter; the other registrations need no such index.
    mnFieldOfViewParam = registerParam("Field Of View", &mfFieldOfView, 1, INTERP_VALUES);
    registerParam("Near Plane", &mfNear, 1, INTERP_VALUES);
    registerParam("Far Plane", &mfFar, 1, INTERP_VALUES);
    mnFocusDistanceParam = registerParam("Focus Distance", &mfFocusDistance, 1, INTERP_VALUES);
    registerParam("Focal Blur", &mfFocalBlur, 1, INTERP_VALUES);
    mnRelativeEyeDisplacementParam =
        registerParam("Relative Eye Displacement", &mfRelativeEyeDisplacement, 1, INTERP_VALUES);
    mnInterEyeAngleParam = registerParam("Inter Eye Angle", &mfInterEyeAngle, 1, INTERP_VALUES);
    registerParam("Parallax", &mfParallax, 1, INTERP_VALUES);
    registerParam("Horizontal Views", &mnHorizontalViews, 1, INTERP_VALUES);
    registerParam("Current Horizontal View", &mnCurrentHorizontalView, 1, INTERP_VALUES);
    registerParam("Horizontal Interleaving", &mbHorizontalInterleaving, 1, INTERP_VALUES);
    registerParam("Horizontal Side By Side", &mbHorizontalSideBySide, 1, INTERP_VALUES);
    registerParam("Render anaglyph stereo", &mbRenderAnaglyph, 1, INTERP_VALUES);
    registerParam("Anaglyph stereo scheme", &mnAnaglyphScheme, 1, INTERP_VALUES);
}

void PerspectiveCamera::updateEyeSeparation() {
    // Half the inter-eye angle, scaled by the displacement, seen from the focus distance: distance
    // 10, angle 2 degrees and displacement 1 give 10 · tan 1°, about 0.175. A negative
    // displacement moves the eye to the other side.
    mfEyeSeparation = mfFocusDistance *
                      std::tan(mfInterEyeAngle * 0.5f * mfRelativeEyeDisplacement * kPi / 180.0f);
}

// The stored field of view and aspect stay as they were, so a later change of the "Field Of View"
// parameter replaces this window with one computed from them.
void PerspectiveCamera::set(float left, float right, float bottom, float top, float nearPlane,
                            float farPlane, float interEyeAngle, float relativeEyeDisplacement) {
    mfInterEyeAngle = interEyeAngle;
    mfRelativeEyeDisplacement = relativeEyeDisplacement;
    updateEyeSeparation();
    mfLeft = left;
    mfRight = right;
    mfBottom = bottom;
    mfTop = top;
    mfNear = nearPlane;
    mfFar = farPlane;
    updateTimeStamp();
}

void PerspectiveCamera::set(float fieldOfView, float aspect, float nearPlane, float farPlane,
                            float interEyeAngle, float relativeEyeDisplacement) {
    mfInterEyeAngle = interEyeAngle;
    mfRelativeEyeDisplacement = relativeEyeDisplacement;
    updateEyeSeparation();
    mfFieldOfView = fieldOfView;
    mfAspect = aspect;
    const bool flip = aspect < 0.0f;
    const float magnitude = std::fabs(aspect);
    mfNear = nearPlane;
    mfFar = farPlane;
    // With 90 degrees, near 1 and aspect 1.5, t is 1 and h is 2, so the window runs from −1.5 to
    // 1.5 across and from −1 to 1 up. Aspect −1.5 exchanges bottom and top.
    const float t = std::tan(fieldOfView * kDegreesToRadians * 0.5f);
    const float h = 2.0f * nearPlane / (1.0f / t);
    mfTop = 0.5f * h;
    mfBottom = -mfTop;
    mfRight = 0.5f * h * magnitude;
    mfLeft = -mfRight;
    if (flip) {
        mfBottom = 0.5f * h;
        mfTop = -0.5f * h;
    }
    updateTimeStamp();
}

void PerspectiveCamera::setStereo(float interEyeAngle, float relativeEyeDisplacement) {
    mfInterEyeAngle = interEyeAngle;
    mfRelativeEyeDisplacement = relativeEyeDisplacement;
    updateEyeSeparation();
}

void PerspectiveCamera::onParamChange(int index) {
    // Keeps the number of views at one or more.
    if (getHorizontalViews() < 1) mnHorizontalViews = 1;
    // The field of view case goes through set(), which refreshes the eye separation as well. The
    // focus distance belongs to the second case because the separation is proportional to it.
    if (index == mnFieldOfViewParam) {
        set(mfFieldOfView, mfAspect, mfNear, mfFar, mfInterEyeAngle, mfRelativeEyeDisplacement);
    } else if (index == mnInterEyeAngleParam || index == mnRelativeEyeDisplacementParam ||
               index == mnFocusDistanceParam) {
        updateEyeSeparation();
    }
    updateTimeStamp();
}

void PerspectiveCamera::updateLens() {
    mfAperture = 0.5f * mfFocusDistance * mfFocalBlur;
    // These ratios carry a vector from the near plane to the focus plane and back: near 0.1 and
    // focus distance 10 give 100 and 0.01.
    mfFocusToNear = mfFocusDistance / mfNear;
    mfNearToFocus = mfNear / mfFocusDistance;
}

void PerspectiveCamera::prepare(unsigned int width, unsigned int /*height*/) {
    updateLens();
    const gml::Matrix4f m = placementMatrix();
    mvEye = m * float4(0.0f, 0.0f, 0.0f, 1.0f);
    // w = 0 leaves the translation out, so the corner is a direction from the eye, not a point.
    mvCorner = m * float4(mfLeft, mfBottom, -mfNear, 0.0f);
    mvDu = m * float4(mfRight, mfBottom, -mfNear, 0.0f) - mvCorner;
    mvDv = m * float4(mfLeft, mfTop, -mfNear, 0.0f) - mvCorner;
    const float frameWidth = static_cast<float>(width > 0 ? width : 1);
    mfPixelWidth = std::sqrt(gml::Dot3(mvDu, mvDu)) / frameWidth;
    // Pixels are taken as square; the frame height is not read.
    mfPixelHeight = mfPixelWidth;
    // Unit axes of the window in the world. With bottom above top, mvUp points towards the
    // window's top value, which is downwards in camera space.
    mvRight = CameraNormalize(mvDu / mfNear);
    mvUp = CameraNormalize(mvDv / mfNear);
}

float4 PerspectiveCamera::getViewDirection(const float4& /*point*/) const {
    // Direction to the middle of the window, not normalised; for an off-centre window it differs
    // from the camera's −z axis.
    float4 view = mvCorner + mvDu * 0.5f + mvDv * 0.5f;
    view[3] = 0.0f;
    return view;
}

bool PerspectiveCamera::hasFocusPlane() const {
    // The absolute value admits negative focus distances; what is excluded is a distance near
    // zero, by which the lens code would divide.
    return std::fabs(mfFocusDistance) >= kMinFocusDistance;
}

float PerspectiveCamera::lensShift(float eyeOffset) const {
    // Sideways lens position for one view: the offset's angle at the focus distance, the fixed eye
    // separation, and half the parallax. With eyeOffset 0 just the separation remains.
    return mfFocusDistance * std::tan(mfInterEyeAngle * 0.5f * eyeOffset * kPi / 180.0f) +
           mfEyeSeparation + 0.5f * mfParallax * eyeOffset;
}

void PerspectiveCamera::generateRays(RayPacketQueryContext& packet, RenderContext& context,
                                     float eyeOffset) const {
    CameraPacketRows rows(packet);
    // A pinhole ray's direction reaches from eye to near plane, and the ray starts on that plane.
    // At parameter 1 it is at twice the near distance, where a pixel is twice as wide, so the
    // slope equals the starting width.
    rows.setFootprint(mfPixelWidth, mfPixelHeight);
    const float shift = lensShift(eyeOffset);
    float4 d[kPacketLanes];
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        // The unbent directions are kept in d because the lens branch needs them after writing its
        // own directions to the packet.
        d[lane] = mvCorner + mvDu * rows.sampleX(lane) + mvDv * rows.sampleY(lane);
        d[lane][3] = 0.0f;
        rows.setDirection(lane, d[lane]);
    }
    // Without a focus plane the rays fall back to the eye itself, even when shift is not zero.
    const bool pinhole = (mfFocalBlur == 0.0f && shift == 0.0f) || !hasFocusPlane();
    if (pinhole) {
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            rows.setStart(lane, mvEye + d[lane]);
            rows.setLensPoint(lane, mvEye);
        }
        return;
    }
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        // These defaults, like the iris fallback below, stand for the lens centre and leave just
        // the shift as offset.
        float a = 0.5f;
        float b = 0.5f;
        if (mpApertureIntegrator) mpApertureIntegrator->generateUV(packet, lane, context, &a, &b);
        const float4 iris =
            mpIrisSampler ? mpIrisSampler->mapPoint(a, b) : float4(0.5f, 0.5f, 0, 0);
        // Iris value 0.5 is the centre; a value of 1 lies half of mfAperture to the right of it.
        const float lensX = (iris[0] - 0.5f) * mfAperture + shift;
        const float lensY = (iris[1] - 0.5f) * mfAperture;
        // Where the unbent ray meets the focus plane. Aiming each lens point at it keeps objects
        // at that depth sharp.
        const float4 focus = mvEye + d[lane] * mfFocusToNear;
        float4 origin = mvEye + mvRight * lensX + mvUp * lensY;
        origin[3] = 1.0f;
        float4 direction = focus - origin;
        direction[3] = 0.0f;
        // The direction spans from lens to focus point, so near / focus of it reaches the near
        // plane: with near 1 and focus distance 10 the ray starts a tenth of the way along and
        // meets the focus point at parameter 0.9.
        float4 start = origin + direction * mfNearToFocus;
        start[3] = 1.0f;
        rows.setStart(lane, start);
        rows.setDirection(lane, direction);
        rows.setLensPoint(lane, origin);
    }
}

}  // namespace Quor
