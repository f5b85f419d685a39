// The cross section in the ray tracer: a "ClippingPlane" clipper that receives the plane's
// world-space equation and is switched on in the scene while the host shows a cross
// section. A flipped plane arrives already negated (KivClipPlane::Flip), so nothing is
// negated here. The material preview is never clipped.

#include "engine/shared/KivRayTracer.h"

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "state/source/RenderState.h"

void KivRayTracer::UpdateClipPlane(const KivClipPlane& clipPlane) {
    writelog("\tQUOR: Updating clip plane...\n");
    fClipPlaneFlipped = false;
    if (IsMaterialPreview()) {
        fClipPlaneEnabled = false;
        mpClipper = nullptr;
        if (mpScene) mpScene->enableClipper(false);
        return;
    }

    const bool crossSectionOn = fRenderStatePtr != nullptr && fRenderStatePtr->crossSection.on != 0;
    if (!crossSectionOn || !clipPlane.fEnabled) {
        writelog("\tQUOR: Clip plane disabled.");
        mpClipper = nullptr;
    } else {
        if (!mpClipper) {
            mpClipper = mpContext->createClipper("ClippingPlane");
            if (!mpClipper) throw kKivErrOutOfMemory;
        }
        const int equationIndex = mpClipper->getParamIndex("Plane Equation");
        if (equationIndex >= 0) {
            gml::Vector4f world;
            clipPlane.GetWorldSpaceClipPlaneEquation(world, gml::Matrix4f::Identity());
            for (int k = 0; k < 4; ++k)
                fClipPlaneEquation[k] = world[k];
            mpClipper->setParam(equationIndex, fClipPlaneEquation, 4);
            writelog("\tQUOR: Clip plane enabled - passed clip plane equation ABCD = %f %f %f %f\n",
                     fClipPlaneEquation[0], fClipPlaneEquation[1], fClipPlaneEquation[2],
                     fClipPlaneEquation[3]);
        } else {
            writelog(
                "\tQUOR: WARNING: Clip plane equation parameter is missing from mpClipper...\n");
        }
    }

    if (mpScene) {
        if (mpClipper) {
            writelog("\tQUOR: Enabling QUORscene clipper...\n");
            mpScene->setClipper(mpClipper);
            mpScene->enableClipper(true);
        } else {
            mpScene->enableClipper(false);
            writelog("\tQUOR: Disabling QUORscene clipper...\n");
        }
    }
    // The plane's own switches, also when the render state switched clipping off.
    fClipPlaneEnabled = clipPlane.fEnabled;
    fClipPlaneFlipped = clipPlane.fFlipped;
}

bool KivRayTracer::ClippingPlaneChanged(const KivClipPlane& clipPlane) {
    if (clipPlane.fFlipped != fClipPlaneFlipped) {
        fClipPlaneFlipped = clipPlane.fFlipped;
        return true;
    }
    if (clipPlane.fEnabled != fClipPlaneEnabled) return true;
    if (!clipPlane.fEnabled) return false;
    for (int k = 0; k < 4; ++k)
        if (clipPlane.fEquation[k] != fClipPlaneEquation[k]) return true;
    return false;
}
