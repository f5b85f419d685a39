/*
 * Turns an axis-widget block into GL drawing along two paths. The direct path refreshes the
 * widget's scene adapter, caches its geometry, walks the cached meshes to draw the handles and
 * then adds rings for highlighted rotation handles. The overlay path lends the same renderer a
 * block, a hidden-handle mask and a colour scheme, runs it inside an offscreen target, and then
 * draws the result as a textured quad. The walk must come before the rings, because it measures
 * the ring radius they are scaled by. The material switcher outlives a render, so its face-ID and
 * highlight flags are set again before they are used.
 */
#include "engine/gl/engine/KivGLAxisWidgetRenderer.h"

#include <GL/glew.h>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivProjections.h"
#include "base/math/KivValueTypes.h"
#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/renderer/TulTriMeshRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLProjection.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLStateSaving.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/KivAxisWidgetBlock.h"
#include "state/source/KivPelagoOffscreenBuffer.h"
#include "state/source/RenderState.h"
#include "ui/source/gldraw/KivGLLineCache.h"
#include "ui/source/gldraw/KivGLTriangleCache.h"
#include "ui/source/widgets/AxisWidgetColorScheme.h"
#include "ui/source/widgets/KivOnCanvasWidgetHelpers.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"

namespace {

// Handed to the scene adapter as the first face ID for the widget's geometry.
constexpr int kWidgetFirstFaceID = 20000;
// Serves both as the face style that marks a face-ID pass and as the render mode given to the mesh
// renderer in that pass.
constexpr uint64_t kFaceIDStyle = 64;
constexpr uint64_t kSmoothStyle = 4;
// Length of the plain axes and also of the probes projected for the pick vectors, in the widget's
// own units.
constexpr float kAxisLength = 256.0f;
const gml::Vector4f kHighlightColour(1, 1, 0, 1);
const gml::Vector4f kBlack(0, 0, 0, 1);

// Handle scales: a highlighted handle, the extra translation handles, every handle in the
// face-ID pass (the uniform-scale handle more), and the emphasised groups.
constexpr float kHighlightScale = 1.2f;
constexpr float kHighlightScaleExtraTranslation = 1.08f;
constexpr float kFaceIDScale = 1.3f;
constexpr float kFaceIDUniformScale = 2.0f;
constexpr float kUniformScale = 1.3f;
constexpr float kRotationEmphasis = 1.32f;
constexpr float kScaleEmphasis = 1.57f;
// A ring seen more nearly edge-on than this gets a drag direction.
constexpr float kEdgeOnLimit = 0.4f;
constexpr float kSectorAlpha = 0.55f;
// Counts points on the rim, so a sector is a fan of one triangle fewer, 149.
constexpr int kSectorRimPoints = 150;

// The fourth diagonal element stays 1, so points keep their w and the factor is not cancelled by a
// perspective divide.
gml::Matrix4f Scale(float s) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}
gml::Matrix4f Translation(const gml::Vector4f& t) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[3] = gml::Point(t.x(), t.y(), t.z());
    return m;
}
gml::Matrix4f Rotation(float degrees, float x, float y, float z) {
    gml::Matrix4f m;
    KivMakeSSEMatrixRotationAroundAxis(m, degrees, gml::Direction(x, y, z));
    return m;
}

// Both ends of the range belong to it. Handles in this range are not drawn by the walk.
bool IsExtraTranslation(uint32_t h) {
    return h >= kKivAxisWidgetFirstExtraTranslate && h <= kKivAxisWidgetLastExtraTranslate;
}
// The range begins with the hidden part itself. Its members are kept from highlighting even if
// their number is the active handle.
bool IsUnhighlightedPart(uint32_t h) {
    return h >= kKivAxisWidgetHiddenPart && h <= kKivAxisWidgetLastUnhighlightedPart;
}

// Window coordinates under the current matrices, the offscreen flip and viewport
// normalisation are applied by the caller.
struct Projector {
    // Must be filled from the current GL state before the call operator is used; doubles keep
    // precision when nearby projected points are subtracted.
    double modelview[16];
    double projection[16];
    int viewport[4];
    // The result carries w 0, so the difference of two projected points can be used directly as a
    // direction.
    gml::Vector4d operator()(double x, double y, double z) const {
        double wx = 0, wy = 0, wz = 0;
        KivGLUProject(x, y, z, modelview, projection, viewport, &wx, &wy, &wz);
        return gml::Vector4d(wx, wy, wz, 0.0);
    }
};

// A zero vector comes back unchanged instead of being divided by zero, which is what an axis
// pointing straight at the viewer could otherwise cause in its x and y. The fourth component does
// not count towards the length.
gml::Vector4d UnitLength(const gml::Vector4d& v) {
    const double length = std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
    return length > 0.0 ? v / length : v;
}
gml::Vector4d Cross3(const gml::Vector4d& a, const gml::Vector4d& b) {
    return gml::Vector4d(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                         a.x() * b.y() - a.y() * b.x(), 0.0);
}
void Store(float (&to)[3], const gml::Vector4d& v) {
    for (int k = 0; k < 3; ++k)
        to[k] = static_cast<float>(v[k]);
}

}  // namespace

KivGLUIAxisWidgetMaterialSwitcher::KivGLUIAxisWidgetMaterialSwitcher(
    const boost::weak_ptr<KivCgSurfaceShader>& shader,
    const boost::weak_ptr<KivCgSurfaceShader>& faceIDShader,
    const std::vector<KivMaterial*>* materials, const std::string& cacherKey)
    : mShader(shader), mFaceIDShader(faceIDShader), mMaterials(materials), mCacherKey(cacherKey) {}

// In the face-ID pass IsMaterialSwitchNeeded is false, so the program is set up once here and not
// per material. The plane passed is all zeros. Outside that pass nothing happens here, and
// SwitchMaterial does the activation.
void KivGLUIAxisWidgetMaterialSwitcher::InitializeShadingState() {
    if (!mFaceIDMode) return;
    if (boost::shared_ptr<KivCgSurfaceShader> shader = mFaceIDShader.lock()) {
        shader->Activate();
        shader->PassCurrentOpenGLMatrices();
        const float noPlane[4] = {0, 0, 0, 0};
        shader->PassClippingPlane(noPlane, nullptr);
    }
}

bool KivGLUIAxisWidgetMaterialSwitcher::SwitchMaterial(int material) {
    // The negative test comes before the cast to an unsigned index, which would otherwise turn -1
    // into a huge number. A null table, an index past its end and a null entry all return false
    // and leave the active program as it was.
    if (mMaterials == nullptr || material < 0 ||
        static_cast<std::size_t>(material) >= mMaterials->size() ||
        (*mMaterials)[static_cast<std::size_t>(material)] == nullptr)
        return false;
    const KivColor& diffuse = (*mMaterials)[static_cast<std::size_t>(material)]->diffuse;
    // The highlight colour replaces the diffuse colour completely. The material's own opacity is
    // not consulted: alpha is 1 in both cases.
    ActivateAxisWidgetShader(mHighlighted
                                 ? kHighlightColour
                                 : gml::Vector4f(diffuse.red, diffuse.green, diffuse.blue, 1.0f));
    return true;
}

void KivGLUIAxisWidgetMaterialSwitcher::ActivateAxisWidgetShader(const gml::Vector4f& colour) {
    // The programs are held weakly, so the lock keeps this one alive for the length of the call.
    boost::shared_ptr<KivCgSurfaceShader> shader = mShader.lock();
    if (!shader) return;
    shader->Activate();
    shader->PassCurrentOpenGLMatrices();
    shader->PassParameter4fv(shader->GetParameter("partColor"), colour.data());
}

KivGLAxisWidgetRenderer::KivGLAxisWidgetRenderer(KivGLEngine* engine, KivGLRenderer* renderer)
    : KivGLSupplementalRenderer(engine, renderer) {}

KivGLAxisWidgetRenderer::~KivGLAxisWidgetRenderer() = default;

// The vertex buffers are destroyed through the cacher, so that has to happen before the last use
// of the pointer is dropped. A second call finds no cacher and does nothing.
void KivGLAxisWidgetRenderer::ReleaseGPUResources() {
    if (!mGeometryCacher) return;
    mGeometryCacher->DestroyGeometryVertexBufferCaches();
    mGeometryCacher.reset();
}

bool KivGLAxisWidgetRenderer::NeedToHighlightAxisWidgetControl(KivAxisWidgetHandleType h) const {
    // The no-handle value is refused first; otherwise a block whose active handle is "none" would
    // match every mesh that is no handle.
    if (h == kKivAxisWidgetNoHandle || mBlock == nullptr) return false;
    if (mBlock->activeHandle == h) return true;
    return mExtraHighlights.count(h) != 0;
}

bool KivGLAxisWidgetRenderer::FaceIDPass() const {
    const RenderState* state = mRenderer != nullptr ? mRenderer->GetRenderStatePtr() : nullptr;
    return state != nullptr && state->settings.faceStyle == kFaceIDStyle;
}

// Draws x in red, y in green and z in blue from the origin under the current matrices. Blending is
// on because smoothed lines put their edge coverage into alpha; width, blending and smoothing are
// set back afterwards.
void KivGLAxisWidgetRenderer::DrawPlainAxes() {
    GLLineCache lines;
    const gml::Vector4f origin = gml::Point(0, 0, 0);
    const gml::Vector4f red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    lines.AddEdge(origin, red, gml::Point(kAxisLength, 0, 0), red, 0);
    lines.AddEdge(origin, green, gml::Point(0, kAxisLength, 0), green, 0);
    lines.AddEdge(origin, blue, gml::Point(0, 0, kAxisLength), blue, 0);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(2.0f);
    RCONTEXT()->AlphaBlend();
    lines.PushOntoGPU();
    lines.DrawLines(true);
    lines.ReleaseGPUResources();
    glLineWidth(1.0f);
    RCONTEXT()->DisableBlending();
    glDisable(GL_LINE_SMOOTH);
}

// Projects short probes through the current matrices and viewport, so it has to run while these
// still describe the whole widget, before the walk multiplies in per-mesh matrices. It fills the
// block's three screen axes and three ring drag directions.
void KivGLAxisWidgetRenderer::WritePickVectors() {
    Projector p;
    KivGetCurrentGLMatrix(p.modelview, kKivModelviewMatrixMode);
    KivGetCurrentGLMatrix(p.projection, kKivProjectionMatrixMode);
    glGetIntegerv(GL_VIEWPORT, p.viewport);
    const gml::Vector4d o = p(0, 0, 0);
    // Entries 0 to 2 run from the origin along x, y and z. Entries 3 to 5 are chords 80 units
    // long, centred 200 units out on the x, z and y axes, standing for ring tangents there.
    gml::Vector4d v[6] = {p(kAxisLength, 0, 0) - o,       p(0, kAxisLength, 0) - o,
                          p(0, 0, kAxisLength) - o,       p(200, 40, 0) - p(200, -40, 0),
                          p(40, 0, 200) - p(-40, 0, 200), p(0, 200, 40) - p(0, 200, -40)};
    // The overlay quad shows the offscreen image with its rows reversed, so window y has to change
    // sign for the vectors to match what is on the screen.
    if (mOffscreenMode)
        for (gml::Vector4d& each : v)
            each[1] = -each[1];
    for (int axis = 0; axis < 3; ++axis)
        Store(mBlock->screenAxes[axis], v[axis]);
    // Dividing by half the viewport turns pixel differences into normalised device units, and
    // depth is doubled because 0 to 1 in the window spans -1 to 1 there. In a viewport 800 wide,
    // 200 pixels become 0.5. Without this the cross products would mix pixels with depth.
    const double halfWidth = 0.5 * p.viewport[2], halfHeight = 0.5 * p.viewport[3];
    gml::Vector4d n[6];
    for (int i = 0; i < 6; ++i)
        n[i] = UnitLength(
            gml::Vector4d(v[i].x() / halfWidth, v[i].y() / halfHeight, 2.0 * v[i].z(), 0.0));
    // Rings: the z ring's tangent at the x axis, the y ring's at z, the x ring's at y.
    const gml::Vector4d cz = UnitLength(Cross3(n[3], n[0]));
    // A tangent crossed with the radius at the same point gives the normal of the ring's plane.
    // After normalising, the size of its z is near 1 for a ring seen face-on and near 0 for one
    // seen edge-on.
    const gml::Vector4d cy = UnitLength(Cross3(n[4], n[2]));
    const gml::Vector4d cx = UnitLength(Cross3(n[5], n[1]));
    // Ordered x, y, z, so that the loop index is also the slot in the block's
    // rotationDragDirections.
    const gml::Vector4d* rings[3] = {&cx, &cy, &cz};
    writelog("Disc projection validities: ");
    for (int r = 0; r < 3; ++r) {
        const gml::Vector4d& c = *rings[r];
        float(&slot)[3] = mBlock->rotationDragDirections[r];
        // Cleared first, so a ring that is not edge-on reports a zero direction and not one left
        // from an earlier render.
        slot[0] = slot[1] = slot[2] = 0.0f;
        writelog(" %f ", std::fabs(c.z()));
        // An edge-on ring looks like a line, and the drag runs along it: the normal's x and y
        // turned by a quarter, then scaled back to pixels. With a normal of (0.6, 0.8, 0) in an
        // 800 by 600 viewport the slot becomes (-320, 180, 0).
        if (std::fabs(c.z()) < kEdgeOnLimit) {
            slot[0] = static_cast<float>(-c.y() * halfWidth);
            slot[1] = static_cast<float>(c.x() * halfHeight);
            writelog(" [DX %f, DY %f]", -c.y(), c.x());
        }
    }
    writelog("\n");
}

void KivGLAxisWidgetRenderer::RenderAxisWidget() {
    KivAxisWidgetBlock* block = mBlock;
    if (block == nullptr || block->axisWidgetList == nullptr ||
        block->axisWidgetList->root == nullptr)
        return;
    // Both flag bits must be set for plain axes; one alone still draws the full widget. This
    // branch returns before the pick vectors, so the block's vectors keep their previous values.
    const uint64_t plain = KivAxisWidgetFlags::PlainAxesA | KivAxisWidgetFlags::PlainAxesB;
    if ((block->flags & plain) == plain) {
        DrawPlainAxes();
        return;
    }
    const bool faceID = FaceIDPass();
    if (faceID) WritePickVectors();

    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    // The caller's blending, depth, fill and polygon offset settings are replaced here, so that
    // the handles are drawn opaque and hide one another by depth.
    gl->DisableBlending();
    gl->EnableDepthTest();
    gl->SetTriangleRasterizationToFill();
    gl->SetDepthRange(0.0, 1.0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
    // Reset because the walk sets it only on meeting a rotation handle; otherwise a radius from an
    // earlier widget would remain.
    mRingRadius = 0.0f;

    const boost::shared_ptr<KivSceneDataSourceAdapterImplementation> adapter =
        boost::dynamic_pointer_cast<KivSceneDataSourceAdapterImplementation>(
            GetEngineScene(kKivAxisWidgetSceneName));
    if (!adapter) return;
    // The adapter has to take in this block's list and scene before the cacher reads the
    // geometries from it.
    adapter->UpdateWithKivDataStructures(block->axisWidgetList, block->axisWidgetScene,
                                         kWidgetFirstFaceID);
    mGeometryCacher = boost::make_shared<TulGeometryCacher>();
    mGeometryCacher->CacheSceneGeometry(adapter->SceneGeometries());

    KivGLShaderCacher* shaders = mRenderer != nullptr && mRenderer->Cacher() != nullptr
                                     ? mRenderer->Cacher()->ShaderCacher()
                                     : nullptr;
    if (shaders == nullptr) return;
    // The switcher is reused between renders until the shader cacher's name differs from the one
    // it was made with or either program has expired. Then it is rebuilt with programs fetched
    // from the current cacher.
    if (mMaterialSwitcher &&
        (mMaterialSwitcher->mCacherKey != shaders->Name() || mMaterialSwitcher->ShadersExpired()))
        mMaterialSwitcher.reset();
    if (!mMaterialSwitcher)
        mMaterialSwitcher = boost::make_shared<KivGLUIAxisWidgetMaterialSwitcher>(
            shaders->GetAxisWidgetShader(), shaders->GetAxisWidgetFaceIDShader(),
            &block->axisWidgetList->materials, shaders->Name());
    // Set on every render, since one switcher serves both the visible and the face-ID pass.
    mMaterialSwitcher->mFaceIDMode = faceID;

    WalkCachedNodeListAndRenderAxisWidget();
    DrawRings();
}

// Draws the cached meshes one by one, choosing for each a size, a highlight state and whether it
// is shown. It also leaves mRingRadius behind for DrawRings.
void KivGLAxisWidgetRenderer::WalkCachedNodeListAndRenderAxisWidget() {
    const uint32_t hidden = mBlock->hiddenHandles;
    const uint32_t translation = AxisWidgetTranslationControlsMask();
    const uint32_t rotation = AxisWidgetRotationControlsMask();
    // A group counts as hidden when every bit of its mask is set. Rotation is considered only if
    // translation is hidden too, so the rings are emphasised when translation alone is gone, and
    // the per-axis scale handles when both groups are.
    const bool translationHidden = (hidden & translation) == translation;
    const bool rotationHidden = translationHidden && (hidden & rotation) == rotation;
    const bool faceID = mMaterialSwitcher->mFaceIDMode;

    for (const boost::shared_ptr<TulCachedGeometryNode>& node :
         mGeometryCacher->GetEnumeratedCachedNodeList()) {
        if (!node) continue;
        const boost::shared_ptr<const TulITransformedMeshDataSource> mesh = node->fMesh.lock();
        if (!mesh) break;
        if (!mesh->mGeometry || mesh->mGeometry->IsGroundPlane()) continue;
        const std::string name = mesh->mGeometry->GetName();
        // The centre is in widget space, so its length is the handle's distance from the widget's
        // origin. For a rotation handle that is the radius of its ring.
        const gml::Vector4f c = mesh->GetTransformedBBOXCenter();
        const float distance = std::sqrt(gml::Dot3(c, c));
        bool clone = false;
        const KivAxisWidgetHandleType h = KivGetWidgetHandleByMeshName(name.c_str(), clone);
        const bool ring =
            h == kKivAxisWidgetXRotate || h == kKivAxisWidgetYRotate || h == kKivAxisWidgetZRotate;
        const bool perAxisScale =
            h == kKivAxisWidgetXScale || h == kKivAxisWidgetYScale || h == kKivAxisWidgetZScale;
        // The x handle supplies the radius in the normal case. With translation hidden, a ring
        // handle overwrites it with the emphasised value: a distance of 200 gives 264, matching
        // the place its mesh is pushed out to.
        if (h == kKivAxisWidgetXRotate) mRingRadius = distance;
        float preScale = 1.0f;
        bool emphasised = false;
        if (translationHidden && ring) {
            mRingRadius = kRotationEmphasis * distance;
            preScale = kRotationEmphasis;
            emphasised = true;
        } else if (rotationHidden && perAxisScale) {
            preScale = kScaleEmphasis;
            emphasised = true;
        }
        // The test that h is below 32 comes before the shift, which is undefined for larger counts
        // on a 32-bit value. The skip takes effect only at the draw, so a hidden rotation handle
        // still supplies the ring radius.
        const bool skip = clone || h == kKivAxisWidgetHiddenPart || IsExtraTranslation(h) ||
                          (h < 32 && (hidden & (1u << h)) != 0);
        const bool highlighted = h != kKivAxisWidgetNoHandle && !IsUnhighlightedPart(h) &&
                                 NeedToHighlightAxisWidgetControl(h);
        float scale = 1.0f;
        bool scaling = true;
        // The first matching case wins: highlight, then a handle scale above 1, then the face-ID
        // sizes, then the ordinary ones. A highlighted handle therefore does not grow with
        // mHandleScale.
        if (highlighted) {
            // The condition is the whole "or" expression, since the conditional operator binds
            // more loosely. Both number ranges get the smaller enlargement of 1.08, other handles
            // 1.2.
            scale = (h >= 11 && h <= 13) || (h >= 17 && h <= 19) ? kHighlightScaleExtraTranslation
                                                                 : kHighlightScale;
        } else if (mHandleScale > 1.0f) {
            scale = mHandleScale;
        } else if (faceID) {
            scale = h == kKivAxisWidgetUniformScale ? kFaceIDUniformScale : kFaceIDScale;
        } else {
            scale = h == kKivAxisWidgetUniformScale ? kUniformScale : 1.0f;
            // With neither a scale nor an emphasis the matrix product below would be the identity,
            // so it is left out.
            scaling = h == kKivAxisWidgetUniformScale || emphasised;
        }

        // Puts the modelview matrix back at the end of each pass through the loop; without it the
        // scales and mesh matrices would pile up from handle to handle.
        const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
        // Read from the right: the mesh is scaled about its own centre, then preScale moves and
        // enlarges it about the widget's origin. With the centre at x 200, scale 1.2 and preScale
        // 1.32, the centre goes to 264 and a point at 210 to (200 + 12) * 1.32 = 279.84.
        if (scaling)
            KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, Scale(preScale) * Translation(c) *
                                                                  Scale(scale) * Translation(-c));
        // Multiplied in after the scaling, so it acts on the vertices first and the centre above
        // is in the space it expects.
        if (mesh->mTransformation)
            KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode,
                                     mesh->mTransformation->GetMeshMatrix());
        // Has to be set before RenderMesh, because SwitchMaterial reads it when it picks the
        // colour.
        mMaterialSwitcher->mHighlighted = highlighted;
        mMaterialSwitcher->SwitchMesh(mesh);
        if (!skip) {
            TulTriMeshRenderer renderer(mesh, mGeometryCacher, mMaterialSwitcher);
            renderer.fRenderMode = faceID ? kFaceIDStyle : kSmoothStyle;
            renderer.RenderMesh();
        }
    }
    KivActivateDefaultShader();
}

// Draws a circle and rotation sectors for the rotation handles that are highlighted now; the rest
// are passed over. It relies on the radius left by the walk.
void KivGLAxisWidgetRenderer::DrawRings() {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->AlphaBlend();
    // On the frame, the rings are tested against the depth already there but write none, so the
    // black circle, the coloured one and the translucent sectors do not hold each other back.
    if (!mOffscreenMode) {
        gl->EnableDepthTest();
        gl->DisableDepthWriteMask();
    }
    struct Ring {
        KivAxisWidgetHandleType handle;
        int coilSlot;
        gml::Matrix4f orientation;
    };
    const Ring rings[3] = {
        {kKivAxisWidgetXRotate, kKivAxisFirstCoilSlot, Rotation(90, 1, 0, 0)},
        {kKivAxisWidgetYRotate, kKivAxisFirstCoilSlot + 1, Rotation(90, 0, 0, 1)},
        {kKivAxisWidgetZRotate, kKivAxisFirstCoilSlot + 2,
         Rotation(90, 0, 1, 0) * Rotation(180, 0, 0, 1)}};
    const gml::Vector4f sectorColours[3] = {gml::Vector4f(0, 0, 1, kSectorAlpha),
                                            gml::Vector4f(1, 0, 0, kSectorAlpha),
                                            gml::Vector4f(0, 1, 0, kSectorAlpha)};
    KivActivateDefaultShader();
    for (const Ring& ring : rings) {
        if (!NeedToHighlightAxisWidgetControl(ring.handle)) continue;
        // Without a scheme the ring takes the highlight colour of the handles.
        const gml::Vector4f colour =
            mScheme != nullptr ? mScheme->colors[ring.coilSlot] : kHighlightColour;
        const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
        // Circle and sectors are built with radius 1, so this one matrix both turns them into
        // place and gives them the measured size.
        KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, ring.orientation * Scale(mRingRadius));
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(8.0f);
        const auto circle = [](const gml::Vector4f& c, int step) {
            GLLineCache lines;
            lines.AddUnitCircleWithMatrix(gml::Matrix4f::Identity(), step, c, 0);
            lines.PushOntoGPU();
            lines.DrawLines(true);
            lines.ReleaseGPUResources();
        };
        // Offscreen, one coloured circle of width 8 is drawn. On the frame a black one of width 8
        // lies under a coloured one of width 4, which leaves a dark border of about 2 pixels on
        // either side.
        if (mOffscreenMode) {
            circle(colour, 10);
        } else {
            circle(kBlack, 5);
            glLineWidth(4.0f);
            circle(colour, 5);
        }
        for (int a = 0; a < 3; ++a) {
            const float angle = mBlock->rotationAngles[a];
            if (angle == 0.0f) continue;
            // Ordering the ends lets one loop serve both directions: an angle of -30 sweeps from
            // -30 to 0, and the triangles keep the same winding as for +30.
            const float from = std::min(0.0f, angle), to = std::max(0.0f, angle);
            GLTriangleCache sector;
            const gml::Vector4f centre = gml::Point(0, 0, 0);
            // Neighbouring triangles share a rim angle, and the last one ends at "to". The
            // products are formed in float before the division, so the integer divisor does not
            // truncate them. A sector of 74.5 degrees gets triangles of half a degree.
            for (int i = 0; i + 1 < kSectorRimPoints; ++i) {
                const float a0 =
                    (from + (to - from) * i / (kSectorRimPoints - 1)) * kKivDegreesToRadians;
                const float a1 =
                    (from + (to - from) * (i + 1) / (kSectorRimPoints - 1)) * kKivDegreesToRadians;
                sector.AddTriangle(centre, gml::Point(std::cos(a0), std::sin(a0), 0),
                                   gml::Point(std::cos(a1), std::sin(a1), 0), sectorColours[a], 0);
            }
            sector.PushOntoGPU();
            sector.DrawTriangles(true);
            sector.ReleaseGPUResources();
        }
    }
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    // Depth writes have to be back on for later drawing, and a depth clear is also ignored by GL
    // while they are off.
    gl->EnableDepthWriteMask();
    _CHECK_GL(__FILE__, __LINE__);
}

void DrawCenterSceneAxis(const KivBoundingBox& box, const void* direction,
                         const gml::Vector4f& colour) {
    if (direction == nullptr) return;
    float d[4];
    // The copy reads the untyped bytes without assuming they are aligned or typed as floats. The
    // fourth value is not used for the line, yet it must be finite like the others.
    std::memcpy(d, direction, sizeof d);
    for (float component : d)
        if (!std::isfinite(component)) return;
    gml::Vector4f axis = gml::Direction(d[0], d[1], d[2]);
    // A direction shorter than 0.001 becomes exactly zero, so both ends of the line fall on the
    // box's centre.
    if (gml::LengthSquared(axis) < 1e-6f) axis = gml::Direction(0, 0, 0);
    const gml::Vector4f centre = gml::Point(box.xCenter, box.yCenter, box.zCenter);
    const gml::Vector4f diagonal =
        gml::Direction(box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin);
    const float reach = 1.5f * std::sqrt(gml::LengthSquared(diagonal));
    GLLineCache line;
    line.AddEdge(centre - reach * axis, colour, centre + reach * axis, colour, 0);
    KivActivateDefaultShader();
    line.PushOntoGPU();
    line.DrawLines(true);
    line.ReleaseGPUResources();
}

// Adds to the set already in the renderer, so a caller wanting just these highlights clears it
// first. A row with one handle leaves its second slot zero-initialised, and no-handle entries are
// not added.
void KivAddAxisWidgetHighlightsForHoveredType(KivGLAxisWidgetRenderer& renderer,
                                              int32_t hoveredType) {
    struct Range {
        int32_t first, last;
        KivAxisWidgetHandleType handles[2];
    };
    // The mesh cage's parts by face-ID type and the handles they go with.
    constexpr Range kRanges[] = {
        {80, 81, {kKivAxisWidgetZTranslate}},
        {82, 83, {kKivAxisWidgetYTranslate}},
        {84, 85, {kKivAxisWidgetXTranslate}},
        {86, 89, {kKivAxisWidgetYRotate}},
        {90, 93, {kKivAxisWidgetZRotate}},
        {94, 97, {kKivAxisWidgetXRotate}},
        {98, 101, {kKivAxisWidgetXTranslate, kKivAxisWidgetYTranslate}},
        {102, 105, {kKivAxisWidgetYTranslate, kKivAxisWidgetZTranslate}},
        {106, 109, {kKivAxisWidgetXTranslate, kKivAxisWidgetZTranslate}},
        {110, 111, {kKivAxisWidgetYRotate}},
        {112, 113, {kKivAxisWidgetXRotate}},
        {114, 115, {kKivAxisWidgetZRotate}},
    };
    // The ranges are inclusive and do not overlap, so at most one row applies. Type 99 adds the x
    // and y translation handles; a type outside 80 to 115 adds nothing.
    for (const Range& range : kRanges)
        if (hoveredType >= range.first && hoveredType <= range.last)
            for (KivAxisWidgetHandleType h : range.handles)
                if (h != kKivAxisWidgetNoHandle) renderer.AddExtraAxisWidgetHandleToHighlight(h);
}

void RenderAxisWidgetIntoOffscreenBuffer(KivGLAxisWidgetRenderer* renderer,
                                         KivOverlayProjectionState& state,
                                         const AxisWidgetColorScheme* scheme,
                                         uint32_t recordActiveHandle, bool faceIDPass,
                                         const gml::Matrix4f& orientation, unsigned mask) {
    KivOverlayRenderSettings& settings = state.fOverlaySettings;
    const KivPelagoOffscreenBuffer* buffer = settings.offscreenBuffer;
    // The framebuffer name comes from the host, so it must also be one that GL knows in the
    // current context before it is bound.
    if (renderer == nullptr || buffer == nullptr || buffer->framebuffer == kInvalidGLName ||
        glIsFramebuffer(buffer->framebuffer) != GL_TRUE)
        return;
    DebugCheckBoundPelagoOffscreenBuffer(buffer);
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    glActiveTexture(GL_TEXTURE0);
    // Unbinds whatever unit 0 holds, so that the buffer's own texture is not still bound there for
    // sampling while it is the render target.
    gl->TextureUnit(0)->Bind2DTexture(0);
    {
        // The guards of this block put the render target, the matrices and the GL state back when
        // it ends, also on the early return below.
        const StRestoreRenderTarget offscreen(static_cast<int32_t>(buffer->framebuffer));
        if (!gl->IsCurrentRenderTargetOK()) {
            writelog(">>>>> ERROR! !!!!!!!!!!!!ALERT:  Pelago offscreen buffer error\n");
            return;
        }
        const StSavedMatrices matrices;
        StackSaveRestoreState saved(true);
        gl->SetColorBufferClearValue(0, 0, 0, 0);
        gl->SetDepthBufferClearValue(1.0f);
        // Must precede the clear, because GL leaves the depth buffer untouched while depth writes
        // are masked.
        gl->EnableDepthWriteMask();
        gl->EnableDepthTest();
        gl->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
        gl->SetViewport(0, 0, static_cast<int32_t>(buffer->width),
                        static_cast<int32_t>(buffer->height));
        // Dropping the view's translation keeps the widget centred in the buffer while it still
        // turns with the camera.
        gml::Matrix4f viewRotation = state.fViewMatrix;
        viewRotation.col[3] = gml::Point(0, 0, 0);
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, viewRotation * orientation);
        KivAxisWidgetBlock& block = settings.axisWidget;
        const KivBoundingBox box = block.axisWidgetScene != nullptr
                                       ? block.axisWidgetScene->boundingBox
                                       : KivBoundingBox{-1, 1, 0, -1, 1, 0, -1, 1, 0};
        // A margin of 3.5 percent of the box's width goes on all six sides. A box from -300 to 300
        // in x gets 21, so x runs from -321 to 321. Without a scene the box is the cube from -1 to
        // 1.
        const float m = std::fabs(0.035f * (box.xMax - box.xMin));
        gml::Matrix4f ortho;
        KivMakeSSEMatrixOrtho(ortho, box.xMin - m, box.xMax + m, box.yMin - m, box.yMax + m,
                              box.zMin - m, box.zMax + m);
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, ortho);

        // The block's own mask is lent out for the render and put back after it, so the caller's
        // extra hidden handles do not stick.
        const uint32_t ownMask = block.hiddenHandles;
        block.hiddenHandles = mask;
        renderer->mBlock = &block;
        renderer->ClearExtraAxisWidgetHandlesToHighlight();
        // Hover highlights are left out of the face-ID pass, and also while a handle is active, so
        // that during a drag the hovered cage part does not light up other handles.
        if (!faceIDPass && recordActiveHandle == 0)
            KivAddAxisWidgetHighlightsForHoveredType(*renderer, state.fHoveredFaceIDType);
        renderer->mScheme = scheme;
        // Switched on just around the render, since it flips the pick vectors and simplifies the
        // rings, which would be wrong for drawing straight to the frame.
        renderer->mOffscreenMode = true;
        renderer->DoRender();
        renderer->mOffscreenMode = false;
        block.hiddenHandles = ownMask;
    }
    // Checked after the block, when the guard has already put the previous target back.
    if (!gl->IsCurrentRenderTargetOK())
        writelog(">>>>> ERROR! !!!!!!!!!!!!ALERT:  Error restoring target render buffer!\n");
    _CHECK_GL(__FILE__, __LINE__);
}

void KivRenderAxisWidgetAsPartOfOverlay(KivGLAxisWidgetRenderer* renderer,
                                        KivOverlayProjectionState& state,
                                        const AxisWidgetColorScheme* scheme,
                                        uint32_t recordActiveHandle, bool faceIDPass,
                                        const gml::Matrix4f& widgetToWorld,
                                        unsigned hiddenHandles) {
    KivOverlayRenderSettings& settings = state.fOverlaySettings;
    if (settings.axisWidget.axisWidgetScene == nullptr ||
        settings.axisWidget.axisWidgetList == nullptr) {
        writelog("ERROR: Axis Widget Geometry not loaded, bailing!..\n");
        return;
    }
    // A handle is hidden if either mask names it.
    const unsigned mask = hiddenHandles | settings.extraHiddenHandles;
    gml::Matrix4f orientation = widgetToWorld;
    // The offscreen render needs the axes alone; the position is applied later, when the square is
    // placed at the origin.
    orientation.col[3] = gml::Point(0, 0, 0);
    const gml::Vector4f origin = widgetToWorld * gml::Point(0, 0, 0);
    RenderAxisWidgetIntoOffscreenBuffer(renderer, state, scheme, recordActiveHandle, faceIDPass,
                                        orientation, mask);

    // A size that is not a number is caught before the clamp, whose comparisons would all be false
    // and let it through. A factor of 5 is held to 3, which at a device scale of 2 gives 768
    // pixels.
    const float factor = std::isnan(settings.axisWidgetSize) ? 1.0f : settings.axisWidgetSize;
    const float pixels = std::clamp(factor, 0.5f, 3.0f) * settings.deviceScale * 128.0f;
    gml::Matrix4f b;
    // If no square can be built, the function ends here with the offscreen image rendered, nothing
    // composited and the block's origin position unchanged.
    if (!CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
            b, origin, state.fProjectionViewMatrix, state.fInverseProjectionViewMatrix,
            state.fViewport, pixels))
        return;
    gml::Vector4f corners[4] = {b * gml::Point(-1, -1, 0), b * gml::Point(1, -1, 0),
                                b * gml::Point(1, 1, 0), b * gml::Point(-1, 1, 0)};
    for (gml::Vector4f& corner : corners) {
        // A corner at or behind the eye has a w near zero or negative, and dividing by it would
        // give a meaningless position, so the whole square is dropped.
        if (corner[3] < 1e-9f) return;
        corner = corner / corner[3];
    }
    const KivPelagoOffscreenBuffer* buffer = settings.offscreenBuffer;
    // Without a usable texture the square is skipped, but the origin's window position below is
    // still written.
    if (buffer != nullptr && glIsTexture(buffer->texture) == GL_TRUE) {
        GlobalRendererContextStateSingleton* gl = RCONTEXT();
        const StSavedMatrices matrices;
        // Multiplying by the inverse view takes the view out of the combined matrix, so projection
        // times modelview gives the combined matrix again and the corners can stay in world space.
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode,
                             state.fProjectionViewMatrix * state.fInverseViewMatrix);
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, state.fViewMatrix);
        // With the depth test off the widget lies over the scene, and with culling off the square
        // shows whichever way its corners wind.
        gl->DisableDepthTest();
        gl->AlphaBlend();
        gl->DisableFaceCull();
        glDisable(GL_POLYGON_OFFSET_FILL);
        gl->EnableColorWriteMask();
        gl->SetTriangleRasterizationToFill();
        glDisable(GL_LINE_SMOOTH);
        KivActivateDefaultShader();
        // The default program multiplies the texture by its constant colour: white keeps the
        // image as it was rendered.
        KivSetConstantColor4f(1, 1, 1, 1);
        KivRTextureUnitState* unit = gl->TextureUnit(0);
        glActiveTexture(GL_TEXTURE0);
        unit->Bind2DTexture(static_cast<int32_t>(buffer->texture));
        // Face-ID colours must be read unmixed, because an average of two neighbours would name a
        // different face. The visible image is filtered trilinearly, which needs mipmaps made anew
        // from the image just rendered.
        if (faceIDPass) {
            unit->Set2DTextureUnitState(kKivFilterNearest, kKivWrapClampToEdge);
        } else {
            unit->Set2DTextureUnitState(kKivFilterTrilinear, kKivWrapClampToEdge);
            unit->GenerateMipMap();
        }
        KivEnableTextureForDefaultShader(buffer->texture);
        KivGLQuad quad;
        quad.SetVertices(corners[0], corners[1], corners[2], corners[3]);
        // The lower corners take the texture's upper row, v 1, which reverses the image
        // vertically; the y flip of the pick vectors in offscreen mode goes with this.
        quad.SetTextureCoordinates(gml::Vector4f(0, 1, 0, 0), gml::Vector4f(1, 1, 0, 0),
                                   gml::Vector4f(1, 0, 0, 0), gml::Vector4f(0, 0, 0, 0));
        quad.PushOntoGPU();
        quad.Draw();
        quad.ReleaseGPUResources();
        KivDisableTextureForDefaultShader();
        // Leaves the unit empty, so the buffer's texture is not bound when it next becomes a
        // render target.
        unit->Bind2DTexture(0);
    }
    // Uses the overlay's full projection and viewport, not the offscreen ones, so the position is
    // where the widget's origin appears in the view.
    const gml::Vector4f window =
        KivProjectIntoBufferSpace(state.fProjectionViewMatrix, state.fViewport, origin);
    settings.axisWidget.originWindow[0] = window.x();
    settings.axisWidget.originWindow[1] = window.y();
    settings.axisWidget.originWindow[2] = window.z();
    _CHECK_GL(__FILE__, __LINE__);
}
