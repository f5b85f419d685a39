// The ray tracer's camera: a perspective or orthographic camera whose window on the near
// plane (at 0.001 world units; far plane 1000) is cut down to the draw buffer's canvas
// rectangle, with the perspective camera's stereo and multi-view parameters, placed by the
// bridge's constant transformer. The window's y runs from +h/2 at the buffer's first row to
// -h/2 below its last row; the ray tracer takes the top row's y first.
//
// Also the two screen-size measurements of the line and point primitives
// (KivRayTracerScreenMeasure), read from the projection of the current view.

#include "engine/shared/KivRayTracer.h"

#include <cmath>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/quor/src/cameras/QuorICamera.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/shared/KivRayTracerScreenMeasure.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

namespace {

constexpr float kNearPlane = 0.001f;
constexpr float kFarPlane = 1000.0f;
constexpr float kDegreesToRadians = 0.017453292f;
// "Current Horizontal View" of a camera that renders all its views in one image.
constexpr int kAllViews = -1;
constexpr float kDegenerateAxisSquared = 1e-6f;

// The view's height on the near plane: the orthographic scale, or the vertical field of
// view at the near plane.
float WindowHeight(const RenderState& state) {
    if (state.orthographic != 0) return state.orthographicScale;
    return 2.0f * std::tan(state.fieldOfView * 0.5f * kDegreesToRadians) * kNearPlane;
}

// x between the window's edges at the fraction f of the buffer's width (0 at its left).
float Blend(float atZero, float atOne, float f) {
    return atZero * (1.0f - f) + atOne * f;
}

// A side-by-side view's placement from the engine's per-view model-view matrix (its
// inverse); a singular matrix is kept as it is, the tile renderer skips such views.
void ViewToWorld(const float (&modelView)[4][4], float (&out)[4][4]) {
    gml::Matrix4f view, inverse;
    KivConvertLegacyKivMatrixToSSEMatrix(view, modelView);
    if (KivSSEMatrixInvertDoublePrecision(inverse, view, 0.0))
        KivConvertSSEMatrixToLegacyKivMatrix(out, inverse);
    else
        KivCopyMatrix(modelView, out);
}

gml::Vector4f Projected(const gml::Matrix4f& worldToClip, const gml::Vector4f& point) {
    const gml::Vector4f clip = worldToClip * point;
    return clip / clip[3];
}

}  // namespace

void KivRayTracer::SetupCamera(const RenderDrawBuffer& drawBuffer, const float (&matrix)[4][4],
                               bool cameraStereo, float eyeOffset, float focalDistance,
                               bool anaglyph, int viewCount, int viewIndex, float viewScale) {
    if (!mpScene || fRenderStatePtr == nullptr) return;
    const RenderState& state = *fRenderStatePtr;
    Quor::Ref<Quor::ICamera> current = mpScene->getCamera();

    const float W = static_cast<float>(drawBuffer.imageWidth);
    const float H = static_cast<float>(drawBuffer.imageHeight);
    const float h = WindowHeight(state);
    float aspect = W / H;
    if (fViewLayout.fSideBySideActive && !cameraStereo)
        aspect = aspect * (1.0f / static_cast<float>(fViewLayout.fSideBySideViews)) * viewScale;
    const float w = aspect * h * state.pixelAspectRatio;
    float left0 = -0.5f * w;
    float right0 = 0.5f * w;
    // An off-axis window puts the zero-parallax plane at focalDistance.
    if (focalDistance > 0.0f && !cameraStereo)
        KivCalculateStereoFrustumSkew(eyeOffset, focalDistance, kNearPlane, w, left0, right0);

    const KivVRect& canvas = drawBuffer.documentRect;
    Kiv2QuorCameraParameters parameters;
    parameters.left = Blend(left0, right0, canvas.left / W);
    parameters.right = Blend(left0, right0, canvas.right / W);
    parameters.bottom = Blend(0.5f * h, -0.5f * h, canvas.bottom / H);
    parameters.top = Blend(0.5f * h, -0.5f * h, canvas.top / H);
    parameters.nearPlane = kNearPlane;
    parameters.focalBlur = state.depthOfFieldAperture;
    parameters.focusDistance = state.focalPlaneDistance;
    parameters.parallax = 2.0f * eyeOffset;
    parameters.stereoFocusDistance = focalDistance;
    parameters.anaglyph = anaglyph;
    parameters.horizontalViews = viewCount;
    parameters.cameraStereo = cameraStereo;
    parameters.currentView = viewIndex;

    Quor::Ref<Quor::ICamera> camera;
    if (state.orthographic != 0) {
        auto orthographic = Quor::DynamicRefCast<Quor::IOrthographicCamera>(current);
        const bool replace = !orthographic;
        if (replace) {
            orthographic = Quor::DynamicRefCast<Quor::IOrthographicCamera>(
                mpContext->createCamera("OrthographicCamera"));
            if (!orthographic) throw kKivErrOutOfMemory;
        }
        orthographic->set(parameters.left, parameters.right, parameters.top, parameters.bottom,
                          kNearPlane, kFarPlane);
        if (replace) mpScene->setCamera(orthographic);
        camera = orthographic;
    } else {
        auto perspective = Quor::DynamicRefCast<Quor::IPerspectiveCamera>(current);
        const bool replace = !perspective;
        if (replace) {
            perspective = Quor::DynamicRefCast<Quor::IPerspectiveCamera>(
                mpContext->createCamera("PerspectiveCamera"));
            if (!perspective) throw kKivErrOutOfMemory;
        }
        PassPerspectiveCameraParameters(perspective, parameters);
        if (replace) mpScene->setCamera(perspective);
        camera = perspective;
    }

    float placement[4][4];
    if (viewIndex >= 0)
        ViewToWorld(matrix, placement);
    else
        KivCopyMatrix(matrix, placement);
    float gl[16];
    MatrixToGL(placement, gl);
    writelog("Transformer matrix is:\n");
    LogGLMatrix(gl);
    mpCameraTransformer->setMatrix(gl, false);
    camera->setTransformer(mpCameraTransformer);
}

void KivRayTracer::PassPerspectiveCameraParameters(Quor::Ref<Quor::IPerspectiveCamera> camera,
                                                   Kiv2QuorCameraParameters& parameters) {
    const auto setFloat = [&](const char* name, float value) { camera->setParam(name, &value, 1); };
    const auto setInt = [&](const char* name, int value) { camera->setParam(name, &value, 1); };
    const auto setBool = [&](const char* name, bool value) { camera->setParam(name, &value, 1); };

    camera->set(parameters.left, parameters.right, parameters.top, parameters.bottom,
                parameters.nearPlane, kFarPlane, 0.0f, 0.0f);
    setFloat("Focal Blur", parameters.focalBlur);
    setInt("Current Horizontal View", kAllViews);
    if (parameters.focalBlur != 0.0f) setFloat("Focus Distance", parameters.focusDistance);
    if (parameters.cameraStereo) {
        if (parameters.parallax != 0.0f) setFloat("Focus Distance", parameters.stereoFocusDistance);
        setFloat("Parallax", parameters.parallax);
        setBool("Render anaglyph stereo", parameters.anaglyph);
        setInt("Anaglyph stereo scheme", 0);
        setInt("Horizontal Views", parameters.horizontalViews);
    } else {
        setFloat("Parallax", 0.0f);
        setBool("Render anaglyph stereo", false);
        setInt("Horizontal Views", 1);
        setInt("Current Horizontal View", parameters.currentView);
        setInt("Anaglyph stereo scheme", 0);
    }
}

float KivRayTracer::GetPixelRadiusAtPoint(const gml::Vector4f& point, float) {
    return KivRayTracerScreenMeasure(fViewServices,
                                     fOverlayProjectionStateForTransformationMatrices)
        .PixelRadiusAtPoint(point);
}

float KivRayTracer::GetPrimitiveWorldRadiusForScreenRadius(const gml::Vector4f& point,
                                                           float screenRadius) {
    return KivRayTracerScreenMeasure(fViewServices,
                                     fOverlayProjectionStateForTransformationMatrices)
        .WorldRadiusForScreenRadius(point, screenRadius);
}

float KivRayTracerScreenMeasure::PixelRadiusAtPoint(const gml::Vector4f& point) const {
    const KivRayTracerViewProjection& projection = fProjection;
    const gml::Vector4f axis = projection.inverseView * gml::Direction(1.0f, 0.0f, 0.0f);
    if (!(gml::Dot4(axis, axis) >= kDegenerateAxisSquared)) return 0.0f;

    const gml::Vector4f p = Projected(projection.projectionView, point);
    const auto inView = [](float v) { return v >= -1.0f && v <= 1.0f; };
    if (!inView(p[0]) || !inView(p[1])) return -1.0f;
    const gml::Vector4f q =
        Projected(projection.projectionView, point + axis / std::sqrt(gml::Dot4(axis, axis)));
    const float dx = q[0] - p[0];
    const float dy = q[1] - p[1];
    return static_cast<float>(projection.viewport[kKivRayTracerViewportWidth]) * 0.5f *
           std::sqrt(dx * dx + dy * dy);
}

float KivRayTracerScreenMeasure::WorldRadiusForScreenRadius(const gml::Vector4f& point,
                                                            float screenRadius) const {
    gml::Matrix4f square;
    if (!fServices.UnitSquareBillboardAtPoint(square, point, fProjection, screenRadius))
        return -1.0f;
    const gml::Vector4f edge = Projected(square, gml::Point(1.0f, 0.0f, 0.0f));
    const gml::Vector4f centre = Projected(square, gml::Point(0.0f, 0.0f, 0.0f));
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(edge[k]) || !std::isfinite(centre[k])) return 0.0f;
    const gml::Vector4f difference = edge - centre;
    const float distance = std::sqrt(gml::Dot3(difference, difference));
    return std::isfinite(distance) ? distance : 0.0f;
}
