/*
 * Turns one section's render settings into a list of render modes, then draws that section with
 * the ray tracer, with OpenGL, or with both. RenderSection drives the path: it enables the
 * renderer's passes from the mode list, decides whether the ray tracer is requested or needed as a
 * fallback, traces into the host's buffer or a temporary one, and then lets OpenGL draw what
 * remains. The steps share the frame's state, record and analysis flags, so their order matters:
 * the ray-trace decision is made before the fallback lowers the render quality, and the OpenGL
 * flag is read before a direct trace clears it. Errors travel through the err reference, which
 * RenderSection resets on entry.
 */
#include "engine/gl/engine/KivGLEngine.h"

#include <array>
#include <cmath>

#include "base/math/KivSSEMatrix.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLNames.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivFaceStyleNames.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

// ResetModesToFrameDefaults writes this many entries, so an array handed to
// GetRenderModesFromRenderSettings must hold at least as many. The longest list built here has
// four: volume, one face or depth-only mode, edges and vertices.
inline constexpr int kModeListLength = 5;
inline constexpr int kStyleNameBytes = 512;
// A ground plane whose in-plane axis is shorter has no frame of its own.
inline constexpr float kDegenerateGroundAxis = 1e-31f;
inline constexpr double kGroundFrameInversionTolerance = 1e-64;
// An aperture at least this wide (in absolute value) draws the view with depth of field.
inline constexpr float kSmallestAperture = 1e-7f;
inline constexpr const char* kKivSketchGraphDocument = "ctl_render.xml";
inline constexpr const char* kKivCartoonGraphDocument = "ctl_toon.xml";

// The render modes that one set of settings asks for, in drawing order.
using KivRenderModeList = std::array<KivRenderMode, kModeListLength>;

// True when this side's faces are drawn as IDs, or as an unlit texture that is not marked visible.
// With faces off the style is ignored and the side is not internal.
bool IsInternalSide(const KivRenderSettings& s) {
    return s.facesOn && (s.faceStyle == KivFaceStyle::FaceIDs ||
                         (s.faceStyle == KivFaceStyle::UnlitTexture && !s.unlitTextureVisible));
}

// AddFaceModes clears fLit for these styles; a style missing from this list is drawn lit unless
// OpenGL is forced.
bool UnlitFaceStyle(uint64_t style) {
    return style == KivFaceStyle::Constant || style == KivFaceStyle::UnlitTexture ||
           style == KivFaceStyle::FaceIDs || style == KivFaceStyle::DepthMap ||
           style == KivFaceStyle::Normals || style == KivFaceStyle::RayTraceOverlay;
}

// Also applied to vertexStyle, so vertex styles are compared with the edge style constants.
bool UnlitLineStyle(uint64_t style) {
    return style == KivEdgeStyle::Constant || style == KivEdgeStyle::Wireframe;
}

// Face styles that draw neither the ground plane nor the invisible shadow catchers.
bool FaceStyleWithoutGroundPlane(uint64_t style) {
    return style == KivFaceStyle::BoundingBox || style == KivFaceStyle::UnlitTexture ||
           style == KivFaceStyle::DepthMap || style == KivFaceStyle::Normals ||
           style == KivFaceStyle::PaintMask;
}

// Alpha is fixed at 1, so a mode's colour comes out opaque whatever the settings colour holds.
void CopyColor(float (&out)[4], const KivColor& c) {
    out[0] = c.red;
    out[1] = c.green;
    out[2] = c.blue;
    out[3] = 1.0f;
}

// A missing record or an unexpected depth counts as 8 bits: 16 stays 16, while 10 becomes 8. The
// fallback test therefore sees only 8, 16 or 32.
int RecordBitsPerChannel(const RenderRecord* record) {
    if (record == nullptr) return 8;
    const int bits = record->destination.bitsPerChannel;
    return bits == 8 || bits == 16 || bits == 32 ? bits : 8;
}

}  // namespace

// ----- Modes and passes ------------------------------------------------------------------------

void KivGLEngine::GetCurrentGroundPlaneData(gml::Vector<4, float>& point,
                                            gml::Vector<4, float>& normal,
                                            gml::Matrix<4, float>& matrix) const {
    // The point is the centre of the box's lowest face along the up axis. For a box with x -2..4,
    // y 0..2 and z 1..5, z-up gives (1, 1, 1) and y-up gives (1, 0, 3).
    const KivBoundingBox box =
        fFrame.fState != nullptr ? fFrame.fState->groundPlaneBox : KivBoundingBox{};
    const bool zUp = fFrame.fScene != nullptr && fFrame.fScene->up == kKivZUp;
    if (zUp) {
        point = gml::Point(0.5f * (box.xMin + box.xMax), 0.5f * (box.yMin + box.yMax), box.zMin);
        normal = gml::Direction(0.0f, 0.0f, 1.0f);
    } else {
        point = gml::Point(0.5f * (box.xMin + box.xMax), box.yMin, 0.5f * (box.zMin + box.zMax));
        normal = gml::Direction(0.0f, 1.0f, 0.0f);
    }
    const KivMesh* ground = KivGetGroundPlaneFromDisplayList(fFrame.fDisplayList);
    // Point and normal are already set here, but matrix is left untouched, so the caller has to
    // initialise it.
    if (ground == nullptr) return;
    // The ground's frame: origin at its minimum corner, U along x, V along the other
    // horizontal axis, W along the up direction with U's length.
    const KivBoundingBox& g = ground->untransformedBox;
    const gml::Vector4f origin = gml::Point(g.xMin, g.yMin, g.zMin);
    const gml::Vector4f u = gml::Direction(g.xMax - g.xMin, 0.0f, 0.0f);
    const gml::Vector4f v = zUp ? gml::Direction(0.0f, g.yMax - g.yMin, 0.0f)
                                : gml::Direction(0.0f, 0.0f, g.zMax - g.zMin);
    // Giving W the length of U keeps the height scale equal to the scale along x; the ground mesh
    // itself is flat or nearly so and offers no usable height.
    const gml::Vector4f w = normal * std::sqrt(gml::LengthSquared(u));
    // Identity is the result for a ground whose frame cannot be inverted, whether the V axis is
    // too short or the inversion reports failure.
    matrix = gml::Matrix4f::Identity();
    if (std::sqrt(gml::LengthSquared(v)) < kDegenerateGroundAxis) return;
    gml::Matrix4f inverse;
    // The columns map ground coordinates to the scene, so the inverse maps the scene to the
    // ground. With xMin -2 and xMax 2, U is 4 long and a point at x = 1 gets the coordinate (1 +
    // 2) / 4 = 0.75.
    if (KivSSEMatrixInvertDoublePrecision(inverse, gml::Matrix4f::FromColumns(u, v, w, origin),
                                          kGroundFrameInversionTolerance)) {
        matrix = inverse;
    }
}

// Fills the caller's array and sets count to the number of entries in use. Entries past count
// still hold the frame defaults, not modes to draw. A null array yields a count of 0.
void KivGLEngine::GetRenderModesFromRenderSettings(const KivRenderSettings& settings,
                                                   KivRenderMode* modes, int& count) const {
    count = 0;
    if (modes == nullptr) return;
    ResetModesToFrameDefaults(modes);
    // The volume mode takes slot 0 outright, which is why it must come before the helpers that
    // append at modes[count++].
    if (settings.volumesOn) {
        modes[0].fKind = KivRenderModeKind::Volume;
        modes[0].fStyle = settings.volumeStyle;
        count = 1;
    }
    AddFaceModes(settings, modes, count);
    // With the ray-traced face style, edges and vertices add no modes even when they are switched
    // on, so the list is empty unless volumes are on.
    if (settings.faceStyle == KivFaceStyle::RayTraced) return;
    AddEdgeAndVertexModes(settings, modes, count);
}

// Overwrites all kModeListLength entries with values that depend on the frame rather than on the
// section's settings. It must run before modes are added, since it would erase them.
void KivGLEngine::ResetModesToFrameDefaults(KivRenderMode* modes) const {
    gml::Vector4f groundPoint;
    gml::Vector4f groundNormal;
    // Starts as identity because GetCurrentGroundPlaneData leaves the matrix alone when the
    // display list has no ground mesh.
    gml::Matrix4f groundMatrix = gml::Matrix4f::Identity();
    GetCurrentGroundPlaneData(groundPoint, groundNormal, groundMatrix);

    // Evaluated once, outside the loop: the answer is the same for the whole list, and the check
    // writes to the log.
    const bool shadowCatchers = NeedToRenderInvisibleShadowCatchersAndReflectors();
    const bool axisWidgetOnly =
        fFrame.fRecord != nullptr && fFrame.fRecord->overlaySettings.axisWidget.axisWidgetAlone;
    const bool overlayComposite =
        fFrame.fRecord != nullptr && fFrame.fRecord->overlaySettings.overlayComposite;
    const int32_t paintChannel =
        fFrame.fState != nullptr ? fFrame.fState->settings.paintChannel : 0;
    for (int i = 0; i < kModeListLength; ++i) {
        KivRenderMode& m = modes[i];
        m = KivRenderMode{};
        // Faces is the default kind; AddFaceModes relies on it and sets only the style, while the
        // volume, edge and vertex modes replace it.
        m.fKind = KivRenderModeKind::Faces;
        m.fColor[0] = m.fColor[1] = m.fColor[2] = 0.0f;
        m.fPaintChannel = paintChannel;
        m.fStylizedPassFlags = fFrame.fAnalysis.fStylizedPassFlags;
        m.fScreenOutput = fFrame.fRenderingPictureInPicture;
        m.fDrawInvisibleShadowCatchers = shadowCatchers;
        m.fShadowsDisabled = fSwitches.fDisableShadows;
        m.fAmbientColor[0] = fFrame.fAmbientColor.red;
        m.fAmbientColor[1] = fFrame.fAmbientColor.green;
        m.fAmbientColor[2] = fFrame.fAmbientColor.blue;
        m.fAxisWidgetOnly = axisWidgetOnly;
        m.fOverlayComposite = overlayComposite;
        for (int c = 0; c < 3; ++c) {
            m.fGroundPoint[c] = groundPoint.e[c];
            m.fGroundNormal[c] = groundNormal.e[c];
        }
        KivConvertSSEMatrixToLegacyKivMatrix(m.fGroundMatrix, groundMatrix);
    }
}

void KivGLEngine::AddFaceModes(const KivRenderSettings& settings, KivRenderMode* modes,
                               int& count) const {
    // When the ray tracer has to stand in for OpenGL, no ordinary face mode is added, because the
    // faces will come from the traced image.
    const bool fallback =
        DoesEngineNeedRaytracerFallback(&settings, RecordBitsPerChannel(fFrame.fRecord));
    const uint64_t style = settings.faceStyle;
    const bool linesOrPoints = settings.edgesOn || settings.verticesOn;
    bool facesAdded = false;
    if (settings.facesOn && style != KivFaceStyle::RayTraced &&
        style != KivFaceStyle::ProjectScreenCoords && !fallback) {
        KivRenderMode& m = modes[count++];
        m.fStyle = style;
        CopyColor(m.fColor, settings.faceColor);
        if (style == KivFaceStyle::RayTraceOverlay) {
            writelog("Adding RAYTRACE-OVERLAY face shading mode!..\n");
        }
        m.fLit =
            !(UnlitFaceStyle(style) || settings.rendererChoice == KivRendererChoice::OpenGLForced);
        // Offsetting the faces in depth keeps edges and vertices lying on the same surface from
        // flickering against them. Without lines or points no offset is needed.
        m.fPolygonOffset = linesOrPoints;
        m.fCullFaces = settings.faceCullingOn != 0;
        facesAdded = true;
    }
    // At most one of the face mode and the depth-only mode is added. Both are of kind Faces and
    // would compete for the same pass in CalculateRenderPasses.
    if (style != KivFaceStyle::RayTraced && !facesAdded && DoesEngineNeedDepthOnlyPass(&settings)) {
        KivRenderMode& m = modes[count++];
        m.fStyle = KivFaceStyle::DepthNoColor;
        m.fLit = false;
        m.fPolygonOffset = true;
        writelog("Adding DEPTH-ONLY face mode\n");
    }
}

void KivGLEngine::AddEdgeAndVertexModes(const KivRenderSettings& settings, KivRenderMode* modes,
                                        int& count) const {
    if (settings.edgesOn) {
        KivRenderMode& m = modes[count++];
        m.fKind = KivRenderModeKind::Edges;
        m.fStyle = settings.edgeStyle;
        CopyColor(m.fColor, settings.edgeColor);
        m.fLineWidth = settings.edgeWidth;
        m.fCreaseThreshold = settings.edgeCreaseAngle;
        m.fLit = !UnlitLineStyle(settings.edgeStyle);
        m.fCullFaces = settings.faceCullingOn != 0;
        // The hide flag is set only with faces off; when faces are on, their own mode or the
        // depth-only mode is there to provide depth.
        m.fHideOccluded = settings.hideOccludedEdges && !settings.facesOn;
        writelog("Adding EDGES render mode\n");
    }
    if (settings.verticesOn) {
        KivRenderMode& m = modes[count++];
        m.fKind = KivRenderModeKind::Vertices;
        m.fStyle = settings.vertexStyle;
        CopyColor(m.fColor, settings.vertexColor);
        m.fLineWidth = settings.vertexSize;
        m.fLit = !UnlitLineStyle(settings.vertexStyle);
        m.fCullFaces = settings.faceCullingOn != 0;
        m.fHideOccluded = settings.hideOccludedVertices && !settings.facesOn;
        writelog("Adding VERTICES render mode\n");
    }
}

// Rebuilds the enabled passes from scratch. The reset comes before the null check, so null
// settings still drop the passes of the previous section.
void KivGLEngine::CalculateRenderPasses(const KivRenderSettings* settings) {
    fRenderers.ResetPasses();
    if (settings == nullptr) return;
    KivRenderModeList modes{};
    int count = 0;
    GetRenderModesFromRenderSettings(*settings, modes.data(), count);
    writelog("----\n");
    for (int i = 0; i < count; ++i) {
        // Passes are looked up by kind and each holds one mode, so two modes of one kind would
        // leave only the later one. A kind without a pass is skipped.
        KivRenderPass* pass = fRenderers.PassFor(modes[i].fKind);
        if (pass == nullptr) continue;
        pass->fEnabled = true;
        pass->fRenderMode = modes[i];
    }
}

// Decides whether geometry must fill the depth buffer without colour so that lines and points can
// be hidden behind it.
bool KivGLEngine::DoesEngineNeedDepthOnlyPass(const KivRenderSettings* settings) const {
    if (settings == nullptr || settings->faceStyle == KivFaceStyle::RayTraced) return false;
    // Faces that are on normally write depth themselves. Only when the ray tracer replaces them
    // does OpenGL lack that depth, and then it matters only if edges or vertices are drawn.
    if (settings->facesOn) {
        return (settings->edgesOn || settings->verticesOn) &&
               DoesEngineNeedRaytracerFallback(settings, RecordBitsPerChannel(fFrame.fRecord));
    }
    // With faces off, depth is needed only for a visible kind that asks for hiding:
    // hideOccludedEdges has no effect while edgesOn is false.
    return (settings->edgesOn && settings->hideOccludedEdges) ||
           (settings->verticesOn && settings->hideOccludedVertices);
}

// Tests both sides of the cross section separately. Without a frame state both results are false.
void KivGLEngine::InternalRenderModes(bool& primary, bool& second) const {
    primary = false;
    second = false;
    if (fFrame.fState == nullptr) return;
    primary = IsInternalSide(fFrame.fState->settings);
    second = IsInternalSide(fFrame.fState->crossSection.secondSide);
}

// True if either side is internal, whereas InternalRenderModeNoClip needs both. With FaceIDs on
// the primary side and a lit style on the second, this returns true and the other false.
bool KivGLEngine::InternalRenderMode() const {
    bool primary = false;
    bool second = false;
    InternalRenderModes(primary, second);
    return primary || second;
}

bool KivGLEngine::InternalRenderModeNoClip() const {
    bool primary = false;
    bool second = false;
    InternalRenderModes(primary, second);
    return primary && second;
}

// Rules out frames that cannot show the ground plane or shadow catchers, then looks for a reason
// to draw them: a reflective ground or at least one rendered shadow buffer. The result goes into
// fDrawInvisibleShadowCatchers of the modes.
bool KivGLEngine::NeedToRenderInvisibleShadowCatchersAndReflectors() const {
    if (fFrame.fState == nullptr || fFrame.fState->lightingEffectsToolActive) return false;
    if (fFrame.fScene != nullptr && fFrame.fScene->groundPlaneOff) return false;
    if (fFrame.fRenderingPictureInPicture) return false;
    if (fFrame.fRecord != nullptr && fFrame.fRecord->overlaySettings.overlayComposite &&
        fFrame.fRecord->overlaySettings.overlayCompositeDepthOnly) {
        return false;
    }
    // Judged by the primary side alone; the second side's faces and style play no part.
    const KivRenderSettings& primary = fFrame.fState->settings;
    if (!primary.facesOn) return false;
    if (FaceStyleWithoutGroundPlane(primary.faceStyle)) {
        writelog(
            "NOTE: Render mode does not support shadows on the invisible shadow catchers. "
            "Those & the ground plane will not be rendered.");
        return false;
    }
    // This test precedes the reflectivity test, so even a reflective ground gives false when
    // fShadows does not exist.
    if (!fShadows.Exists()) return false;
    const KivMaterial* ground = KivGetGroundPlaneMaterialFromDisplayList(fFrame.fDisplayList);
    if (ground != nullptr && ground->reflectivity > 0.0f) {
        writelog("Ground plane will be rendered, at least for reflections.\n");
        return true;
    }
    if (fShadows.RenderedBufferCount() > 0) {
        writelog(
            "Shadow buffers are present, invisible shadow catchers and the ground plane will be "
            "rendered.\n");
        return true;
    }
    return false;
}

// ----- Sections --------------------------------------------------------------------------------

namespace {

// The graph documents of the two multi-pass styles, by the primary settings' face style.
const char* MultiPassDocument(const KivRenderSettings& primary) {
    // Sketch is tested first and wins if both tests were to match. Null means the section is drawn
    // by a plain RenderScene.
    if (KivFacesInStyle(primary, KivFaceStyle::Sketch)) return kKivSketchGraphDocument;
    if (KivFacesInStyle(primary, KivFaceStyle::Cartoon)) return kKivCartoonGraphDocument;
    return nullptr;
}

}  // namespace

void KivGLEngine::RenderSection(int& err, const boost::shared_ptr<TulCamera>& camera,
                                KivRenderSettings* settings,
                                const KivLenticularSettings* lenticular, bool bothSides) {
    err = kKivNoError;
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    RenderState& state = *fFrame.fState;
    if (camera != nullptr) {
        // Stored in the shared state, not in a local, so a section drawn later without a camera
        // keeps this distance.
        state.focalPlaneDistance = camera->GetCameraFocalPlaneDistance(state.depthOfFieldFocus);
    }
    if (settings == nullptr) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
        return;
    }
    // The ray tracer gets the section's own copy of the settings, which the fallback alters;
    // the host's settings stay as they are.
    KivRenderSettings copy = *settings;

    if (settings->facesOn && settings->faceStyle == KivFaceStyle::RayTraced &&
        fFrame.fRecord->destination.pixels == nullptr) {
        // RaytraceSection reads this flag to choose the route through a temporary buffer. With no
        // host pixels to write to, the traced image has to reach the screen through OpenGL.
        fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_RENDER_NEEDS_OPENGL;
        writelog("+++++!!!Direct-to-screen raytracing!!!!...\n");
    } else if (!KivDrawsAnything(*settings)) {
        return;
    }
    CalculateRenderPasses(settings);
    // The passes were enabled by the call above; this second list supplies the first mode and the
    // count that DrawSectionWithOpenGL needs.
    KivRenderModeList modes{};
    int modeCount = 0;
    GetRenderModesFromRenderSettings(*settings, modes.data(), modeCount);

    // Cleared for each section so that the value set for an earlier traced section does not carry
    // over.
    if (fRenderers.GL() != nullptr) fRenderers.GL()->fBlendOverRaytrace = false;
    const bool fallback =
        DoesEngineNeedRaytracerFallback(settings, RecordBitsPerChannel(fFrame.fRecord));
    const uint64_t style = settings->faceStyle;
    // KivDrawsAnything is asked again for the ray-traced style because the direct-to-screen branch
    // above is taken without it.
    const bool requested = ((style == KivFaceStyle::RayTraced && KivDrawsAnything(*settings)) ||
                            style == KivFaceStyle::ProjectScreenCoords) &&
                           state.renderQuality == KivRenderQuality::Final &&
                           settings->rendererChoice != KivRendererChoice::OpenGLWithoutFinalQuality;

    if (requested || fallback) {
        if (requested) {
            writelog("Engaging raytrace, as requested by the user...\n");
        } else {
            // Skipped when the user asked for ray tracing, even if a fallback is needed too: the
            // requested trace keeps its own effects and quality.
            PrepareFallbackSettings(copy, style);
        }
        const RaytracedSection traced =
            RaytraceSection(err, camera, copy, lenticular, bothSides, fallback);
        // Cancelled and Failed both stop here, so edges and vertices are not drawn over an
        // incomplete image.
        if (traced != RaytracedSection::Drawn) return;
        // Faces in another style were ray traced in its place; the GL passes draw only edges
        // and vertices over the image.
        if (style != KivFaceStyle::RayTraced && style != KivFaceStyle::ProjectScreenCoords &&
            fRenderers.GL() != nullptr) {
            fRenderers.GL()->fBlendOverRaytrace = true;
        }
    }
    // Receives the original settings, not the copy, because the copy's face style may have been
    // switched to RayTraced.
    DrawSectionWithOpenGL(err, camera, *settings, modes[0], modeCount, lenticular);
}

void KivGLEngine::PrepareFallbackSettings(KivRenderSettings& copy, uint64_t style) {
    RenderState& state = *fFrame.fState;
    char name[kStyleNameBytes] = {};
    KivGetFaceStyleString(style, name, sizeof(name));
    writelog("Raytracer fallback (faceStyle '%s') (reason should be stated above)\n", name);
    const bool raytracedStyle = style == KivFaceStyle::RayTraced;
    if (!raytracedStyle) copy.reflectionsOn = copy.refractionsOn = copy.shadowsOn = 0;
    copy.interreflectionOn = raytracedStyle ? 1 : 0;
    // These two styles pass through unchanged, so the ray tracer receives the style itself instead
    // of a lit substitute.
    if (style != KivFaceStyle::UnlitTexture && style != KivFaceStyle::FaceIDs) {
        copy.faceStyle = KivFaceStyle::RayTraced;
    }
    copy.illuminationValue = 1;
    // Pass number, channel order and quality are written to the frame's state and record, not to
    // the copy, and remain after this section. RenderSection has already evaluated the quality for
    // this section by now.
    state.progressivePass = 0;
    KivSetChannelOrder(fFrame.fRecord->destination, kKivChannelOrderBGRA);
    state.renderQuality = KivRenderQuality::InteractiveLow;
    KivGetFaceStyleString(copy.faceStyle, name, sizeof(name));
    writelog("(FaceStyle passed to raytracer is '%s')\n", name);
}

// Traces the section by one of two routes: into a temporary buffer that OpenGL then displays, or
// straight into the current draw buffer. fCurrentDrawBuffer must be set, since it is dereferenced
// at once.
KivGLEngine::RaytracedSection KivGLEngine::RaytraceSection(
    int& err, const boost::shared_ptr<TulCamera>& camera, const KivRenderSettings& copy,
    const KivLenticularSettings* lenticular, bool bothSides, bool fallback) {
    RenderDrawBuffer& buffer = *fFrame.fCurrentDrawBuffer;
    if (fallback && lenticular != nullptr && lenticular->fMultiViewOn) {
        // A view of an image that OpenGL assembles from its views has no rows of the host's
        // to go to: the ray tracer would write the whole tile from this one eye, and the GL
        // readback of the view would find nothing. The image cannot be drawn whole.
        writelog("!!! ERROR: OpenGL cannot draw a view of the multi-view image\n");
        err = kKivErrFailure;
        return RaytracedSection::Failed;
    }
    // The image reaches a GL frame through the default program; a host that gives no shader
    // sources has none, and then the ray tracer writes the host's rows as without OpenGL.
    const bool blendIntoGL =
        (fFrame.fAnalysis.fRenderAnalysisFlags & KIV_RENDER_NEEDS_OPENGL) != 0 &&
        buffer.bitsPerChannel < 32 && !OpenGLUnavailable() && DefaultShader() != kInvalidGLName;
    if (blendIntoGL) {
        writelog(
            ">>>>>> Blending Raytraced & GL rendering in one pass. Warning: this will not work "
            "for progressive raytracing! <<<<<<<\n");
        AssignTemporaryRaytracingBufferToCopyBuffer(err, &buffer, lenticular);
        RenderDrawBuffer& traced = fRaytrace.TracedPixels().fTemporaryRaytraceDrawBuffer;
        if (err != kKivNoError || traced.pixels == nullptr) {
            writelog("!!! ERROR: With Out of memory allocating temporary raytrace buffer!\n");
            err = kKivErrOutOfMemory;
            writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
            return RaytracedSection::Failed;
        }
        if (traced.bitsPerChannel > 8) {
            writelog(
                "!!! ERROR: With OpenGL+Raytracing combined, more than 8 BPP are requested!\n");
            return RaytracedSection::Failed;
        }
        // Widens the tile before the row size is computed from it. A tile from 0 to 640 with 8 of
        // padding on each side becomes -8 to 648, so rows must hold 656 pixels instead of 640.
        if (lenticular != nullptr && lenticular->fHasPadding) {
            traced.tileRect.left -= lenticular->fPadding.left;
            traced.tileRect.right += lenticular->fPadding.right;
        }
        traced.rowBytes = KivPackedRowBytes(static_cast<int32_t>(KivTileWidth(traced)));
        // A cancel keeps its code on this path: the GL frame has no finished picture to show.
        Raytrace(err, camera, &copy, traced, lenticular, false, bothSides, fallback);
        if (err != kKivNoError) return RaytracedSection::Failed;
        DisplayRaytracingResultInOpenGL(err, traced);
        return err == kKivNoError ? RaytracedSection::Drawn : RaytracedSection::Failed;
    }
    // A purely ray-traced frame keeps the host's row direction (no readback rewrites its
    // rows): a bottom-up buffer stays bottom-up.
    const int direction = PureRaytracing() && buffer.rowBytes < 0 ? -1 : 1;
    // Only 8-bit buffers get a new stride; deeper ones keep the host's. If the packed size is
    // 2560, a negative stride becomes -2560 in a purely ray-traced frame and 2560 otherwise.
    if (buffer.bitsPerChannel == 8)
        buffer.rowBytes = direction * KivPackedRowBytes(static_cast<int32_t>(KivTileWidth(buffer)));
    Raytrace(err, camera, &copy, buffer, lenticular, false, bothSides || InternalRenderModeNoClip(),
             fallback);
    // The direct route has used the host's buffer, so the frame is now marked as ray traced
    // instead of drawn by OpenGL. This happens before err is examined and so also applies to a
    // cancelled or failed trace.
    fFrame.fAnalysis.fRenderAnalysisFlags &= ~KIV_RENDER_NEEDS_OPENGL;
    fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_RENDER_NEEDS_RAYTRACE;
    // A cancel keeps what was rendered so far and is no error of the frame.
    if (err == kKivErrInvalidCamera) {
        err = kKivNoError;
        return RaytracedSection::Cancelled;
    }
    return err == kKivNoError ? RaytracedSection::Drawn : RaytracedSection::Failed;
}

void KivGLEngine::DrawSectionWithOpenGL(int& err, const boost::shared_ptr<TulCamera>& camera,
                                        const KivRenderSettings& settings,
                                        const KivRenderMode& firstMode, int modeCount,
                                        const KivLenticularSettings* lenticular) {
    if (fRenderers.GL() == nullptr) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
        return;
    }
    // An empty list is a normal end, for instance after a ray-traced section without volumes. It
    // also means firstMode holds only defaults and must not be bound.
    if (modeCount == 0) return;
    RenderState& state = *fFrame.fState;
    KivGLRenderer& renderer = *fRenderers.GL();
    // Bound before the branches below, so the internal and the ordinary route both start from the
    // section's first mode.
    renderer.BindRenderMode(firstMode);
    const KivHardwareSupportFlags* supports = HardwareSupportFlags();
    const bool minimal = supports != nullptr && supports->fMinimalOpenGL;
    const bool forced = settings.rendererChoice == KivRendererChoice::OpenGLForced;
    const KivRenderSettings& primary = state.settings;
    const bool reverseProjection =
        primary.textureSpaceMode == KivTextureSpaceMode::ReverseProjection;

    if (reverseProjection || IsInternalSide(settings)) {
        // Forcing OpenGL overrides both limits, but only for reverse projection and internal
        // sides; the ordinary route below has no such exception.
        if ((OpenGLUnavailable() || minimal) && !forced) return;
        // Picking and painting see the whole scene when both sides are picked: the renderer's
        // section mark keeps the clip plane from being set up for this render.
        const KivScopedValue noClip(renderer.fBound.fSectionRenderFlag, InternalRenderModeNoClip());
        if (reverseProjection) {
            renderer.fReverseProjection.displayList = fFrame.fDisplayList;
            renderer.RenderSceneReverseProjection(err);
        } else if (const char* document = MultiPassDocument(primary)) {
            RenderMultiPassGraph(err, document);
        } else {
            renderer.RenderScene(err);
        }
        return;
    }

    if (OpenGLUnavailable()) return;
    // Minimal OpenGL skips the whole section for these two face styles, including any edges and
    // vertices, and leaves err unchanged.
    if (minimal && settings.facesOn &&
        (settings.faceStyle == KivFaceStyle::Normals ||
         settings.faceStyle == KivFaceStyle::PaintMask)) {
        return;
    }
    renderer.BindEngineInfo(camera, fFrame.fState, supports);
    fRenderers.BindPassSequence();
    // The sign of the aperture does not matter: -0.05 turns depth of field on, 0 leaves it off.
    // Picture-in-picture views are drawn without it.
    const bool depthOfField =
        std::fabs(state.depthOfFieldAperture) >= kSmallestAperture &&
        settings.rendererChoice != KivRendererChoice::OpenGLWithoutFinalQuality &&
        !fFrame.fRenderingPictureInPicture;
    // Depth of field is chosen ahead of the multi-pass styles, so a sketch or cartoon section with
    // an open aperture goes to RenderDOF.
    if (depthOfField) {
        RenderDOF(err, camera, lenticular);
    } else if (const char* document = MultiPassDocument(primary)) {
        RenderMultiPassGraph(err, document);
    } else {
        renderer.RenderScene(err);
    }
}

void KivGLEngine::RenderMultiPassGraph(int& err, const char* document) {
    RenderXMLMultiPass(err, document);
}
