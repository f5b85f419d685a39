#pragma once
// KivGLTextRenderer draws short labels, such as the dimensions the overlay writes on the
// ground plane, lying in a plane of the scene. Each label is one host image fetched by its
// name (such as "@@@/3D/OnCanvasUI/Width/Width0Units..."), placed as a textured quad in a
// drawable collection, so that a label added once is drawn every frame until GPU resources
// are released. Label images are sampled with mipmaps while labels are added and drawn.
//
// The overlay renderer creates it, then points it at its projection and its image cache
// (both borrowed) and sets the unit display. GL thread only.

#include "base/math/GmlVector.h"
#include "base/math/KivUnits.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/gldraw/KivGLSupplementalRenderer.h"
#include "ui/source/gldraw/KivGLTextServices.h"

class KivGLTextRenderer : public KivGLSupplementalRenderer {
  public:
    KivGLTextRenderer(KivGLEngine* engine, KivGLRenderer* renderer)
        : KivGLSupplementalRenderer(engine, renderer) {}

    void SetProjectionState(const KivTextProjectionSource* projection) {
        mProjectionState = projection;
    }
    void SetPNGResourceManager(KivTextImageCache* images) { mPNGResourceManager = images; }
    KivUnitManagementTransformations& UnitTransformations() { return mUnitTransformations; }
    const GLDrawableCollection& TextCollection() const { return mTextCollection; }
    GLDrawableCollection& TextCollection() { return mTextCollection; }

    // Lays the label image of text in the plane of a, b (the baseline ends) and c, size
    // pixels tall; baselineEnds (two points, may be null) receives the drawn baseline's
    // ends; depthTested draws it with depth test and writes. Nothing until the projection,
    // the image cache and the placement are all there.
    void AddLocalizedString(const char* text, const gml::Vector4f& a, const gml::Vector4f& b,
                            const gml::Vector4f& c, int size, gml::Vector4f* baselineEnds,
                            bool depthTested);
    // Drops the cached image of text at the projection's device scale; nothing until the
    // projection and the image cache are there.
    void ReleaseCachedStringTexture(const char* text);
    void DoRender() override;
    // Empties the collection; the images belong to the image cache.
    void ReleaseGPUResources() override;

  private:
    GLDrawableCollection mTextCollection;
    const KivTextProjectionSource* mProjectionState = nullptr;
    KivTextImageCache* mPNGResourceManager = nullptr;
    KivUnitManagementTransformations mUnitTransformations;
};
