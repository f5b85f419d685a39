#pragma once
// TulCamera, the one camera object of the GL side. The engine rebuilds its main camera every
// frame from the render state's camera position, field of view and projection type; the
// reflection, overlay and widget renderers keep cameras of their own or copy the main one,
// and stereo and multi-view output derive eye cameras from it.
//
// The camera computes in software the full-view and per-tile projections, the modelview,
// near and far planes fitted to the scene, the tiling of the output image, the stereo skew,
// the canvas rotation and the environment-map matrix, and loads them into the emulated
// matrix stack (KivGLMatrixContext.h) unless told not to. It makes no GL call except the
// error check of SetOpenGLCameraOnlyModelviewMatrix, so it also serves without a GL
// context (the ray tracer uses it).
//
// Conventions: matrices are column-major gml matrices acting on column vectors (P·MV
// applies MV first). Pixel rectangles count rows down from the top of the image. The tile
// projection is flipped vertically against the full-view projection, so that the first row
// GL renders into the bottom of the viewport is the tile's top row, the first row of the
// host's top-down buffer; GetCameraTileRect swaps top and bottom to match. Angles are in
// degrees, except the stereo angle (radians). The camera looks down its −Z axis.
//
// Value type, copied by renderers that need a private variant; held in shared pointers.
// Rendering thread only; nothing is locked.

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivValueTypes.h"
#include "state/source/KivCanvasRotationData.h"

struct RenderDrawBuffer;
struct KivSSEFrustum;
struct KivVisiblePortionOfGroundPlane;
class TulITransformedMeshDataSourceList;

enum KivGLCameraType : int32_t {
    kKivGLCameraPerspective = 0,
    kKivGLCameraOrthographic = 1,
};

// The space an unprojection ends in.
enum KivCoordSystems : int32_t {
    kKivEyeSpace = 0,  // the modelview is left out
    kKivWorldSpace = 1,
};

// A crop window in fractions of the view window, horizontally (U) and vertically (V,
// upwards), applied to every projection the camera builds. Defaults 0, 1, 0, 1: no crop.
extern float cropU0;
extern float cropU1;
extern float cropV0;
extern float cropV1;

class alignas(16) TulCamera {
  public:
    TulCamera();

    // Every field back to its default, except the last position and the scene centre.
    void Initialize();

    // Screen size, tile and all-tiles rectangle from the host's buffer (an all-zero tile
    // rectangle is the whole image); the tile grows by pad when padded. The integer and the
    // first later flag have no effect. Null buffers are ignored.
    void SetViewParameters(const RenderDrawBuffer* buffer, bool tiled, int, bool, bool padded,
                           const KivVRect* pad);
    // The same with the padding always applied and the tiled flag kept.
    void SetCameraForPadding(const RenderDrawBuffer* buffer, const KivVRect* pad);
    void AdjustTileRect(const KivVRect& rect);
    void AdjustBase3DLayerSize(const KivVPoint& size);
    void SetCameraType(KivGLCameraType type) { fCameraType = type; }
    void SetFOV(float degrees) { fFieldOfView = degrees; }
    void SetExtraGlobalSceneTransformation(const gml::Matrix4f& m) { fExtraGlobalTransform = m; }
    // Clip distances and the horizontal scale of the view window, which the rebuild
    // otherwise fits to the scene and takes from the engine.
    void SetNearFarPlanes(float nearPlane, float farPlane) {
        fNearPlane = nearPlane;
        fFarPlane = farPlane;
    }
    void SetStereoCameraWidthScaleCoefficient(float scale) { fStereoWidthScale = scale; }
    // Matrices are computed but no longer loaded; only Initialize clears it.
    void DisableOpenGLFunctions() { fOpenGLFunctionsDisabled = true; }

    // The per-frame rebuild from the scene and the camera position, in software. Returns
    // whether the position differs, byte for byte, from the previous rebuild's. A null mesh
    // list counts as an empty scene.
    bool UpdateCamera(const boost::shared_ptr<const TulITransformedMeshDataSourceList>& meshes,
                      const KivBoundingBox& sceneBox, const KivPosition& position,
                      bool orthographic, float orthographicHeight, float fieldOfView,
                      float& stereoOffset, float widthScale, bool extendForGroundPlane);
    bool CameraPositionRotationChanged(const KivPosition& position) const;

    // Builds both projections from the current fields and, unless the GL functions are
    // disabled (fullView overrides that), loads the tile projection and the modelview into
    // the emulated matrices and recomputes the environment matrix. A canvas rotation is
    // multiplied into the stored modelview on every call.
    void SetOpenGLCamera(bool fullView, bool addMultiviewOffset);
    // SetOpenGLCamera(fullView, true) with loading disabled for the call.
    void CalculateSoftwareMatrices(bool fullView);
    void SetOpenGLCameraOnlyModelviewMatrix() const;

    const gml::Matrix4f& GetTileProjectionMatrixSSE() const { return fTileProjection; }
    const gml::Matrix4f& GetFullViewportProjectionMatrixSSE() const { return fFullProjection; }
    const gml::Matrix4f& GetModelViewMatrixSSE() const { return fModelview; }
    const gml::Matrix4f& GetExtraGlobalSceneTransformationSSE() const {
        return fExtraGlobalTransform;
    }
    const gml::Matrix4f& GetReflectionMatrixSSE() const { return fEnvironmentReflection; }
    const gml::Matrix4f& GetCanvasRotationModelviewMatrixComponent() const {
        return fCanvasRotation;
    }
    void GetCameraTileProjectionMatrix(gml::Matrix4f& out) const { out = fTileProjection; }
    void GetCameraProjectionMatrix(gml::Matrix4f& out) const { out = fFullProjection; }
    void GetCameraModelViewMatrix(gml::Matrix4f& out) const { out = fModelview; }
    // Full-view projection × modelview.
    void GetCameraMVPMatrix(gml::Matrix4f& out) const;
    boost::shared_ptr<gml::Matrix4f> GetCameraMVPMatrix() const;
    boost::shared_ptr<gml::Matrix4f> GetCameraModelViewMatrix() const;
    // The normal matrix: the inverse transpose of the modelview without its translation;
    // the identity for a singular modelview.
    void GetCameraModelViewInverseTransposed(gml::Matrix4f& out) const;
    boost::shared_ptr<gml::Matrix4f> GetCameraModelViewInverseTransposed() const;
    // (x, y, z, 1) of the last position.
    gml::Vector4f GetCameraPosition() const;

    int32_t GetScreenWidth() const { return fScreenWidth; }
    int32_t GetScreenHeight() const { return fScreenHeight; }
    bool IsTiled() const { return fTiled; }
    float GetNearPlane() const { return fNearPlane; }
    float GetFarPlane() const { return fFarPlane; }
    bool IsOrtho() const { return fCameraType == kKivGLCameraOrthographic; }
    KivUpDirection GetUpDirection() const { return fUpDirection; }
    KivGLCameraType GetCameraType() const { return fCameraType; }
    float GetFOV() const { return fFieldOfView; }
    float GetOrthographicViewHeight() const { return fOrthographicHeight; }
    float GetSceneRadius() const { return fSceneRadius; }
    float GetSceneDistance() const { return fSceneDistance; }
    float GetConvergenceDistance() const { return fConvergenceDistance; }
    gml::Vector4f GetSceneCenter() const {
        return gml::Point(fSceneCenter[0], fSceneCenter[1], fSceneCenter[2]);
    }
    // Left, bottom, right, top of the current tile in fractions of the full view, y
    // upwards, as the last projection build left it.
    const gml::Vector4f& GetNormalizedTileWindow() const { return fNormalizedTileWindow; }
    int32_t GetCurrentTileWidth() const { return fTileRight - fTileLeft; }
    int32_t GetCurrentTileHeight() const { return fTileBottom - fTileTop; }
    // r.top receives the tile's bottom and r.bottom its top: callers build y-flipped window
    // coordinates from it, matching the flipped tile projection.
    void GetCameraTileRect(KivVRect& r) const;
    // An all-zero all-tiles rectangle is first set from the current tile, and kept.
    void GetCameraAllTileRect(KivVRect& r);

    // Window coordinates of a point under full-view projection × modelview, in double:
    // x from the left, y in rows from the top, depth 0 to 1, and c.w. Nothing guards c.w = 0.
    void ProjectVertex(const float in[3], float out[4]) const;
    // The same for a point of four components; the result's w is 1.
    gml::Vector4d ProjectVertexDouble(const gml::Vector4d& p) const;

    // Stereo and multi-view.

    // Makes *eye the camera of one eye of this camera: eyeFactor −1 is the left, +1 the
    // right eye; convergencePercent and separationPercent are the host's 0 to 100 values.
    void CreateEyeCameraForStereo(const boost::shared_ptr<TulCamera>& eye, float eyeFactor,
                                  float convergencePercent, float separationPercent,
                                  bool halfSeparation, float widthScaleFactor) const;
    void ComputeStereoOffset(float& offset);
    void GetStereoParameters(float* angle, float* offset) const;
    float GetStereoCameraWidthScaleCoefficient() const { return fStereoWidthScale; }
    // The pixel scale of points and lines: 1 until a multi-view viewport scales the camera.
    float GetPointScale() const { return fViewportScale; }
    // Point sizes and line widths scaled for a frame of thicker points (the engine's choice).
    void SetPointScale(float scale) { fViewportScale = scale; }
    // An eye camera (made by CreateEyeCameraForStereo from a perspective camera) and the
    // horizontal eye offset and convergence distance of its skew.
    bool IsStereoEyeCamera() const { return fStereoSkewActive; }
    float GetStereoEyeOffset() const { return fSkewEyeOffset; }
    float GetStereoConvergenceDistance() const { return fSkewConvergenceDistance; }
    // Narrows the camera to the columns of view viewIndex of a row of views viewWidth wide
    // with gap pixels between them, starting at viewport.left, that fall inside the tile.
    // span receives the destination columns inside the tile (first, end), 0 and their
    // count. False, nothing changed, when the view misses the tile. The sixth argument has
    // no effect.
    bool AdjustCameraViewportForMultiview(int viewIndex, bool mirrored, float scale, int viewWidth,
                                          int gap, int, const KivVRect& viewport, int* span);
    // The share of the row's width that one view covers: the scale of the last
    // AdjustCameraViewportForMultiview, 1 for a camera that no view narrowed. Screen width and
    // all-tiles rectangle are in that scale; document rectangles are not.
    float GetMultiviewViewScale() const { return fMultiviewViewScale; }
    // Moves the camera distance along its own x axis: the scene moves −distance in eye
    // space.
    void OffsetCameraHorizontal(float distance);
    // plain near + t × (plain far − plain near).
    float GetCameraFocalPlaneDistance(float t) const;

    // Shadows, reflection, unprojection and canvas rotation.

    // Rebuilds like UpdateCamera (the last position kept) and fills the shadow-caster box
    // and the receiver box cut to the view. False, the receiver box empty, when the view
    // volume cannot be built even in eye space (a singular or non-finite camera). A sound
    // view whose world frustum floats cannot hold, far from the origin, keeps every
    // receiver.
    bool UpdateShadowFrustums(
        const boost::shared_ptr<const TulITransformedMeshDataSourceList>& meshes,
        const KivBoundingBox& sceneBox, const KivPosition& position, bool orthographic,
        float orthographicHeight, float fieldOfView, float& stereoOffset, float widthScale);
    void GetFrustumCulledBBoxes(KivSSEBoundingBox& casters, KivSSEBoundingBox& receivers) const;
    // The view frustum of full-view projection × modelview; false when it cannot be built.
    bool GetCameraFrustum(KivSSEFrustum& frustum) const;
    // The camera mirrored in plane (A, B, C, D) and a projection fitted to the visible
    // ground polygon, whose texture coordinates it fills. Throws kKivErrInvalidCamera (a
    // bare KivErrorCode, as the mirror builder does for a degenerate plane) for a
    // non-finite mirrored modelview or a polygon without extent.
    void CalculatePlanarReflectionCamera(gml::Matrix4f& reflectedModelview,
                                         gml::Matrix4f& projection, const gml::Vector4f& plane,
                                         KivVisiblePortionOfGroundPlane& ground) const;

    // The inverse of bias × projection × (modelview for world space): window-normalised
    // coordinates (x, y, depth each 0 to 1) to the space. False, out untouched, for an
    // unknown space; false, out non-finite or huge, for a singular product.
    bool GetNormalizedUnprojectionMatrix(gml::Matrix4f& out, KivCoordSystems space,
                                         bool useTileProjection) const;
    // The unit viewing direction in world space; (0, 0, 1, 0) when it cannot be found.
    gml::Vector4f ComputeEyeVector() const;
    // The world point at window (0, 0), (0, 1), (1, 1), (1, 0), just inside the far plane.
    bool GetEyeVector00(float* out) const;
    bool GetEyeVector01(float* out) const;
    bool GetEyeVector11(float* out) const;
    bool GetEyeVector10(float* out) const;
    // The world point at the window-normalised position, through the tile projection;
    // (0, 0, 0) and false when the unprojection fails.
    bool GetMiddlePointUnprojection(float x, float y, float depth, float* out) const;

    bool UpdateCameraForCanvasRotation(const KivCanvasRotationData& data);
    float GetCanvasRotationAngle() const { return fCanvasRotationData.angle; }

  private:
    void RebuildFromScene(const TulITransformedMeshDataSourceList& meshes,
                          const KivPosition& position, float& stereoOffset, float widthScale);
    void BuildInSoftware(bool fullView);
    // Whether the view volume of the full-view projection builds with the modelview left out,
    // the modelview being finite: the camera is sound, whatever its distance from the origin.
    bool ViewVolumeBuildsInEyeSpace() const;
    bool UnprojectWindowPoint(float x, float y, float depth, float* out) const;

    gml::Matrix4f fTileProjection = gml::Matrix4f::Identity();
    gml::Matrix4f fFullProjection = gml::Matrix4f::Identity();
    gml::Matrix4f fModelview = gml::Matrix4f::Identity();
    gml::Matrix4f fExtraGlobalTransform = gml::Matrix4f::Identity();
    gml::Matrix4f fEnvironmentReflection = gml::Matrix4f::Identity();
    KivSSEBoundingBox fShadowCasterBox;
    KivSSEBoundingBox fVisibleReceiverBox;
    gml::Vector4f fNormalizedTileWindow{0.0f, 0.0f, 1.0f, 1.0f};
    gml::Matrix4f fCanvasRotation = gml::Matrix4f::Identity();
    int32_t fScreenWidth = 1;
    int32_t fScreenHeight = 1;
    bool fTiled = false;
    KivVRect fAllTilesRect{};
    float fViewportScale = 1.0f;
    int32_t fTileLeft = 0;
    int32_t fTileRight = 0;
    int32_t fTileBottom = 0;
    int32_t fTileTop = 0;
    KivPosition fLastPosition{};
    float fFieldOfView = 40.0f;
    float fOrthographicHeight = 150.0f;
    float fNearPlane = -1.0f;
    float fFarPlane = 100.0f;
    float fPlainNear = 0.0f;
    float fPlainFar = 0.0f;
    float fPlainRadius = 0.0f;
    float fPlainDistance = 0.0f;
    float fSceneRadius = 0.0f;
    float fSceneDistance = 0.0f;
    bool fStereoSkewActive = false;
    float fSkewEyeOffset = 0.0f;
    float fSkewConvergenceDistance = 0.0f;
    KivGLCameraType fCameraType = kKivGLCameraOrthographic;
    float fSceneCenter[3] = {0.0f, 0.0f, 0.0f};
    float fConvergenceDistance = 0.0f;
    float fStereoOffset = 0.0f;
    float fStereoAngle = 0.0f;
    bool fOpenGLFunctionsDisabled = false;
    float fStereoWidthScale = 0.0f;
    KivUpDirection fUpDirection = kKivYUp;
    KivCanvasRotationData fCanvasRotationData{};
    int32_t fMultiviewPixelOffset = 0;
    float fMultiviewViewScale = 1.0f;
};

// The environment orientation of the camera's view combined with matrix (the identity when
// null). A null camera counts as one with an identity modelview.
gml::Matrix4f CalculateReflectionMatrix(const boost::shared_ptr<const TulCamera>& camera,
                                        const KivLegacyMatrix* matrix);
// The same, with extra in place of matrix when both are given; the identity when matrix is
// null, whatever extra is.
gml::Matrix4f CalculateIBLTransformationMatrix(const boost::shared_ptr<const TulCamera>& camera,
                                               const KivLegacyMatrix* matrix,
                                               const gml::Matrix4f* extra);
// The canvas rotation of data: the turn by its angle about the viewing axis. The middle
// argument has no effect.
bool CalculateModelviewRotationMatrixFromCanvasRotationData(gml::Matrix4f& out,
                                                            const gml::Matrix4f&,
                                                            const KivCanvasRotationData& data);
