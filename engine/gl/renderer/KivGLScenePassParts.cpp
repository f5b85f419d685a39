/*
 * Forwards the drawing calls of a scene pass to the helpers that carry them out. Most calls build
 * a temporary helper around the renderer, which is gone when the statement ends, so anything that
 * must last between calls has to be kept in the renderer or the mesh. The background texture comes
 * straight from the renderer.
 */
#include "engine/gl/renderer/KivGLScenePassParts.h"

#include "engine/gl/renderer/KivGLBoundingBoxes.h"
#include "engine/gl/renderer/KivGLIllustrativeLines.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivGLSectionGeometry.h"
#include "engine/gl/renderer/KivGLShadowCatchers.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"

void KivGLScenePassParts::DrawSectionGeometry(KivGLRenderer& renderer, bool firstSide,
                                              const KivRenderMode& mode) {
    KivGLSectionGeometry(renderer).DrawSectionGeometry(firstSide, mode);
}

void KivGLScenePassParts::RenderInvisibleShadowCatchingObjects(KivGLRenderer& renderer) {
    KivGLShadowCatchers(renderer).RenderInvisibleShadowCatchingObjects();
}

bool KivGLScenePassParts::NeedToSkipInvisibleShadowCatchers(const KivGLRenderer& renderer) const {
    return KivNeedToSkipInvisibleShadowCatchers(renderer);
}

void KivGLScenePassParts::SwitchMaterialForShadowCatcher(KivGLRenderer& renderer, int material) {
    KivGLShadowCatchers(renderer).SwitchMaterialForShadowCatcher(material);
}

void KivGLScenePassParts::RenderIllustrativeLines(KivGLRenderer& renderer, const KivMesh* mesh,
                                                  int faceIdBase, const KivDisplayListNode* node,
                                                  bool, int materialFilter) {
    // The cast is needed because the helper takes a mutable mesh, so the mesh must not have been
    // defined const: writing to such an object is undefined behaviour. The resort flag is ignored.
    KivGLIllustrativeLines(renderer).RenderIllustrativeLines(const_cast<KivMesh*>(mesh), faceIdBase,
                                                             node, materialFilter);
}

void KivGLScenePassParts::DrawBoundingBox(KivGLRenderer& renderer, const KivMesh* mesh) {
    KivGLBoundingBoxes(renderer).RenderBoundingBox(mesh, true);
}

boost::shared_ptr<TulGLCachedTexture> KivGLScenePassParts::GetCurrentBackroundTexture(
    KivGLRenderer& renderer) {
    return renderer.GetCurrentBackroundTexture();
}
