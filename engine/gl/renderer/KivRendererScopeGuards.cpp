/*
 * Tracks nested drawing scopes in process-wide counters that each guard raises on construction and
 * lowers on destruction, so an inner scope ending does not end the outer one's state. The
 * shadow-catcher switch is a plain flag without nesting: the last value set stays.
 */
#include "engine/gl/renderer/KivRendererScopeGuards.h"

int32_t StReverseCullingSide::gCullingSideReversed = 0;
int32_t StRenderingMultiPass::gRenderingMultiPass = 0;
int32_t StRenderingReflection::gRenderingReflection = 0;
int32_t CRenderingAWidget::fWidgetRendering = 0;

StReverseCullingSide::StReverseCullingSide() {
    ++gCullingSideReversed;
}

StReverseCullingSide::~StReverseCullingSide() {
    --gCullingSideReversed;
}

// Reversals cancel in pairs: a count of 1 or 3 gives true, 0 or 2 gives false, and so does a
// negative count.
bool StReverseCullingSide::CullingSideReversed() {
    return gCullingSideReversed >= 1 && (gCullingSideReversed % 2) == 1;
}

// No destructor undoes this step, so adding 1 lasts until -1 is added.
void StReverseCullingSide::Add(int32_t step) {
    gCullingSideReversed += step;
}

StRenderingMultiPass::StRenderingMultiPass() {
    ++gRenderingMultiPass;
}

StRenderingMultiPass::~StRenderingMultiPass() {
    --gRenderingMultiPass;
}

bool StRenderingMultiPass::RenderingMultiPass() {
    return gRenderingMultiPass > 0;
}

void StRenderingMultiPass::Add(int32_t step) {
    gRenderingMultiPass += step;
}

StRenderingReflection::StRenderingReflection() {
    ++gRenderingReflection;
}

StRenderingReflection::~StRenderingReflection() {
    --gRenderingReflection;
}

bool StRenderingReflection::IsRenderingReflection() {
    return gRenderingReflection > 0;
}

CRenderingAWidget::CRenderingAWidget() {
    ++fWidgetRendering;
}

CRenderingAWidget::~CRenderingAWidget() {
    --fWidgetRendering;
}

int32_t CRenderingAWidget::Count() {
    return fWidgetRendering;
}

namespace {

bool gIncludeShadowCatchers = true;

}  // namespace

bool KivIncludeShadowCatchers() {
    return gIncludeShadowCatchers;
}

void KivSetIncludeShadowCatchers(bool include) {
    gIncludeShadowCatchers = include;
}
