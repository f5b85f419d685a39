/*
 * Places label images and radar icons for the overlay. The text functions fetch a checked image
 * from the PNG manager, work out a matrix for its quad and write both into the collection's
 * element of the same name; without a usable image they leave the collection alone. The radar
 * function instead moves a point outside the view to the view's border. Matrices that come out
 * infinite or NaN are replaced by the identity before they reach an element.
 */
#include "engine/gl/engine/KivOverlayTextPlacement.h"

#include <GL/glew.h>

#include <cmath>

#include "base/math/KivFrustum.h"
#include "engine/gl/cache/KivGLCachedPNGResource.h"
#include "engine/gl/cache/KivPNGResourceManager.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"

namespace {

// Below this scale AddAlignedPlaneText draws nothing.
constexpr float kSmallestDeviceScale = 0.1f;
// Guards the two divisions by w in AddAlignedPlaneText.
constexpr float kSmallestProjectedW = 1e-12f;
// Both radar thresholds are compared with squared lengths: 1e-20 stands for a length of 1e-10, and
// 1e-10 for a length of 1e-5.
constexpr float kRadarDirectionThreshold = 1e-20f;
constexpr float kRadarScreenDirectionThreshold = 1e-10f;

bool AllFinite(const gml::Matrix4f& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.data()[i])) return false;
    return true;
}

// The unit vector of v over all four lanes, or fallback when its squared length is below
// threshold.
gml::Vector4f NormalizedOr(const gml::Vector4f& v, float threshold, const gml::Vector4f& fallback) {
    const float squared = gml::LengthSquared(v);
    // Written as a negated comparison so that a NaN length also takes the fallback.
    if (!(squared >= threshold)) return fallback;
    return v / std::sqrt(squared);
}

// Clears w, so that lengths and cross products taken afterwards see a direction and not a point.
gml::Vector4f XYZ(const gml::Vector4f& v) {
    return gml::Vector4f(v[0], v[1], v[2], 0.0f);
}

gml::Matrix4f Scale(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

// The image's own colours: the default program multiplies the texel by the constant colour.
void ShowImageAsItIs(GLInstancedTexturedElement& element) {
    element.mUseConstantColor = true;
    element.mColor = gml::Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace

// Returns a resource only when its texture is a live GL name and at least 1 x 1, so callers may
// divide by its height. The check with glIsTexture needs the GL context current.
KivGLCachedPNGResource* GetCachedPNGResource(KivPNGResourceManager* manager, const char* name,
                                             float deviceScale) {
    if (manager == nullptr) return nullptr;
    KivGLCachedPNGResource* resource = manager->GetPNGTexture(name, deviceScale);
    if (resource == nullptr || resource->Texture() == nullptr) return nullptr;
    const KivGLBufferToTextureAdapter* texture = resource->Texture();
    if (glIsTexture(texture->GLTextureID()) != GL_TRUE) return nullptr;
    if (texture->Width() < 1 || texture->Height() < 1) return nullptr;
    return resource;
}

void AddText(GLDrawableCollection& collection, const char* name, KivPNGResourceManager* manager,
             float deviceScale) {
    KivGLCachedPNGResource* resource = GetCachedPNGResource(manager, name, deviceScale);
    if (resource == nullptr) return;
    GLInstancedTexturedElement* element =
        collection.GetOrCreateInstancedTexturedGeometryElement(name);
    element->mTexturedCache = resource->Quad();
    // The matrix carries the image's size in pixels: an image of 200 x 40 gives the diagonal 200,
    // 40, 1, 1.
    const gml::Matrix4f size = Scale(static_cast<float>(resource->Texture()->Width()),
                                     static_cast<float>(resource->Texture()->Height()), 1.0f);
    element->mMatrix = AllFinite(size) ? size : gml::Matrix4f::Identity();
    ShowImageAsItIs(*element);
}

// The label faces the screen at a fixed pixel height, and its width follows from the image's
// aspect: 200 x 40 at a pixelHeight of 20 is drawn 100 x 20. If no billboard can be computed for
// the point, the element is still written, with the identity matrix.
void AddScreenAlignedTextLabel(GLDrawableCollection& collection, const char* name,
                               const gml::Vector4f& point, const gml::Vector4f& anchor,
                               const gml::Matrix4f& viewProjection,
                               const gml::Matrix4f& inverseViewProjection,
                               const gml::Matrix4f& local, const int32_t* viewport,
                               float pixelHeight, KivPNGResourceManager* manager,
                               float deviceScale) {
    KivGLCachedPNGResource* resource = GetCachedPNGResource(manager, name, deviceScale);
    if (resource == nullptr) return;
    const float aspect = static_cast<float>(resource->Texture()->Width()) /
                         static_cast<float>(resource->Texture()->Height());
    gml::Matrix4f billboard;
    gml::Matrix4f placed = gml::Matrix4f::Identity();
    if (CalculateWorldTransformationMatrixForUnitNonSquareBillboardAtPoint(
            billboard, point, viewProjection, inverseViewProjection, viewport, pixelHeight * aspect,
            pixelHeight, &anchor)) {
        // The billboard applies first and local second, so local moves the finished label.
        placed = local * billboard;
        if (!AllFinite(placed)) placed = gml::Matrix4f::Identity();
    }
    GLInstancedTexturedElement* element =
        collection.GetOrCreateInstancedTexturedGeometryElement(name);
    element->mTexturedCache = resource->Quad();
    element->mMatrix = placed;
    // Without the depth test the label is not hidden by geometry in front of its point.
    element->mDepthTest = false;
    ShowImageAsItIs(*element);
}

// Lays text into the plane of three corners: corners[0] to corners[1] is the baseline, with the
// text centred on it, and corners[2] tells on which side the text stands. The size is measured in
// pixels at the middle of the baseline, so perspective can make the ends look larger or smaller.
// On an early return neither the collection nor baselineEnds is written.
void AddAlignedPlaneText(GLDrawableCollection& collection, const char* name,
                         const gml::Vector4f corners[3], const gml::Matrix4f& view,
                         const gml::Matrix4f& viewProjection,
                         const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& model,
                         const int32_t* viewport, float pixelHeight, KivPNGResourceManager* manager,
                         float deviceScale, gml::Vector4f* baselineEnds, bool depthTested) {
    // The negated comparison rejects a NaN scale along with one that is too small.
    if (manager == nullptr || corners == nullptr || !(deviceScale >= kSmallestDeviceScale)) return;
    KivGLCachedPNGResource* resource = GetCachedPNGResource(manager, name, deviceScale);
    if (resource == nullptr) return;

    gml::Vector4f middle = (corners[0] + corners[1]) * 0.5f;
    middle[3] = 1.0f;

    // The world length of half a pixel at the baseline's middle, from a one-pixel billboard.
    gml::Matrix4f pixel;
    if (!CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
            pixel, middle, viewProjection, inverseViewProjection, viewport, 1.0f))
        return;
    const gml::Vector4f q0 = pixel * gml::Point(0.0f, 0.0f, 0.0f);
    const gml::Vector4f q1 = pixel * gml::Point(1.0f, 0.0f, 0.0f);
    if (!(std::fabs(q0[3]) >= kSmallestProjectedW) || !(std::fabs(q1[3]) >= kSmallestProjectedW))
        return;
    // After the division both points have w = 1, so w cancels in the difference and the length is
    // that of x, y and z.
    const float halfPixel = std::sqrt(gml::LengthSquared(q1 / q1[3] - q0 / q0[3]));

    // Twice half a pixel is one pixel's world size. With halfPixel 0.05, pixelHeight 12 and
    // deviceScale 2 the height is 2.4; an aspect of 5 then gives a halfWidth of 6.
    const float height = 2.0f * halfPixel * pixelHeight * deviceScale;
    const float halfHeight = height * 0.5f;
    const float aspect = static_cast<float>(resource->Texture()->Width()) /
                         static_cast<float>(resource->Texture()->Height());
    const float halfWidth = aspect * height * 0.5f;

    const gml::Vector4f u = gml::NormalizedOrTiny(XYZ(corners[1] - corners[0]));
    // This need not be at right angles to the baseline. Only its side counts, because v is
    // computed again from u and n.
    const gml::Vector4f rise = XYZ(corners[2] - middle);
    // With u = (1, 0, 0) and rise = (0, 1, 0), n is (0, 0, 1) and v is (0, -1, 0), so -v points to
    // the side of corners[2].
    const gml::Vector4f n = gml::NormalizedOrTiny(gml::Cross(u, rise));
    // In the plane, across the baseline, away from corners[2]; the text rises along -v.
    const gml::Vector4f v = gml::NormalizedOrTiny(gml::Cross(u, n));

    // The label images arrive top row first and the quad shows them upright (y = +1 at the
    // image's top), so the quad's y = -1 edge lies on the baseline and its y = +1 edge a
    // text height toward corners[2]; x runs along the baseline. u x (-v) = n: seen from
    // the side n points to, the image is not mirrored.
    gml::Vector4f origin = middle - v * halfHeight;
    origin[3] = 1.0f;
    const gml::Matrix4f placement =
        gml::Matrix4f::FromColumns(u * halfWidth, -v * halfHeight, n * halfHeight, origin);

    // Seen from behind, mirror x; with the text's rise pointing down on screen (v up),
    // turn it half round, so that it always reads left to right and upright.
    const bool mirrored = (view * n)[2] < 0.0f;
    // Tested separately from the mirroring, since a label can need either correction, both or
    // neither.
    const bool turned = (view * v)[1] > 0.0f;
    // If both corrections apply, the two x flips cancel and only y stays reversed.
    const gml::Matrix4f mirror = mirrored ? Scale(-1.0f, 1.0f, 1.0f) : gml::Matrix4f::Identity();
    const gml::Matrix4f halfTurn = turned ? Scale(-1.0f, -1.0f, 1.0f) : gml::Matrix4f::Identity();

    // The rightmost factor applies first, so the flips act on the quad about its own centre. The
    // label keeps the same rectangle in the plane and only the image inside it changes direction.
    gml::Matrix4f placed = model * placement * mirror * halfTurn;
    if (!AllFinite(placed)) placed = gml::Matrix4f::Identity();

    GLInstancedTexturedElement* element =
        collection.GetOrCreateInstancedTexturedGeometryElement(name);
    element->mTexturedCache = resource->Quad();
    element->mMatrix = placed;
    element->mDepthTest = depthTested;
    ShowImageAsItIs(*element);

    if (baselineEnds != nullptr) {
        // A half turn swaps the quad's y edges, so the edge on the baseline is then y = +1. Going
        // through the final matrix puts the image's left end in baselineEnds[0] and its right end
        // in baselineEnds[1], whichever corner came first.
        const float edge = turned ? 1.0f : -1.0f;
        baselineEnds[0] = placed * gml::Point(-1.0f, edge, 0.0f);
        baselineEnds[1] = placed * gml::Point(1.0f, edge, 0.0f);
    }
}

// Leaves a point inside the view, less its margins, where it is. For any other point it finds a
// direction parallel to the screen that leads toward it, and follows that from the centre of the
// narrowed frustum to the border. If the frustum cannot be made, the point is returned unchanged.
void CalculateRadarIconWorldPosition(gml::Vector4f& out, const gml::Vector4f& worldPoint,
                                     float marginX, float marginY,
                                     const KivOverlayProjectionState& state) {
    out = worldPoint;
    // Half the margin goes to each side. A marginX of 100 in a viewport 1000 wide gives 0.05, so
    // the window runs from 0.05 to 0.95, which is -0.9 to 0.9 in the normalized coordinates tested
    // below.
    const float fx = 0.5f * marginX / static_cast<float>(state.fViewport[kKivViewportWidth]);
    const float fy = 0.5f * marginY / static_cast<float>(state.fViewport[kKivViewportHeight]);

    KivSSEFrustum frustum;
    const gml::Vector4f window(fx, fy, 1.0f - fx, 1.0f - fy);
    if (!frustum.MakeFrustum(state.fProjectionViewMatrix, &window)) return;

    const gml::Vector4f clip = state.fProjectionViewMatrix * worldPoint;
    const gml::Vector4f ndc = clip / clip[3];
    // The comparisons are strict, and a clip w of zero yields infinities or NaN that fail them, so
    // such a point counts as outside.
    const bool inside = ndc[0] > 2.0f * fx - 1.0f && ndc[0] < 1.0f - 2.0f * fx &&
                        ndc[1] > 2.0f * fy - 1.0f && ndc[1] < 1.0f - 2.0f * fy && ndc[2] > -1.0f &&
                        ndc[2] < 1.0f;
    if (inside) return;

    const gml::Vector4f alongView = gml::Direction(0.0f, 0.0f, 1.0f);
    const gml::Vector4f eye = state.fInverseViewMatrix * gml::Point(0.0f, 0.0f, 0.0f);
    const gml::Vector4f axis = state.fInverseViewMatrix * alongView;
    const gml::Vector4f d = NormalizedOr(worldPoint - eye, kRadarDirectionThreshold, alongView);
    // Removes the part along the view axis. With axis (0, 0, 1) and d = (0.6, 0, 0.8), (0.6, 0, 0)
    // remains and normalizes to (1, 0, 0).
    gml::Vector4f direction =
        NormalizedOr(d - axis * gml::Dot4(axis, d), kRadarDirectionThreshold, alongView);

    // The side whose border point is seen closer to the point's own direction wins; on a
    // tie the reversed direction.
    const gml::Vector4f centre = frustum.CalculateFrustumCenterPoint();
    // Both hits start at the centre, so they hold a defined point even if an intersection writes
    // nothing.
    gml::Vector4f hitA = centre;
    gml::Vector4f hitB = centre;
    frustum.IntersectRayWithFrustum(hitA, centre, direction);
    frustum.IntersectRayWithFrustum(hitB, centre, -direction);
    const float seenA = gml::Dot4(NormalizedOr(hitA - eye, kRadarDirectionThreshold, alongView), d);
    const float seenB = gml::Dot4(NormalizedOr(hitB - eye, kRadarDirectionThreshold, alongView), d);
    if (seenA <= seenB) direction = -direction;

    // In view space, dropping z keeps the movement parallel to the screen.
    gml::Vector4f onScreen = state.fViewMatrix * direction;
    onScreen[2] = 0.0f;
    if (onScreen[0] * onScreen[0] + onScreen[1] * onScreen[1] + onScreen[3] * onScreen[3] <
        kRadarDirectionThreshold) {
        // A point straight ahead or behind gives no sideways direction, so the icon goes up.
        onScreen[0] = 0.0f;
        onScreen[1] = 1.0f;
    }
    onScreen =
        NormalizedOr(onScreen, kRadarScreenDirectionThreshold, gml::Direction(0.0f, 1.0f, 0.0f));
    const gml::Vector4f worldDirection = state.fInverseViewMatrix * onScreen;

    gml::Vector4f border;
    // A negative result is taken as no hit, and the icon then goes to the world origin instead of
    // worldPoint.
    if (frustum.IntersectRayWithFrustum(border, centre, worldDirection) < 0)
        border = gml::Point(0.0f, 0.0f, 0.0f);
    out = border;
}

// Moves point toward from by a percentage of their distance: from x = 0, a point at x = 10 and 25
// percent ends at 7.5. Zero leaves it in place, 100 puts it on from, and more than 100 carries it
// past.
void ShiftWorldSpaceAlongProjection(const gml::Vector4f& from, gml::Vector4f& point,
                                    float percent) {
    point = from + (point - from) * (1.0f - percent / 100.0f);
    point[3] = 1.0f;
}

// Writes out only on success, so after false the caller's record is as it was. The size it reports
// is at least 1 x 1, because GetCachedPNGResource has checked it.
bool KivOverlayWidgetImages::GetWidgetImage(const char* name, float deviceScale,
                                            KivWidgetImage& out) {
    KivGLCachedPNGResource* resource = GetCachedPNGResource(mManager, name, deviceScale);
    if (resource == nullptr) return false;
    out.texture = resource->Texture()->GLTextureID();
    out.width = resource->Texture()->Width();
    out.height = resource->Texture()->Height();
    out.quad = resource->Quad();
    return true;
}

void KivOverlayLabelImages::ReleaseResourceIfItIsCached(const char* name, float deviceScale) {
    if (mManager != nullptr) mManager->ReleaseResourceIfItIsCached(name, deviceScale);
}

void KivOverlayAlignedPlaneTextLayout(GLDrawableCollection& collection, const char* name,
                                      const gml::Vector4f corners[3], const gml::Matrix4f& view,
                                      const gml::Matrix4f& viewProjection,
                                      const gml::Matrix4f& inverseViewProjection,
                                      const gml::Matrix4f& model, const int32_t viewport[4],
                                      float pixelHeight, KivTextImageCache* images,
                                      float deviceScale, gml::Vector4f* baselineEnds,
                                      bool depthTested) {
    // The aligned text needs the PNG manager, which is reached through KivOverlayLabelImages. The
    // cast gives null for a null pointer or another kind of cache, and then nothing is drawn and
    // baselineEnds stays unwritten.
    auto* overlayImages = dynamic_cast<KivOverlayLabelImages*>(images);
    if (overlayImages == nullptr) return;
    AddAlignedPlaneText(collection, name, corners, view, viewProjection, inverseViewProjection,
                        model, viewport, pixelHeight, overlayImages->Manager(), deviceScale,
                        baselineEnds, depthTested);
}
