#pragma once
// Where the overlay puts host images of text (one image per label, fetched by name from the
// PNG resource manager) and the icons of points that lie outside the view.
//
// A label image is drawn as the PNG resource's quad, which spans -1 to 1 in x and y, through
// the matrix of an instanced textured element of the label's name. The labels either face
// the screen or lie in a plane of the scene, a fixed number of pixels tall at their centre
// and turned so that they read correctly from the eye. An icon whose point leaves the view
// is pinned to the view's border on the point's own side.
//
// Matrices are gml (column vectors): viewProjection takes world points to clip space,
// inverseViewProjection is its inverse, view takes world to eye; viewports are x, y, width,
// height. The helpers fail silently: nothing is added, or the documented fallback is
// written. GL thread only for the adders; the placement rules are reentrant.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "ui/source/gldraw/KivGLTextServices.h"
#include "ui/source/widgets/KivIWidgetImageSource.h"

class GLDrawableCollection;
class KivGLCachedPNGResource;
class KivPNGResourceManager;
struct KivOverlayProjectionState;

// The resource of that name at the device scale when it can be drawn: a texture that GL
// knows, at least one pixel wide and tall. Null otherwise, and for a null manager.
KivGLCachedPNGResource* GetCachedPNGResource(KivPNGResourceManager* manager, const char* name,
                                             float deviceScale);

// The element of that name draws the image at its pixel size: Scale(width, height, 1).
void AddText(GLDrawableCollection& collection, const char* name, KivPNGResourceManager* manager,
             float deviceScale);

// The image facing the screen at point, pixelHeight pixels tall and as wide as its aspect
// asks, with anchor (in the quad's -1..1 space) on the point; drawn without depth test.
void AddScreenAlignedTextLabel(GLDrawableCollection& collection, const char* name,
                               const gml::Vector4f& point, const gml::Vector4f& anchor,
                               const gml::Matrix4f& viewProjection,
                               const gml::Matrix4f& inverseViewProjection,
                               const gml::Matrix4f& local, const int32_t* viewport,
                               float pixelHeight, KivPNGResourceManager* manager,
                               float deviceScale);

// The image lying in the plane of corners[0..2]: corners[0] and corners[1] are the ends of
// the baseline, corners[2] lies on the side where the text rises. It is pixelHeight ×
// deviceScale pixels tall on screen at the baseline's middle, and mirrored or turned half
// round so that it reads from the eye. baselineEnds, when given, receives the ends of the
// drawn baseline edge; depthTested draws with depth test and depth writes.
void AddAlignedPlaneText(GLDrawableCollection& collection, const char* name,
                         const gml::Vector4f corners[3], const gml::Matrix4f& view,
                         const gml::Matrix4f& viewProjection,
                         const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& model,
                         const int32_t* viewport, float pixelHeight, KivPNGResourceManager* manager,
                         float deviceScale, gml::Vector4f* baselineEnds, bool depthTested);

// The world position of the icon that stands for worldPoint: the point itself while it lies
// inside the view shrunk by half the margins (pixels) on each side, otherwise the point of
// the shrunk view's border in the point's direction across the view axis. Always writes out.
void CalculateRadarIconWorldPosition(gml::Vector4f& out, const gml::Vector4f& worldPoint,
                                     float marginX, float marginY,
                                     const KivOverlayProjectionState& state);

// point = from + (1 − percent / 100) · (point − from), w = 1.
void ShiftWorldSpaceAlongProjection(const gml::Vector4f& from, gml::Vector4f& point, float percent);

// The overlay's cache of label images as the text renderer sees it.
class KivOverlayLabelImages final : public KivTextImageCache {
  public:
    explicit KivOverlayLabelImages(KivPNGResourceManager* manager) : mManager(manager) {}
    void ReleaseResourceIfItIsCached(const char* name, float deviceScale) override;
    KivPNGResourceManager* Manager() const { return mManager; }

  private:
    KivPNGResourceManager* mManager;  // borrowed
};

// The overlay's images as the widgets see them.
class KivOverlayWidgetImages final : public KivIWidgetImageSource {
  public:
    explicit KivOverlayWidgetImages(KivPNGResourceManager* manager) : mManager(manager) {}
    bool GetWidgetImage(const char* name, float deviceScale, KivWidgetImage& out) override;

  private:
    KivPNGResourceManager* mManager;  // borrowed
};

// The placement the text renderer calls (KivSetAlignedPlaneTextLayout): AddAlignedPlaneText
// over the images of a KivOverlayLabelImages; any other cache adds nothing.
void KivOverlayAlignedPlaneTextLayout(GLDrawableCollection& collection, const char* name,
                                      const gml::Vector4f corners[3], const gml::Matrix4f& view,
                                      const gml::Matrix4f& viewProjection,
                                      const gml::Matrix4f& inverseViewProjection,
                                      const gml::Matrix4f& model, const int32_t viewport[4],
                                      float pixelHeight, KivTextImageCache* images,
                                      float deviceScale, gml::Vector4f* baselineEnds,
                                      bool depthTested);
