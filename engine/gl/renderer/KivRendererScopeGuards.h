#pragma once
// Process-wide drawing switches of the GL scene renderer and the scope guards that hold
// them. Each guard raises its counter while it lives and lowers it again when it ends, so an
// exception unwinding through a walk leaves every counter as it found it.
//   - StReverseCullingSide: mirrored drawing (planar reflections, the multi-pass graph)
//     culls the other side; nested reversals cancel, so an odd count means reversed.
//   - StRenderingMultiPass: the multi-pass graph is engaged.
//   - StRenderingReflection: a planar reflection is drawn.
//   - CRenderingAWidget::fWidgetRendering: an on-canvas widget's scene is being drawn.
// StFlippedClipPlane flips a clip plane for one scope (the second side of a cross section)
// and back whichever way the scope ends; it holds no counter. The GL state guards are in
// opengl_core/KivGLStateSaving.h.
// The counters keep their names, private to their guards; others read them through the
// guards' static queries.
// Plain integers: host thread only.

#include <cstdint>

#include "base/source/KivScopedSetting.h"
#include "engine/shared/KivClipPlane.h"
#include "scene/source/KivLightingEffects.h"

class StReverseCullingSide {
  public:
    StReverseCullingSide();
    ~StReverseCullingSide();
    StReverseCullingSide(const StReverseCullingSide&) = delete;
    StReverseCullingSide& operator=(const StReverseCullingSide&) = delete;

    // At least 1 and odd.
    static bool CullingSideReversed();
    // For a scope that another layer opens and closes (the multi-pass evaluation): +1, -1.
    static void Add(int32_t step);

  private:
    static int32_t gCullingSideReversed;
};

class StRenderingMultiPass {
  public:
    StRenderingMultiPass();
    ~StRenderingMultiPass();
    StRenderingMultiPass(const StRenderingMultiPass&) = delete;
    StRenderingMultiPass& operator=(const StRenderingMultiPass&) = delete;

    static bool RenderingMultiPass();
    // For a scope that another layer opens and closes (the multi-pass evaluation): +1, -1.
    static void Add(int32_t step);

  private:
    static int32_t gRenderingMultiPass;
};

// A planar reflection is being drawn: material switching then uses no shadow shader and
// flips the shaded normals.
class StRenderingReflection {
  public:
    StRenderingReflection();
    ~StRenderingReflection();
    StRenderingReflection(const StRenderingReflection&) = delete;
    StRenderingReflection& operator=(const StRenderingReflection&) = delete;

    static bool IsRenderingReflection();

  private:
    static int32_t gRenderingReflection;
};

class StFlippedClipPlane {
  public:
    StFlippedClipPlane(KivClipPlane& plane, bool flip) : fPlane(plane), fFlipped(flip) {
        if (fFlipped) fPlane.Flip();
    }
    ~StFlippedClipPlane() {
        if (fFlipped) fPlane.Flip();
    }
    StFlippedClipPlane(const StFlippedClipPlane&) = delete;
    StFlippedClipPlane& operator=(const StFlippedClipPlane&) = delete;

  private:
    KivClipPlane& fPlane;
    const bool fFlipped;
};

class CRenderingAWidget {
  public:
    CRenderingAWidget();
    ~CRenderingAWidget();
    CRenderingAWidget(const CRenderingAWidget&) = delete;
    CRenderingAWidget& operator=(const CRenderingAWidget&) = delete;

    // Above 0 while a widget's scene is drawn: material switching then leaves the
    // interactive shading shortcuts off.
    static int32_t Count();

  private:
    static int32_t fWidgetRendering;
};

// gIncludeShadowCatchers, process-wide and owned here: invisible shadow catchers join the
// full pass; the transparency path, the planar reflection, the overlay depth pass and the
// texture-space overlay clear it around their own walks (StShadowCatchersIncluded). Initially
// set.
bool KivIncludeShadowCatchers();
void KivSetIncludeShadowCatchers(bool include);
using StShadowCatchersIncluded =
    KivScopedSetting<&KivIncludeShadowCatchers, &KivSetIncludeShadowCatchers>;
