#pragma once
// The base of the four cameras. A camera turns the image-window sample positions of a 2 × 2
// pixel quad (x 0 at the left edge, 1 at the right; y 0 at the bottom edge, 1 at the top) into
// four rays, written into the tile loop's ray packet: starts, unnormalised directions whose
// length is the ray parameter's scale, lens points and pixel footprints.
//
// Besides the placement (a Transformer), the base keeps the settings that the renderer and the
// tile loop read at every frame: anaglyph passes (two passes into one frame buffer, each
// writing its eye's channels), lenticular views (several views per pixel, interleaved or side
// by side), focus and blur, and the aperture's shape (an iris sampler). The concrete cameras
// register the parameters that bind these fields; a field no camera registers keeps its
// default.
//
// prepare(width, height) runs on the rendering thread before each frame and computes all that
// ray generation reads; without a transformer it uses the identity. During a frame the worker
// threads call the const operations concurrently; they write only the caller's packet and keep
// their random state in the caller's RenderContext.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/cameras/QuorFrustum.h"
#include "engine/quor/src/cameras/QuorICamera.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/samplers/QuorProceduralIrisSampler.h"
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

class RenderContext;
struct RayPacketQueryContext;

// The frame-buffer channels that one pass writes (the tile write's channel codes).
enum PassChannelMask : int {
    kChannelsAll = 0,
    kChannelsRed = 1,
    kChannelsGreenBlue = 2,
    kChannelsRedGreen = 5,
    kChannelsBlue = 7,
};

// The anaglyph scheme that puts red and green in the left eye and blue in the right.
inline constexpr int kAnaglyphSchemeRedGreenBlue = 1;

class Camera : public virtual ICamera,
               public Asset,
               public TimeStampedObject,
               public ParameterCollection {
  public:
    struct type_t : AbstractAssetType<Camera, Asset, "Camera"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ~Camera() override;

    // Computes everything ray generation reads for a frame of that size.
    virtual void prepare(unsigned int width, unsigned int height) = 0;
    // 2 with anaglyph stereo, else 1.
    virtual int getNumberOfPasses() const;
    // The PassChannelMask of an anaglyph pass; kChannelsAll without anaglyph stereo.
    virtual int getPassChannelMask(int pass) const;
    // The sideways eye shift in [−1, 1] of a pass or view: 2·pass − 1 with anaglyph stereo;
    // with several views, +1 for view 0 down to −1 for the last; else 0. Always true.
    virtual bool getEyeOffset(int x, int y, int pass, int view, float& offset) const;
    // The direction the camera looks at point.
    virtual float4 getViewDirection(const float4& point) const = 0;
    virtual float getFocusDistance() const { return mfFocusDistance; }
    virtual float getFocalDepth() const { return mfFocusDistance; }
    virtual bool isPinhole() const { return false; }
    // The plane set of a rectangle (QuorFrustum.h); the base writes nothing.
    virtual void getTileFrustum(const float4* rectangle, float4* planes) const;
    // The Frustum record of a rectangle, given the scene's box (minimum, maximum); the base
    // writes nothing.
    virtual void getBoundedTileFrustum(const float4* rectangle, Frustum& frustum,
                                       const float4* box) const;
    // Fills the packet's starts, directions, lens points and footprints for its four sample
    // positions, with the eye shifted by eyeOffset.
    virtual void generateRays(RayPacketQueryContext& packet, RenderContext& context,
                              float eyeOffset) const = 0;
    // The tile loop's entry for quad (x, y), pass and view: the eye offset, then the rays.
    virtual bool generateRays(RayPacketQueryContext& packet, RenderContext& context, int x, int y,
                              int pass, int view) const;
    // Views per pixel: the horizontal views when interleaving without anaglyph stereo, else 1.
    virtual int getNumberOfViews() const;
    virtual bool getHorizontalSideBySide() const { return mbHorizontalSideBySide; }
    // The one view this camera renders, or negative for none.
    virtual int getCurrentHorizontalView() const { return mnCurrentHorizontalView; }
    virtual int getHorizontalViews() const { return mnHorizontalViews; }

    void setTransformer(Ref<ITransformer> transformer) override;
    Ref<ITransformer> getTransformer() const override;

    bool getRenderAnaglyph() const { return mbRenderAnaglyph; }
    int getAnaglyphScheme() const { return mnAnaglyphScheme; }
    float getFocalBlur() const { return mfFocalBlur; }
    bool getHorizontalInterleaving() const { return mbHorizontalInterleaving; }
    const ProceduralIrisSampler* getIrisSampler() const { return mpIrisSampler.get(); }

    // Fills a plane set from four plane normals and one point on each plane: the normals
    // (negated when flip), offsets d_k = −(p_k · n_k + margin_k) with margin_k = |n_k| · margin
    // over four lanes (0 when margin is 0), then the normal rows split by sign.
    void generateFrustumFromPlaneArray(const float4* points, const float4* normals, bool flip,
                                       float4* planes, float margin) const;

  protected:
    // Defaults: no transformer, no anaglyph (scheme 0), focus 5, no blur, one horizontal view,
    // no current view, interleaving on, side by side off, no iris sampler; stamped now.
    Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // The transformer's time-0 matrix and inverse, the identity without a transformer.
    gml::Matrix4f placementMatrix() const;
    gml::Matrix4f inversePlacementMatrix() const;

    // A new 512 × 512 iris sampler with a sample table of 16 bits per quadrant, in
    // mpIrisSampler; fills its values and integral tables when fill is true.
    void createIrisSampler(bool fill);

    Ref<Transformer> mpTransformer;
    bool mbRenderAnaglyph = false;
    int32_t mnAnaglyphScheme = 0;
    float mfFocusDistance = 5.0f;
    float mfFocalBlur = 0.0f;
    int32_t mnHorizontalViews = 1;
    int32_t mnCurrentHorizontalView = -1;
    bool mbHorizontalInterleaving = true;
    bool mbHorizontalSideBySide = false;
    Ref<ProceduralIrisSampler> mpIrisSampler;
};

// The approximate unit vector of the cameras: a reciprocal square root estimate with one
// Newton step over four lanes; the zero vector when the squared length is NaN, zero or
// infinite.
float4 CameraNormalize(const float4& v);

// The rays of one camera packet, one per pixel of a 2 × 2 quad.
inline constexpr int kPacketLanes = 4;

}  // namespace Quor
