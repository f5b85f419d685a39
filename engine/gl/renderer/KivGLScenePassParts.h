#pragma once
// The companion drawing parts of a scene pass, as the GL scene renderer calls them: section
// geometry and sorted transparency, the invisible shadow catchers and their material switch,
// illustrative lines and bounding boxes. The engine binds one into each renderer with
// KivGLRenderer::BindPassParts. Stateless: every call works on the renderer it is given.
// Host thread, with the renderer's context current.

#include "engine/gl/renderer/KivIGLRendererPassParts.h"

class KivGLScenePassParts : public KivIGLRendererPassParts {
  public:
    KivGLScenePassParts() = default;
    ~KivGLScenePassParts() override = default;
    KivGLScenePassParts(const KivGLScenePassParts&) = delete;
    KivGLScenePassParts& operator=(const KivGLScenePassParts&) = delete;

    // firstSide false draws the second side of a cross section.
    void DrawSectionGeometry(KivGLRenderer& renderer, bool firstSide,
                             const KivRenderMode& mode) override;
    void RenderInvisibleShadowCatchingObjects(KivGLRenderer& renderer) override;
    bool NeedToSkipInvisibleShadowCatchers(const KivGLRenderer& renderer) const override;
    void SwitchMaterialForShadowCatcher(KivGLRenderer& renderer, int material) override;
    // The mesh's edge list is built on first use, which completes the host's mesh record.
    void RenderIllustrativeLines(KivGLRenderer& renderer, const KivMesh* mesh, int faceIdBase,
                                 const KivDisplayListNode* node, bool resortPending,
                                 int materialFilter) override;
    void DrawBoundingBox(KivGLRenderer& renderer, const KivMesh* mesh) override;
    // The renderer's environment background texture.
    boost::shared_ptr<TulGLCachedTexture> GetCurrentBackroundTexture(
        KivGLRenderer& renderer) override;
};
