// The engine's side of depth of field: how the stage draws the view (KivGLDepthOfField.h).

#include <functional>

#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

// Null means that no graph applies and the view takes the plain scene pass. Sketch is tested
// first, and the cross-section's second side has no say here.
const char* MultiPassGraphDocument(const KivRenderSettings& primary) {
    if (KivFacesInStyle(primary, KivFaceStyle::Sketch)) return "ctl_render.xml";
    if (KivFacesInStyle(primary, KivFaceStyle::Cartoon)) return "ctl_toon.xml";
    return nullptr;
}

}  // namespace

// Depth of field calls back into this method for its picture of the scene. With neither a graph
// nor a renderer it draws nothing and leaves err as it was.
void KivGLEngine::DrawViewForDepthOfField(int& err) {
    const char* document =
        fFrame.fState != nullptr ? MultiPassGraphDocument(fFrame.fState->settings) : nullptr;
    if (document != nullptr) {
        RenderMultiPassGraph(err, document);
    } else if (fRenderers.GL() != nullptr) {
        fRenderers.GL()->RenderScene(err);
    }
}

void KivGLEngine::RenderDOF(int& err, const boost::shared_ptr<TulCamera>& camera,
                            const KivLenticularSettings* lenticular) {
    if (fRenderers.GL() == nullptr) return;
    // A named local, so that the callback outlives both the inputs and the Render call below.
    const std::function<void(int&)> drawView = [this](int& e) { DrawViewForDepthOfField(e); };
    const KivGLDepthOfField::Inputs in{fFrame, *fRenderers.GL(), HardwareSupportFlags(),
                                       OpenGLUnavailable(), drawView};
    fDepthOfField.Render(err, in, camera, lenticular);
}
