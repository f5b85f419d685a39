/*
 * Turns a camera position, lens settings and scene extents into a modelview, a full-view
 * projection and a tile projection, then answers queries from those stored matrices. UpdateCamera
 * and UpdateShadowFrustums set the lens fields, fit the clip planes and call RebuildFromScene,
 * which inverts the placement and ends in SetOpenGLCamera, where both projections are made.
 * Setters for tile, size, planes, skew and canvas rotation change fields alone, so a new build has
 * to follow before the matrices reflect them. Stereo and multi-view work by altering a camera's
 * fields and modelview ahead of such a build. Unprojection, frustum and reflection queries are
 * only as current as the last build.
 */
#include "engine/rendercore/source/camera/TulCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/KivFrustum.h"
#include "base/math/KivLegacyCameraMatrices.h"
#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivPlanes.h"
#include "base/math/KivProjections.h"
#include "base/math/KivSSEMatrix.h"
#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "engine/rendercore/source/camera/KivVisiblePortionOfGroundPlane.h"
#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "state/source/RenderDrawBuffer.h"

// Shared by all cameras and read during each projection build, so a change reaches a camera at its
// next SetOpenGLCamera. With a window from -2 to 2, cropU0 = 0.25 and cropU1 = 0.75 leave -1 to 1.
float cropU0 = 0.0f;
float cropU1 = 1.0f;
float cropV0 = 0.0f;
float cropV1 = 1.0f;

namespace {

constexpr double kPi = 3.14159265358979323846;
// A zero angle would give a perspective window of no height, and the tangent of the half angle
// grows without bound towards 180 degrees; the two limits keep SetOpenGLCamera away from both.
constexpr float kMinFieldOfView = 0.1f;
constexpr float kMaxFieldOfView = 175.0f;
// Below these magnitudes of the reciprocal determinant a matrix counts as singular.
constexpr float kMinNormalMatrixReciprocal = 1e-12f;
constexpr float kMinUnprojectionReciprocal = 1e-6f;
// The corner queries unproject just inside the far plane.
constexpr float kFarCornerDepth = 0.999999f;
// Compared with a squared length, so the cut-off is a vector 0.001 units long.
constexpr float kMinEyeVectorLengthSquared = 1e-6f;

// Stereo: the eye shift is a quarter of the scene's reach per unit separation, and the
// convergence distance lies within seven reaches.
constexpr float kStereoShiftFraction = 0.25f;
constexpr float kStereoNearWidthFraction = 0.4f;
constexpr float kMaxConvergenceReaches = 7.0f;
// Limit on the difference of the two stereo terms that CreateEyeCameraForStereo divides by; at or
// below it the capped distance is used in place of the quotient.
constexpr double kSymmetricStereoTolerance = 1e-10;

// Mesh selections of the shadow boxes.
constexpr unsigned kShadowCasterMask = TulNodeVisibility::CastsShadows;
constexpr unsigned kShadowReceiverMask =
    TulNodeVisibility::ReceivesShadows | TulNodeVisibility::HiddenShadowCatcher;

// The reflected view's ground extremes start here; the far plane lies this many times the
// depth of the farthest ground point.
constexpr float kGroundExtremeStart = 1e16f;
constexpr float kReflectionFarFactor = 1024.0f;

// Ordered left, bottom, right, top. It serves both as the tile window of an untiled build and as
// the window the frustums are cut from.
const gml::Vector4f kWholeWindow{0.0f, 0.0f, 1.0f, 1.0f};

// This form returns exactly a at t = 0 and exactly b at t = 1, so an uncropped window keeps its
// edges. Values of t outside 0 to 1 extrapolate, which tiles padded beyond the image rely on.
float Lerp(float a, float b, float t) {
    return (1.0f - t) * a + t * b;
}

// The list is a function-local static, so the returned reference stays valid after the call.
const TulITransformedMeshDataSourceList& EmptyMeshList() {
    static const TulITransformedMeshDataSourceList empty;
    return empty;
}

// The result borrows from the caller's shared pointer, which has to stay alive while the reference
// is used.
const TulITransformedMeshDataSourceList& MeshesOrEmpty(
    const boost::shared_ptr<const TulITransformedMeshDataSourceList>& meshes) {
    return meshes != nullptr ? *meshes : EmptyMeshList();
}

gml::Vector4f EyePoint(const KivPosition& position) {
    return gml::Point(position.x, position.y, position.z);
}

// Clip coordinates to window-normalised ones: x, y and z scaled by 0.5 and moved by 0.5.
gml::Matrix4f BiasMatrix() {
    // The offset sits in column 3 and is therefore multiplied by w, so the mapping holds before
    // the perspective division: (0.5x + 0.5w) / w equals 0.5(x / w) + 0.5, taking -1 to 0 and 1 to
    // 1.
    gml::Matrix4f bias = gml::Matrix4f::Identity();
    bias(0, 0) = bias(1, 1) = bias(2, 2) = 0.5f;
    bias(0, 3) = bias(1, 3) = bias(2, 3) = 0.5f;
    return bias;
}

bool AllFinite(const gml::Matrix4f& m) {
    return std::all_of(m.data(), m.data() + 16, [](float v) { return std::isfinite(v); });
}

// Tests for four zeros, not for emptiness: a rectangle with all edges at 5 has no area but does
// not count.
bool IsAllZero(const KivVRect& r) {
    return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

// The turn by degrees about the viewing axis through the eye.
bool CanvasRotationMatrix(gml::Matrix4f& out, float degrees) {
    return KivMakeSSEMatrixRotationAroundLine(out, degrees, gml::Point(0.0f, 0.0f, 0.0f),
                                              gml::Direction(0.0f, 0.0f, -1.0f));
}

gml::Matrix4f EnvironmentMatrix(const boost::shared_ptr<const TulCamera>& camera,
                                const gml::Matrix4f& model) {
    const gml::Matrix4f view =
        camera != nullptr ? camera->GetModelViewMatrixSSE() : gml::Matrix4f::Identity();
    gml::Matrix4f out;
    KivCalculateSSEReflectionMatrix(out, view, model);
    return out;
}

}  // namespace

TulCamera::TulCamera() = default;

void TulCamera::Initialize() {
    // Both kept values are copied out first because the assignment below overwrites the whole
    // object. The reset also turns matrix loading back on and sets the width scale to 0.
    const KivPosition lastPosition = fLastPosition;
    float centre[3];
    std::memcpy(centre, fSceneCenter, sizeof centre);
    *this = TulCamera();
    fLastPosition = lastPosition;
    std::memcpy(fSceneCenter, centre, sizeof centre);
}

// A pad rectangle passed with padded false is dropped here, so callers may hand one over
// unconditionally.
void TulCamera::SetViewParameters(const RenderDrawBuffer* buffer, bool tiled, int, bool,
                                  bool padded, const KivVRect* pad) {
    if (buffer == nullptr) return;
    fTiled = tiled;
    SetCameraForPadding(buffer, padded ? pad : nullptr);
}

void TulCamera::SetCameraForPadding(const RenderDrawBuffer* buffer, const KivVRect* pad) {
    if (buffer == nullptr) return;
    fScreenWidth = buffer->imageWidth;
    fScreenHeight = buffer->imageHeight;
    // The host's all-zero tile rectangle stands for the whole image.
    const KivVRect tile = IsAllZero(buffer->tileRect)
                              ? KivVRect{0, 0, buffer->imageHeight, buffer->imageWidth}
                              : buffer->tileRect;
    // Padding can push these edges outside the image: a tile from column 0 to 100 with 8 columns
    // of padding on each side becomes -8 to 108. The edges are not clamped, since SetOpenGLCamera
    // extrapolates the view window to match.
    fTileLeft = tile.left;
    fTileRight = tile.right;
    fTileBottom = tile.bottom;
    fTileTop = tile.top;
    // Stored without padding, and possibly all zero; GetCameraAllTileRect replaces the all-zero
    // case when it is first asked.
    fAllTilesRect = buffer->documentRect;
    if (pad != nullptr) {
        fTileLeft -= pad->left;
        fTileRight += pad->right;
        fTileBottom += pad->bottom;
        fTileTop -= pad->top;
    }
}

// Neither the tiled flag nor the matrices change here. The new tile shows in the tile projection
// after the next build, and only if the camera is tiled.
void TulCamera::AdjustTileRect(const KivVRect& rect) {
    fTileLeft = rect.left;
    fTileRight = rect.right;
    fTileBottom = rect.bottom;
    fTileTop = rect.top;
}

void TulCamera::AdjustBase3DLayerSize(const KivVPoint& size) {
    fScreenWidth = size.h;
    fScreenHeight = size.v;
}

bool TulCamera::UpdateCamera(
    const boost::shared_ptr<const TulITransformedMeshDataSourceList>& meshes,
    const KivBoundingBox& sceneBox, const KivPosition& position, bool orthographic,
    float orthographicHeight, float fieldOfView, float& stereoOffset, float widthScale,
    bool extendForGroundPlane) {
    // Has to run before the next line, which overwrites the position it compares with.
    const bool changed = CameraPositionRotationChanged(position);
    fLastPosition = position;
    fCameraType = orthographic ? kKivGLCameraOrthographic : kKivGLCameraPerspective;
    fFieldOfView = fieldOfView;
    fOrthographicHeight = orthographicHeight;

    const TulITransformedMeshDataSourceList& list = MeshesOrEmpty(meshes);
    const gml::Vector4f eye = EyePoint(position);
    // This fit honours extendForGroundPlane and supplies the clip planes. The second one never
    // extends; its plain values feed the stereo reach and the focal plane distance, so a ground
    // plane does not alter the stereo depth.
    list.FastCalculateCameraNearFarPlanes(sceneBox, eye, orthographic, fieldOfView,
                                          extendForGroundPlane, fNearPlane, fFarPlane,
                                          fSceneDistance, fSceneRadius);
    list.FastCalculateCameraNearFarPlanes(sceneBox, eye, orthographic, fieldOfView, false,
                                          fPlainNear, fPlainFar, fPlainDistance, fPlainRadius);
    RebuildFromScene(list, position, stereoOffset, widthScale);
    // An up axis other than Y is stored as Z.
    fUpDirection = list.mUpAxis == kKivYUp ? kKivYUp : kKivZUp;
    return changed;
}

bool TulCamera::CameraPositionRotationChanged(const KivPosition& position) const {
    // Compares bits, not values: 0.0 against -0.0 counts as a move, while a NaN with unchanged
    // bits does not.
    return std::memcmp(&position, &fLastPosition, sizeof(KivPosition)) != 0;
}

// Expects the lens fields, clip planes and scene distance to be set already, since the build at
// the end reads them. The modelview is assigned afresh, which discards an earlier eye shift or
// canvas rotation instead of adding to it.
void TulCamera::RebuildFromScene(const TulITransformedMeshDataSourceList& meshes,
                                 const KivPosition& position, float& stereoOffset,
                                 float widthScale) {
    gml::Matrix4f placement;
    KivPositionToSSEMatrix(placement, position);
    // No singularity test: a singular placement gives a non-finite modelview.
    fModelview = gml::Inverse(placement);
    const gml::Vector4f centre = meshes.FastCalculateSceneCenter();
    fSceneCenter[0] = centre.x();
    fSceneCenter[1] = centre.y();
    fSceneCenter[2] = centre.z();
    // Must precede ComputeStereoOffset, which derives the stereo angle from this distance.
    fConvergenceDistance = fSceneDistance;
    ComputeStereoOffset(stereoOffset);
    fStereoWidthScale = widthScale;
    BuildInSoftware(false);
}

// The earlier flag is put back, so a camera whose loading was disabled stays that way. With
// fullView false the final block of SetOpenGLCamera is skipped, and the environment matrix keeps
// its previous value.
void TulCamera::BuildInSoftware(bool fullView) {
    const bool wasDisabled = fOpenGLFunctionsDisabled;
    fOpenGLFunctionsDisabled = true;
    SetOpenGLCamera(fullView, true);
    fOpenGLFunctionsDisabled = wasDisabled;
}

void TulCamera::SetOpenGLCamera(bool fullView, bool addMultiviewOffset) {
    // Needs a non-zero screen height, because the aspect ratio divides by it.
    const bool orthographic = IsOrtho();
    const float aspect = static_cast<float>(fScreenWidth) / static_cast<float>(fScreenHeight);
    float height = fOrthographicHeight;
    if (!orthographic) {
        // The clamped angle is written back, so GetFOV reports it afterwards. For a near plane of
        // 1 and 90 degrees the height is 2 × 1 × tan 45° = 2; an orthographic camera uses its
        // stored height and leaves the angle alone.
        fFieldOfView = std::clamp(fFieldOfView, kMinFieldOfView, kMaxFieldOfView);
        height =
            static_cast<float>(2.0 * static_cast<double>(fNearPlane) *
                               std::tan(static_cast<double>(fFieldOfView) * 0.5 * kPi / 180.0));
    }
    // The width scale defaults to 0, so a camera that was not rebuilt from a scene needs
    // SetStereoCameraWidthScaleCoefficient before its first build, or its window has no width. A
    // 200 × 100 screen with height 2 and scale 1 gives a width of 4.
    const float width = aspect * height * fStereoWidthScale;

    const float fullLeft = -width / 2.0f;
    const float fullRight = width / 2.0f;
    const float fullBottom = -height / 2.0f;
    const float fullTop = height / 2.0f;
    float left = Lerp(fullLeft, fullRight, cropU0);
    float right = Lerp(fullLeft, fullRight, cropU1);
    const float bottom = Lerp(fullBottom, fullTop, cropV0);
    const float top = Lerp(fullBottom, fullTop, cropV1);
    // The skew is applied before the tile is cut out, so all tiles of one eye are parts of the
    // same skewed window. It receives the uncropped width along with the cropped edges.
    if (fStereoSkewActive) {
        KivCalculateStereoFrustumSkew(fSkewEyeOffset, fSkewConvergenceDistance, fNearPlane, width,
                                      left, right);
    }

    // Without tiling, or with fullView, the tile projection gets the same edges as the full one
    // and is not flipped.
    fNormalizedTileWindow = kWholeWindow;
    float tileLeft = left, tileRight = right, tileBottom = bottom, tileTop = top;
    if (fTiled && !fullView) {
        // Multi-view tile columns are counted from the start of their view, so this offset moves
        // them back into the scaled row. Rows need no such shift.
        const int32_t pad = addMultiviewOffset ? fMultiviewPixelOffset : 0;
        const float screenWidth = static_cast<float>(fScreenWidth);
        const float screenHeight = static_cast<float>(fScreenHeight);
        const float u0 = static_cast<float>(fTileLeft + pad) / screenWidth;
        const float u1 = static_cast<float>(fTileRight + pad) / screenWidth;
        const float topRow = static_cast<float>(fTileTop) / screenHeight;
        const float bottomRow = static_cast<float>(fTileBottom) / screenHeight;
        // Rows count down while the window counts up, hence the subtraction from 1. On an 800 ×
        // 600 screen, columns 200 to 400 and rows 0 to 150 give (0.25, 0.75, 0.5, 1).
        fNormalizedTileWindow = gml::Vector4f(u0, 1.0f - bottomRow, u1, 1.0f - topRow);
        tileLeft = Lerp(left, right, u0);
        tileRight = Lerp(left, right, u1);
        // Flipped: the window's bottom edge is the tile's top pixel row.
        tileBottom = Lerp(top, bottom, topRow);
        tileTop = Lerp(top, bottom, bottomRow);
    }
    KivGenerateProjectionMatrixSSE(fTileProjection, tileLeft, tileRight, tileBottom, tileTop,
                                   fNearPlane, fFarPlane, orthographic);
    KivGenerateProjectionMatrixSSE(fFullProjection, left, right, bottom, top, fNearPlane, fFarPlane,
                                   orthographic);

    // Applied again on every call until the next rebuild resets the modelview.
    if (fCanvasRotationData.angle != 0.0f) fModelview = fCanvasRotation * fModelview;

    // Runs after the canvas rotation, so the loaded modelview and the environment matrix both
    // include the turn. fullView gets through even when loading is disabled.
    if (!fOpenGLFunctionsDisabled || fullView) {
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, fTileProjection);
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, fModelview);
        KivCalculateSSEReflectionMatrixForEnvironmentMap(fEnvironmentReflection, fModelview,
                                                         fUpDirection, nullptr);
    }
}

void TulCamera::CalculateSoftwareMatrices(bool fullView) {
    // A true fullView still reaches the matrix load in SetOpenGLCamera, because there it outranks
    // the disabled flag.
    BuildInSoftware(fullView);
}

void TulCamera::SetOpenGLCameraOnlyModelviewMatrix() const {
    // Ignores the disabled flag, unlike SetOpenGLCamera.
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, fModelview);
    KIV_CHECK_GL();
}

void TulCamera::GetCameraMVPMatrix(gml::Matrix4f& out) const {
    out = fFullProjection * fModelview;
}

boost::shared_ptr<gml::Matrix4f> TulCamera::GetCameraMVPMatrix() const {
    auto out = boost::shared_ptr<gml::Matrix4f>(new gml::Matrix4f);
    GetCameraMVPMatrix(*out);
    return out;
}

boost::shared_ptr<gml::Matrix4f> TulCamera::GetCameraModelViewMatrix() const {
    // The caller gets its own copy; later builds do not change it, and edits to it do not reach
    // the camera.
    return boost::shared_ptr<gml::Matrix4f>(new gml::Matrix4f(fModelview));
}

void TulCamera::GetCameraModelViewInverseTransposed(gml::Matrix4f& out) const {
    gml::Matrix4f linear = fModelview;
    // Clearing the translation keeps it out of the result, where transposing would otherwise place
    // it in the bottom row. The inverse transpose keeps normals perpendicular under uneven
    // scaling: a modelview that doubles x halves the x of a normal.
    linear.col[3] = gml::Point(0.0f, 0.0f, 0.0f);
    float reciprocal = 0.0f;
    const gml::Matrix4f inverse = gml::Inverse(linear, &reciprocal);
    // A singular matrix makes the reciprocal NaN or infinite: it must be finite to pass.
    if (!std::isfinite(reciprocal) || !(std::fabs(reciprocal) > kMinNormalMatrixReciprocal)) {
        out = gml::Matrix4f::Identity();
        return;
    }
    out = gml::Transpose(inverse);
}

boost::shared_ptr<gml::Matrix4f> TulCamera::GetCameraModelViewInverseTransposed() const {
    auto out = boost::shared_ptr<gml::Matrix4f>(new gml::Matrix4f);
    GetCameraModelViewInverseTransposed(*out);
    return out;
}

gml::Vector4f TulCamera::GetCameraPosition() const {
    // UpdateCamera is what moves this position; after UpdateShadowFrustums it can differ from the
    // one the modelview was built from.
    return EyePoint(fLastPosition);
}

void TulCamera::GetCameraTileRect(KivVRect& r) const {
    r.left = fTileLeft;
    r.right = fTileRight;
    r.top = fTileBottom;
    r.bottom = fTileTop;
}

void TulCamera::GetCameraAllTileRect(KivVRect& r) {
    // Once filled in, the rectangle no longer follows the tile; SetCameraForPadding replaces it
    // with the buffer's document rectangle.
    if (IsAllZero(fAllTilesRect))
        fAllTilesRect = KivVRect{fTileTop, fTileLeft, fTileBottom, fTileRight};
    r = fAllTilesRect;
}

gml::Vector4d TulCamera::ProjectVertexDouble(const gml::Vector4d& p) const {
    // Both matrices are widened before multiplying, so the products are not rounded to float on
    // the way.
    const gml::Vector4d c =
        gml::Convert<double>(fFullProjection) * (gml::Convert<double>(fModelview) * p);
    const double width = fScreenWidth;
    const double height = fScreenHeight;
    // The y formula is offset by one row: for a height of 100, the upper edge of the view gives
    // -1, the centre 49 and the lower edge 99. For x, a width of 200 puts the centre at 100.
    return gml::Vector4d(width * (0.5 * c.x() / c.w() + 0.5),
                         (height - 1.0) - height * (0.5 * c.y() / c.w() + 0.5),
                         0.5 * c.z() / c.w() + 0.5, 1.0);
}

void TulCamera::ProjectVertex(const float in[3], float out[4]) const {
    const gml::Vector4d p(in[0], in[1], in[2], 1.0);
    // Worked out here as well because ProjectVertexDouble divides by w and returns 1 in its place.
    const gml::Vector4d c =
        gml::Convert<double>(fFullProjection) * (gml::Convert<double>(fModelview) * p);
    const gml::Vector4d window = ProjectVertexDouble(p);
    out[0] = static_cast<float>(window.x());
    out[1] = static_cast<float>(window.y());
    out[2] = static_cast<float>(window.z());
    out[3] = static_cast<float>(c.w());
}

// Stereo and multi-view.

void TulCamera::CreateEyeCameraForStereo(const boost::shared_ptr<TulCamera>& eye, float eyeFactor,
                                         float convergencePercent, float separationPercent,
                                         bool halfSeparation, float widthScaleFactor) const {
    if (eye == nullptr) return;
    // Uses the fit without ground extension, so enlarging the clip range for a ground plane does
    // not change the eye distance. All inputs are read before *eye is written.
    const float reach = std::max(fPlainDistance, fPlainRadius);
    const float quarterReach = kStereoShiftFraction * reach;

    const bool perspective = fCameraType == kKivGLCameraPerspective;
    float convergence = 0.0f;
    if (perspective) {
        const float nearPlane = fPlainNear;
        const float aspect = static_cast<float>(fScreenWidth) / static_cast<float>(fScreenHeight);
        const float nearHeight = static_cast<float>(
            2.0 * std::tan(static_cast<double>(fFieldOfView) * 0.5 * kPi / 180.0) * nearPlane);
        // With a near plane of 1, reach 10, a 90 degree view and aspect 1, a = 2 × 0.4 × 10 = 8, b
        // = 2.5 and d = 5.5.
        const float a = nearHeight * aspect * kStereoNearWidthFraction * reach;
        const float b = nearPlane * quarterReach;
        const float d = std::fabs(b - a);
        const float c = convergencePercent / 100.0f;
        // Zero percent yields the reach itself, and a positive value moves from there towards the
        // capped ratio. Continuing the numbers above, the ratio is 10 × 2.5 / 5.5 ≈ 4.55, so 50
        // percent gives 0.5 × (4.55 - 10) + 10 ≈ 7.27.
        if (c > 0.0f) {
            const float ratio = static_cast<double>(d) > kSymmetricStereoTolerance
                                    ? reach * b / d
                                    : kMaxConvergenceReaches * reach;
            convergence = c * (std::min(kMaxConvergenceReaches * reach, ratio) - reach) + reach;
        } else {
            // b + a is 0 for a zero near plane: then there is nothing to move towards.
            const float toward = b + a != 0.0f ? reach * b / (b + a) : reach;
            convergence = reach - c * (toward - reach);
        }
    }

    // A separation outside the range, or NaN, turns into none at all instead of being clamped: 120
    // acts like 0.
    const bool separationInRange = separationPercent >= 0.0f && separationPercent <= 100.0f;
    const float separation = separationInRange ? separationPercent / 100.0f * 0.5f : 0.0f;
    // At 100 percent the separation is 0.5, so a reach of 10 gives a shift of 0.5 × 2.5 = 1.25 per
    // eye, or 0.625 when halved.
    float shift = separation * quarterReach;
    if (halfSeparation) shift *= 0.5f;
    const float eyeOffset = shift * eyeFactor;
    const float widthScale = widthScaleFactor * fStereoWidthScale;

    TulCamera& camera = *eye;
    // Replaces everything *eye held, including its tile, its canvas rotation and its disabled
    // flag. The projections come over unskewed from this camera's last build unless it had a skew
    // itself, so the eye needs a build of its own before it is used.
    camera = *this;
    // An orthographic eye gets the sideways shift without a skew.
    camera.fStereoSkewActive = perspective;
    if (perspective) {
        camera.fSkewEyeOffset = eyeOffset;
        camera.fSkewConvergenceDistance = convergence;
    }
    // The sign is reversed because the modelview moves the scene: for eyeFactor +1 the eye-space x
    // of points drops by eyeOffset, as if the camera stood that far to the right.
    camera.OffsetCameraHorizontal(-eyeOffset);
    camera.fStereoWidthScale = widthScale;
}

void TulCamera::ComputeStereoOffset(float& offset) {
    fStereoOffset = offset;
    // Half the offset against the convergence distance: an offset of 2 at distance 10 gives about
    // 0.0997 radians. atan2 also copes with a zero distance, returning 0 when the offset is 0 too.
    // The offset is only read, despite the non-const reference.
    fStereoAngle = static_cast<float>(
        std::atan2(static_cast<double>(offset) * 0.5, static_cast<double>(fConvergenceDistance)));
}

void TulCamera::GetStereoParameters(float* angle, float* offset) const {
    if (angle != nullptr) *angle = fStereoAngle;
    if (offset != nullptr) *offset = fStereoOffset;
}

bool TulCamera::AdjustCameraViewportForMultiview(int viewIndex, bool mirrored, float scale,
                                                 int viewWidth, int gap, int,
                                                 const KivVRect& viewport, int* span) {
    // With viewport.left 0, views 400 wide and a gap of 10, view 1 covers columns 410 to 810.
    int x0 = viewport.left;
    if (viewIndex > 0) x0 += (viewWidth + gap) * viewIndex;
    const int x1 = x0 + viewWidth;
    // The comparisons are strict, so a tile that merely touches the view's edge passes and
    // produces a span of zero columns with a true result.
    const bool before = fTileLeft < x0 && fTileRight < x0;
    const bool after = x1 < fTileLeft && x1 < fTileRight;
    if (before || after) return false;

    int lo = 0, hi = 0;
    // lo and hi are columns within the view. For a tile from 300 to 600 and the view at 410 to 810
    // they are 0 and 190; mirrored, counting runs from the right edge and gives 210 and 400.
    if (!mirrored) {
        lo = std::max(fTileLeft - x0, 0);
        hi = std::min(fTileRight - x0, viewWidth);
    } else {
        lo = std::max(x1 - fTileRight, 0);
        hi = std::min(x1 - fTileLeft, viewWidth);
    }
    // Has to come before the tile edges are overwritten below. In both cases of the example the
    // span is 110 to 300 with a count of 190: mirroring changes which view columns are drawn, not
    // where they land.
    if (span != nullptr) {
        span[0] = mirrored ? x1 - fTileLeft - hi : x0 - fTileLeft + lo;
        span[1] = mirrored ? x1 - fTileLeft - lo : x0 - fTileLeft + hi;
        span[2] = 0;
        span[3] = hi - lo;
    }
    // From here on the tile is relative to the view and the sizes are scaled in place. A second
    // call would narrow and scale the result again, so each view needs its own copy of the
    // unadjusted camera.
    fTileLeft = lo;
    fTileRight = hi;
    fMultiviewPixelOffset = static_cast<int32_t>(static_cast<float>(viewport.left) * scale);
    fScreenWidth = static_cast<int32_t>(KivRoundF(static_cast<float>(fScreenWidth) * scale));
    fAllTilesRect.left =
        static_cast<int32_t>(KivRoundF(static_cast<float>(fAllTilesRect.left) * scale));
    fAllTilesRect.right =
        static_cast<int32_t>(KivRoundF(static_cast<float>(fAllTilesRect.right) * scale));
    // Kept in two fields because SetPointScale may later replace the first, while the second goes
    // on describing the view.
    fViewportScale = scale;
    fMultiviewViewScale = scale;
    return true;
}

void TulCamera::OffsetCameraHorizontal(float distance) {
    // translation(distance, 0, 0) × modelview: row 0 gains distance × row 3.
    for (int column = 0; column < 4; ++column)
        fModelview(0, column) += distance * fModelview(3, column);
}

float TulCamera::GetCameraFocalPlaneDistance(float t) const {
    return fPlainNear + t * (fPlainFar - fPlainNear);
}

// Shadows, reflection, unprojection and canvas rotation.

bool TulCamera::UpdateShadowFrustums(
    const boost::shared_ptr<const TulITransformedMeshDataSourceList>& meshes,
    const KivBoundingBox& sceneBox, const KivPosition& position, bool orthographic,
    float orthographicHeight, float fieldOfView, float& stereoOffset, float widthScale) {
    // Unlike UpdateCamera, this leaves the up direction, the last position and the plain near and
    // far values alone, and it always extends the clip range for the ground plane.
    fCameraType = orthographic ? kKivGLCameraOrthographic : kKivGLCameraPerspective;
    fFieldOfView = fieldOfView;
    fOrthographicHeight = orthographicHeight;

    const TulITransformedMeshDataSourceList& list = MeshesOrEmpty(meshes);
    list.FastCalculateCameraNearFarPlanes(sceneBox, EyePoint(position), orthographic, fieldOfView,
                                          true, fNearPlane, fFarPlane, fSceneDistance,
                                          fSceneRadius);
    RebuildFromScene(list, position, stereoOffset, widthScale);

    KivSSEBoundingBox casters;
    KivSSEBoundingBox receivers;
    list.FastCalculateSelectiveBoundingBox(casters, kShadowCasterMask, false);
    list.FastCalculateSelectiveBoundingBox(receivers, kShadowReceiverMask, true);

    KivSSEFrustum frustum;
    const bool built = GetCameraFrustum(frustum);
    KivSSEBoundingBox visibleReceivers;
    if (built) frustum.CullBoundingBox(visibleReceivers, receivers);
    // Far from the origin the near face of a sound view can be narrower than a float step
    // of world coordinates, and its world frustum cannot be built: nothing is culled then,
    // as every receiver may be in view.
    const bool sound = built || ViewVolumeBuildsInEyeSpace();
    if (!built && sound) visibleReceivers = receivers;
    visibleReceivers.RecalcPointsAndSegments();

    // Stored on failure too, so GetFrustumCulledBBoxes then returns the current casters with the
    // empty receiver box and not those of an earlier frame.
    fShadowCasterBox = casters;
    fVisibleReceiverBox = visibleReceivers;
    return sound;
}

bool TulCamera::ViewVolumeBuildsInEyeSpace() const {
    KivSSEFrustum eyeSpace;
    // Leaving out the modelview removes the large translation that swamps float precision. Since
    // it is then absent from the product, its finiteness is checked separately.
    return AllFinite(fModelview) && eyeSpace.MakeFrustum(fFullProjection, &kWholeWindow);
}

void TulCamera::GetFrustumCulledBBoxes(KivSSEBoundingBox& casters,
                                       KivSSEBoundingBox& receivers) const {
    casters = fShadowCasterBox;
    receivers = fVisibleReceiverBox;
}

bool TulCamera::GetCameraFrustum(KivSSEFrustum& frustum) const {
    return frustum.MakeFrustum(fFullProjection * fModelview, &kWholeWindow);
}

void TulCamera::CalculatePlanarReflectionCamera(gml::Matrix4f& reflectedModelview,
                                                gml::Matrix4f& projection,
                                                const gml::Vector4f& plane,
                                                KivVisiblePortionOfGroundPlane& ground) const {
    gml::Matrix4f reflected;
    KivComputeReflectedCameraModelviewMatrixThrow(reflected, fModelview, plane);
    if (!AllFinite(reflected)) throw kKivErrInvalidCamera;

    // A count the record cannot hold reads nothing.
    const int32_t count = ground.triangleCount;
    // Three vertices per triangle must fit the fixed arrays. A rejected count leaves zero points,
    // and the extent test further down then throws.
    const bool countFits = count > 0 && 3 * count <= KivVisiblePortionOfGroundPlane::kMaxVertices;
    const int32_t points = countFits ? 3 * count : 0;
    // Starting low above high means that an empty polygon still has them in the wrong order after
    // the loop.
    gml::Vector4f low = gml::Vector4f::Splat(kGroundExtremeStart);
    gml::Vector4f high = gml::Vector4f::Splat(-kGroundExtremeStart);
    gml::Vector4f transformed[KivVisiblePortionOfGroundPlane::kMaxVertices];
    for (int32_t i = 0; i < points; ++i) {
        transformed[i] = reflected * ground.positions[i];
        low = gml::Min(low, transformed[i]);
        high = gml::Max(high, transformed[i]);
    }
    // Written as a negated comparison so that NaN extremes fail as well. Past this line both spans
    // are positive, which the texture coordinate divisions depend on.
    if (!(low.x() < high.x() && low.y() < high.y())) throw kKivErrInvalidCamera;

    // First write to an output; the exceptions thrown above leave the caller's matrices and
    // texture coordinates as they were.
    reflectedModelview = reflected;
    const bool orthographic = IsOrtho();
    if (orthographic) {
        // Shear the mirrored view so that the viewing ray's hit on the mirror stays put.
        const gml::Matrix4f cameraToWorld = gml::Inverse(fModelview);
        const gml::Vector4f start = cameraToWorld * gml::Point(0.0f, 0.0f, 0.0f);
        const gml::Vector4f direction = cameraToWorld * gml::Direction(0.0f, 0.0f, -1.0f);
        gml::Vector4f planePoint = gml::Point(0.0f, 0.0f, 0.0f);
        gml::Vector4f planeNormal{};
        KivPlaneABCDToPointAndNormal(planePoint, planeNormal, plane);
        // When the ray misses the plane toHit stays zero, both angles are 0 and the shear becomes
        // the identity.
        gml::Vector4f hit{};
        gml::Vector4f toHit{};
        if (KivTestPlaneRayIntersection(planePoint, planeNormal, start, direction, hit, false,
                                        nullptr)) {
            toHit = hit - start;
        }
        // For non-zero y the two tangents equal -x / y and -z / y, so the shear cancels the x and
        // z of toHit. With toHit = (2, -4, 1) they are 0.5 and 0.25, and the sheared vector is (0,
        // -4, 0).
        const double t1 =
            std::tan(-std::atan2(static_cast<double>(toHit.x()), static_cast<double>(toHit.y())));
        const double t2 =
            std::tan(-std::atan2(static_cast<double>(toHit.z()), static_cast<double>(toHit.y())));
        gml::Matrix4f shear = gml::Matrix4f::Identity();
        shear.col[1] = gml::Vector4f(static_cast<float>(t1), 1.0f, static_cast<float>(t2), 0.0f);
        reflectedModelview = reflected * shear;
    }
    // The near plane is the depth of the farthest ground point.
    KivLegacyMatrix legacy;
    // Visible depths are negative z, so low.z belongs to the farthest point: low.z = -10 gives a
    // near plane of 10 and a far plane of 10240.
    KivGenerateProjectionMatrix(&legacy, low.x(), high.x(), low.y(), high.y(), -low.z(),
                                -kReflectionFarFactor * low.z(), orthographic);
    KivConvertLegacyKivMatrixToSSEMatrix(projection, legacy);

    const float spanX = high.x() - low.x();
    const float spanY = high.y() - low.y();
    for (int32_t i = 0; i < points; ++i) {
        // Uses the points before the orthographic shear, the same ones the extremes came from, so
        // the results stay within 0 to 1. With x from -5 to 15, a point at 0 gets 0.25.
        ground.textureCoordinates[i] =
            gml::Vector4f((transformed[i].x() - low.x()) / spanX,
                          (transformed[i].y() - low.y()) / spanY, 0.0f, 1.0f);
    }
}

bool TulCamera::GetNormalizedUnprojectionMatrix(gml::Matrix4f& out, KivCoordSystems space,
                                                bool useTileProjection) const {
    if (space != kKivEyeSpace && space != kKivWorldSpace) return false;
    const gml::Matrix4f& view = space == kKivWorldSpace ? fModelview : gml::Matrix4f::Identity();
    // The choice decides what the window coordinates are fractions of: the current tile, or the
    // entire view.
    const gml::Matrix4f& projection = useTileProjection ? fTileProjection : fFullProjection;
    float reciprocal = 0.0f;
    out = gml::Inverse(BiasMatrix() * projection * view, &reciprocal);
    // A singular product makes the reciprocal NaN or infinite: it must be finite to pass.
    return std::isfinite(reciprocal) && std::fabs(reciprocal) > kMinUnprojectionReciprocal;
}

bool TulCamera::UnprojectWindowPoint(float x, float y, float depth, float* out) const {
    gml::Matrix4f unprojection;
    if (!GetNormalizedUnprojectionMatrix(unprojection, kKivWorldSpace, true)) {
        out[0] = out[1] = out[2] = 0.0f;
        return false;
    }
    // After a tiled build y = 0 is the tile's top pixel row, because that projection is flipped.
    // The result is homogeneous, hence the divisions by w below.
    const gml::Vector4f q = unprojection * gml::Vector4f(x, y, depth, 1.0f);
    out[0] = q.x() / q.w();
    out[1] = q.y() / q.w();
    out[2] = q.z() / q.w();
    return true;
}

gml::Vector4f TulCamera::ComputeEyeVector() const {
    const gml::Vector4f fallback = gml::Direction(0.0f, 0.0f, 1.0f);
    gml::Matrix4f unprojection;
    if (!GetNormalizedUnprojectionMatrix(unprojection, kKivWorldSpace, false)) return fallback;
    // The window centre is unprojected at depth 0 and depth 1, and the difference runs from the
    // near plane to the far plane. Dividing by w first is needed to get real positions under a
    // perspective projection.
    gml::Vector4f a = unprojection * gml::Vector4f(0.5f, 0.5f, 0.0f, 1.0f);
    gml::Vector4f b = unprojection * gml::Vector4f(0.5f, 0.5f, 1.0f, 1.0f);
    a = a / a.w();
    b = b / b.w();
    gml::Vector4f d = b - a;
    d.w() = 0.0f;
    const float lengthSquared = gml::LengthSquared(d);
    // The negated test sends a NaN length to the fallback too.
    if (!(lengthSquared >= kMinEyeVectorLengthSquared)) return fallback;
    // The reciprocal root is approximate, so the length is close to 1 and not exactly 1.
    return d * gml::ApproxReciprocalSqrt(lengthSquared);
}

bool TulCamera::GetEyeVector00(float* out) const {
    // Yields a position, not a direction; for a ray the caller has to subtract the eye position.
    return UnprojectWindowPoint(0.0f, 0.0f, kFarCornerDepth, out);
}

bool TulCamera::GetEyeVector01(float* out) const {
    return UnprojectWindowPoint(0.0f, 1.0f, kFarCornerDepth, out);
}

bool TulCamera::GetEyeVector11(float* out) const {
    return UnprojectWindowPoint(1.0f, 1.0f, kFarCornerDepth, out);
}

bool TulCamera::GetEyeVector10(float* out) const {
    return UnprojectWindowPoint(1.0f, 0.0f, kFarCornerDepth, out);
}

bool TulCamera::GetMiddlePointUnprojection(float x, float y, float depth, float* out) const {
    return UnprojectWindowPoint(x, y, depth, out);
}

bool TulCamera::UpdateCameraForCanvasRotation(const KivCanvasRotationData& data) {
    // Only the turn is prepared here; the modelview takes it up at the next SetOpenGLCamera. The
    // angle is stored even when building the matrix fails, and an angle of 0 makes the build skip
    // the multiplication.
    fCanvasRotationData = data;
    return CanvasRotationMatrix(fCanvasRotation, data.angle);
}

gml::Matrix4f CalculateReflectionMatrix(const boost::shared_ptr<const TulCamera>& camera,
                                        const KivLegacyMatrix* matrix) {
    gml::Matrix4f model = gml::Matrix4f::Identity();
    if (matrix != nullptr) KivConvertLegacyKivMatrixToSSEMatrix(model, *matrix);
    return EnvironmentMatrix(camera, model);
}

gml::Matrix4f CalculateIBLTransformationMatrix(const boost::shared_ptr<const TulCamera>& camera,
                                               const KivLegacyMatrix* matrix,
                                               const gml::Matrix4f* extra) {
    gml::Matrix4f model = gml::Matrix4f::Identity();
    // matrix works as the switch: when extra is given too, the contents of matrix are not read.
    if (matrix != nullptr) {
        if (extra != nullptr)
            model = *extra;
        else
            KivConvertLegacyKivMatrixToSSEMatrix(model, *matrix);
    }
    return EnvironmentMatrix(camera, model);
}

bool CalculateModelviewRotationMatrixFromCanvasRotationData(gml::Matrix4f& out,
                                                            const gml::Matrix4f&,
                                                            const KivCanvasRotationData& data) {
    // Goes through the same helper as UpdateCameraForCanvasRotation, so equal angles give equal
    // turns with or without a camera.
    return CanvasRotationMatrix(out, data.angle);
}
