#include "engine/gl/renderer/KivRendererScopeGuards.h"

int32_t StReverseCullingSide::gCullingSideReversed = 0;
int32_t StRenderingMultiPass::gRenderingMultiPass = 0;
int32_t StRenderingReflection::gRenderingReflection = 0;
int32_t CRenderingAWidget::fWidgetRendering = 0;

namespace {

bool gIncludeShadowCatchers = true;

}  // namespace

bool KivIncludeShadowCatchers() {
    return gIncludeShadowCatchers;
}

void KivSetIncludeShadowCatchers(bool include) {
    gIncludeShadowCatchers = include;
}
