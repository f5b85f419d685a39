#pragma once
// What the text renderer needs of the layers above it, as small interfaces: the overlay
// pass's projection, the cache of label images, and the placement of one label image in a
// plane of the scene. Each label is one image that the host renders from the label's name
// and the image cache fetches by that name; this layer never draws glyphs itself.
//
// The overlay renderer implements the first two and installs the placement; until it does,
// the text renderer adds nothing. Matrices act on column vectors. GL thread only.

#include <array>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"

class GLDrawableCollection;

// The overlay pass's projection of the current frame.
class KivTextProjectionSource {
  public:
    virtual ~KivTextProjectionSource() = default;
    virtual const gml::Matrix4f& ViewMatrix() const = 0;            // world to eye
    virtual const gml::Matrix4f& ViewProjectionMatrix() const = 0;  // world to clip
    virtual const gml::Matrix4f& InverseViewProjectionMatrix() const = 0;
    // x, y, width, height in canvas pixels.
    virtual std::array<int32_t, 4> Viewport() const = 0;
    // Device pixels per layout pixel.
    virtual float DeviceScale() const = 0;
};

// The label images by name and device scale.
class KivTextImageCache {
  public:
    virtual ~KivTextImageCache() = default;
    // Drops the image of that name and scale with its GPU objects; nothing when it is not
    // cached.
    virtual void ReleaseResourceIfItIsCached(const char* name, float deviceScale) = 0;
};

// Lays the image of name in the plane of the three corners (corners[0] and corners[1]
// the baseline ends, corners[2] on the side where the text rises), pixelHeight ×
// deviceScale pixels tall on screen, as an instanced textured element of that name in
// the collection; baselineEnds, when not null, receives the drawn baseline's two ends;
// depthTested becomes the element's depth-test option.
using KivAlignedPlaneTextLayout =
    void (*)(GLDrawableCollection& collection, const char* name, const gml::Vector4f corners[3],
             const gml::Matrix4f& view, const gml::Matrix4f& viewProjection,
             const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& model,
             const int32_t viewport[4], float pixelHeight, KivTextImageCache* images,
             float deviceScale, gml::Vector4f* baselineEnds, bool depthTested);

// Installs (or, with null, removes) the process-wide placement.
void KivSetAlignedPlaneTextLayout(KivAlignedPlaneTextLayout layout);
KivAlignedPlaneTextLayout KivGetAlignedPlaneTextLayout();
