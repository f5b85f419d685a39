/*
 * Draws the cacher's enumerated nodes in one of three passes: the full scene, a simple pass or the
 * shadow buffer. Each public method hands Walk two callables, one that selects geometry and one
 * that sets up the renderer, and Walk does the rest for each node that is still alive. For each
 * selected mesh it multiplies the mesh matrix onto the modelview matrix, tells the switcher about
 * the mesh and runs a temporary tri-mesh renderer. The node list must have been enumerated before
 * a pass starts, since nothing here fills it.
 */
#include "engine/rendercore/source/renderer/TulSceneRenderer.h"

#include "engine/rendercore/source/renderer/TulTriMeshRenderer.h"
#include "log/TulLog.h"
#include "opengl_core/KivGLMatrixContext.h"

namespace {

// Casts shadows, or is a hidden shadow caster.
constexpr unsigned kShadowCasterMask =
    TulNodeVisibility::CastsShadows | TulNodeVisibility::HiddenShadowCaster;

// A mesh without a transformation is drawn with the identity, so the current modelview matrix
// applies to it unchanged.
gml::Matrix4f MeshMatrix(const TulITransformedMeshDataSource& mesh) {
    return mesh.mTransformation != nullptr ? mesh.mTransformation->GetMeshMatrix()
                                           : gml::Matrix4f::Identity();
}

}  // namespace

TulSceneRenderer::TulSceneRenderer(const boost::shared_ptr<TulGeometryCacher>& cacher,
                                   const boost::shared_ptr<TulIMaterialSwitcher>& switcher)
    : fCacher(cacher), fMaterialSwitcher(switcher) {}

template <class Select, class Configure>
void TulSceneRenderer::Walk(Select select, Configure configure) {
    // Both are locked for the whole walk, so neither can be destroyed while nodes are being drawn.
    // If either has expired, the pass draws nothing.
    const auto cacher = fCacher.lock();
    const auto switcher = fMaterialSwitcher.lock();
    if (cacher == nullptr || switcher == nullptr) return;
    // Drawing never enumerates the cacher again, so the list stays as it is during the walk.
    for (const auto& node : cacher->GetEnumeratedCachedNodeList()) {
        if (node == nullptr) continue;
        const auto mesh = node->fMesh.lock();
        if (mesh == nullptr || mesh->mGeometry == nullptr) continue;
        if (!select(*mesh->mGeometry)) continue;
        // Popped again also when drawing throws.
        const CScopeGLMatrixSave placed(kKivModelviewMatrixMode);
        KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, MeshMatrix(*mesh));
        // The switcher learns of the mesh before the renderer runs, because material switches
        // during RenderMesh go through this same switcher.
        switcher->SwitchMesh(mesh);
        TulTriMeshRenderer renderer(mesh, cacher, switcher);
        configure(renderer);
        renderer.RenderMesh();
    }
}

void TulSceneRenderer::WalkDisplayListTreeStreamGeometry(
    bool skipShadowCatchers, unsigned long long renderMode,
    const boost::shared_ptr<const TulColorLookupTable>& repairColors) {
    tulLogEmpty("TulSceneRenderer::WalkDisplayListTreeStreamGeometry\n");
    const CScopeGLMatrixSave saved(kKivModelviewMatrixMode);
    Walk(
        [&](const TulIGeometryDataSource& geometry) {
            const unsigned mask = geometry.GetNodeVisibilityMask();
            // The order of the tests matters: Hidden wins over the other bits, and a hidden shadow
            // catcher is decided before the ground plane test. With skipShadowCatchers set, both
            // catchers and ground planes are left out; without it, both are drawn.
            if (mask & TulNodeVisibility::Hidden) return false;
            if (mask & TulNodeVisibility::HiddenShadowCatcher) return !skipShadowCatchers;
            return !(skipShadowCatchers && geometry.IsGroundPlane());
        },
        [&](TulTriMeshRenderer& renderer) {
            renderer.fRenderMode = renderMode;
            if (repairColors != nullptr) {
                renderer.fRepairColorTable = repairColors;
                renderer.fShowRepairColors = true;
            }
        });
}

void TulSceneRenderer::WalkDisplayListTreeSimpleRender() {
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    // Only the ground plane is filtered here. The visibility mask is not consulted, and the
    // renderer keeps its default settings.
    Walk([](const TulIGeometryDataSource& geometry) { return !geometry.IsGroundPlane(); },
         [](TulTriMeshRenderer&) {});
}

void TulSceneRenderer::StreamTrianglesForShadowBufferRendering() {
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    Walk(
        [](const TulIGeometryDataSource& geometry) {
            // Either bit is enough, so a hidden caster still reaches the shadow buffer. The Hidden
            // bit is not tested in this selection.
            return (geometry.GetNodeVisibilityMask() & kShadowCasterMask) != 0 &&
                   !geometry.IsGroundPlane();
        },
        [](TulTriMeshRenderer& renderer) {
            renderer.fRenderMode = kTulRenderModeShadowBuffer;
            // The renderer gets the same mask that selected the node, so the two have to be
            // changed together.
            renderer.fVisibilityFilter = kShadowCasterMask;
        });
}
