#pragma once
// The parts of a scene pass that companion drawing code supplies to the GL scene renderer:
// what one pass of a section draws (solid, transparent and section geometry, edges, bounding
// boxes), the invisible shadow catchers, the shadow-catcher material, illustrative lines and
// the current background texture.
// The renderer calls them through this interface while one is bound; without one a full
// pass draws none of these parts and the stream walk leaves invisible catchers out.
// Borrowed; host thread only.

#include <boost/shared_ptr.hpp>

class KivGLRenderer;
class TulGLCachedTexture;
struct KivDisplayListNode;
struct KivMesh;
struct KivRenderMode;

class KivIGLRendererPassParts {
  public:
    virtual ~KivIGLRendererPassParts() = default;

    // Draws one pass of the section with mode bound.
    virtual void DrawSectionGeometry(KivGLRenderer& renderer, bool solid,
                                     const KivRenderMode& mode) = 0;
    virtual void RenderInvisibleShadowCatchingObjects(KivGLRenderer& renderer) = 0;
    // True unless the invisible catchers are to be streamed with the scene.
    virtual bool NeedToSkipInvisibleShadowCatchers(const KivGLRenderer& renderer) const = 0;
    // The material switch of depth styles during the shadow-catcher pass.
    virtual void SwitchMaterialForShadowCatcher(KivGLRenderer& renderer, int material) = 0;
    virtual void RenderIllustrativeLines(KivGLRenderer& renderer, const KivMesh* mesh,
                                         int faceIdBase, const KivDisplayListNode* node,
                                         bool resortPending, int materialFilter) = 0;
    // The mesh's untransformed box: faces, outline or corner points by the bound kind.
    virtual void DrawBoundingBox(KivGLRenderer& renderer, const KivMesh* mesh) = 0;
    // The background texture the surface shader may reflect; empty without one.
    virtual boost::shared_ptr<TulGLCachedTexture> GetCurrentBackroundTexture(
        KivGLRenderer& renderer) = 0;
};
