#pragma once
// The cross-section plane: its model-space and eye-space equations (points with
// A x + B y + C z + D >= 0 lie on the visible side), the avatar square where the plane
// lies, and whether it was flipped. The GL renderer owns one; the ray tracer bridge reads it.
//
// The host describes a cross section by an axis, a flip switch, two tilt angles (degrees)
// and an offset (KivCrossSection); the free functions below turn that record into a plane
// over a bounding box. Matrices of this file are gml matrices (column vectors) unless a
// comment says legacy. Only the gl* operations call OpenGL, on the host thread with the
// engine's context current; they draw with the default program under the current emulated
// matrices and leave fill rasterisation, culling off and the blend mode they chose.

#include <cstdint>
#include <memory>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/datasources/TulClipPlaneSegments.h"

class TulITransformedMeshDataSourceList;
struct KivCrossSection;
struct KivRenderSettings;
struct KivVolumeSlice;
struct RenderState;

// The avatar triangle count of a plane whose avatar is the four-corner square.
inline constexpr int32_t kKivClipPlaneAvatarIsSquare = -1;

class KivClipPlane {
  public:
    KivClipPlane() = default;
    KivClipPlane(const KivClipPlane&) = delete;
    KivClipPlane& operator=(const KivClipPlane&) = delete;

    // Computes and stores the model-space equation of the record over planeBox, and the
    // avatar square: sized by sceneBox's half diagonal, turned like the plane and centred
    // where the line through sceneBox's centre along the offset direction meets the plane.
    // Returns whether that centre was found (false for a line parallel to the plane, the
    // centre then being the origin). Does nothing and returns false when an argument is null.
    bool CalculateClippingPlaneEquation(const KivCrossSection* record,
                                        const KivBoundingBox* planeBox,
                                        const KivBoundingBox* sceneBox);
    // Negates all four coefficients of both equations and toggles the flipped mark.
    void Flip();
    // The model-space equation carried into the space that m maps to (equation x m^-1);
    // with the identity, the stored equation.
    void GetWorldSpaceClipPlaneEquation(gml::Vector<4, float>& out,
                                        const gml::Matrix<4, float>& m) const;
    // The eye-space equation of the model-space plane under the modelview matrix (legacy form;
    // the current emulated modelview matrix when null), so that a model point p and its eye
    // point keep the same value of the equation. All zeros while the plane is not enabled.
    // Reads no GL state.
    void glUpdateEyeSpaceEquation(const float (*modelview)[4][4]);
    // The plane keeps the half towards the viewer: eye-space C above 0.
    bool ClipsBehind() const { return fEyeSpaceEquation[2] > 0.0f; }
    void GetSSEEyeSpaceClipPlaneEquation(gml::Vector<4, float>& out) const;
    void SetSSEEyeSpaceClipPlaneEquation(const gml::Vector<4, float>& equation);

    // The translucent avatar in colour rgb (three floats) and alpha, filled, unculled and
    // alpha blended: storing transparency when storeTransparency is set, else adding
    // opacities.
    void glDrawClipPlaneAvatar(const float* rgb, float alpha, bool storeTransparency);
    // The avatar's triangles with the current program: the square's two, or the stored ones.
    void glEmitClipPlaneAvatarQuad() const;
    // Where the plane cuts the meshes of list, as lines of colour rgb (three floats) and
    // width lineWidth (1 outside (0, 32]). Nothing while flipped. The outline is computed
    // again from the model-space equation when it is out of date; without a list it stays
    // out of date, and a list that cannot be cut (a bad vertex index, no memory) leaves it
    // out of date and draws nothing.
    void glDrawClipPlaneIntersection(const TulITransformedMeshDataSourceList* list,
                                     const float* rgb, float lineWidth);
    // The avatar clipped to volumeBox, with 3D texture coordinates of volumeBox mapped onto
    // textureBox, drawn as triangles with the current program. Nothing without both boxes.
    void glDrawVolumeClipPlaneAvatar(const KivBoundingBox* volumeBox,
                                     const KivBoundingBox* textureBox) const;
    // The avatar's four corners as the slice's polygon.
    void ConvertClipPlaneAvatarToVolumeSlice(KivVolumeSlice& slice) const;

    bool fEnabled = false;
    float fEquation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float fEyeSpaceEquation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool fOutlineOutOfDate = false;
    // 0: nothing drawn; kKivClipPlaneAvatarIsSquare: the four-corner square below; n > 0:
    // n triangles stored as consecutive corner triples (at most kAvatarCornerRoom / 3).
    int32_t fAvatarTriangleCount = 0;
    // The square: top-left, top-right, bottom-right, bottom-left, in model space; the room
    // after them holds the corners of a second stored triangle.
    static constexpr int kAvatarCornerRoom = 6;
    float fAvatarCorners[kAvatarCornerRoom][3] = {};
    bool fFlipped = false;
    // Where the plane cuts the meshes: segment end points in pairs; null until computed.
    std::unique_ptr<TulClipPlaneSegments> fIntersectionOutline;
};

// The unit direction in which the record's offset moves the plane (zero for a degenerate
// one): built from 10·sin of each tilt, the axis component completing a length of 10.
// Writes x, y and z and keeps out's w, which the caller sets to zero first.
void KivClipPlaneCalculateNormalizedOffsetVector(gml::Vector<4, float>& out,
                                                 const KivCrossSection* record);
// The plane of the record over box (required): equation out; optionally the four corners
// of the plane's square (w = 1), the placement of the square (rotation, then offset and box
// centre) and the rotation alone. A degenerate square leaves the equation as it was.
void KivClipPlaneCalculateClippingPlaneEquation(
    gml::Vector<4, float>& equation, gml::Vector<4, float>* corners, const KivCrossSection* record,
    const KivBoundingBox* box, gml::Matrix<4, float>* placement, gml::Matrix<4, float>* rotation);
// True for a record that must not be used: a non-finite offset, tilt or opacity, or an
// axis outside 0 to 2.
bool KivBadCrossectionData(const KivCrossSection& record);
// Which render settings draw which side of a cross section: the half farther from the viewer
// first, the second side always with the flipped plane. drawnLast and drawnFirst point at
// settings inside state (drawnFirst null with the cross section off); flipForFirst tells
// whether the first settings are drawn with the plane flipped (else the last ones are).
void DetermineDoubleSidedCrossectionRenderOrder(RenderState* state, const KivClipPlane* plane,
                                                KivRenderSettings** drawnLast,
                                                KivRenderSettings** drawnFirst, bool& flipForFirst);
