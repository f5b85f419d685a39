/*
 * Draws boxes as lines, points or solid sides by streaming their corners through short-lived
 * vertex streamers. The render methods set the state for their kind of pass and then stream the
 * geometry, while the emitters leave most state to whoever calls them. Corners are named by one
 * bit per axis throughout, so the side table, the outline and the point loop share one way of
 * addressing the box. The renderer supplies the bound mode, colour, blending and clip plane.
 */
#include "engine/gl/renderer/KivGLBoundingBoxes.h"

#include <GL/glew.h>

#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/shared/KivVolumeSlice.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The corner of the box picked by one bit per axis: x (4), y (2), z (1); clear is minimum.
struct Corners {
    // Minimum and maximum sit at index 0 and 1 of each axis, so a corner's bit serves directly as
    // the index.
    explicit Corners(const KivBoundingBox& box)
        : x{box.xMin, box.xMax}, y{box.yMin, box.yMax}, z{box.zMin, box.zMax} {}
    void Add(KivGLVertexStreamer& streamer, int xi, int yi, int zi) const {
        streamer.AddVertex(x[xi], y[yi], z[zi]);
    }
    float x[2], y[2], z[2];
};

// The release runs whether or not anything was drawn, so the pushed resources do not outlive the
// call.
void DrawAndRelease(KivGLVertexStreamer& streamer) {
    streamer.PushOntoGPU();
    if (!streamer.NothingToDraw()) streamer.Draw();
    streamer.ReleaseGPUResources();
}

// One side of the box: its outward normal and four corners as (x, y, z) bit triples.
struct Side {
    float normal[3];
    int corners[4][3];
};

// Corners follow the side's perimeter, so no quad crosses itself. The outward direction comes from
// the normal and not from the winding: the first two sides run the same way round with opposite
// normals.
constexpr Side kSides[6] = {
    {{0, 0, -1}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
    {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
    {{0, -1, 0}, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}},
    {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
    {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
    {{1, 0, 0}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}}},
};

}  // namespace

// The base 0x010203 gives 1/255, 2/255 and 3/255. The cast to unsigned keeps the shifts well
// defined for negative bases; −1 becomes white.
void KivFaceIDBaseColor(int faceIdBase, float (&rgba)[4]) {
    const auto base = static_cast<uint32_t>(faceIdBase);
    rgba[0] = static_cast<float>((base >> 16) & 255u) / 255.0f;
    rgba[1] = static_cast<float>((base >> 8) & 255u) / 255.0f;
    rgba[2] = static_cast<float>(base & 255u) / 255.0f;
    rgba[3] = 1.0f;
}

void KivGLBoundingBoxes::EmitBoundingBoxOutline(const KivBoundingBox* box) const {
    if (box == nullptr) return;
    const Corners c(*box);
    for (int zi = 0; zi < 2; ++zi) {
        // Each end of the box needs its own streamer, because a line loop closes on itself and a
        // shared one would join both ends into a single loop.
        KivGLVertexStreamer loop(kKivStreamerLineLoop, 0);
        c.Add(loop, 0, 0, zi);
        c.Add(loop, 1, 0, zi);
        c.Add(loop, 1, 1, zi);
        c.Add(loop, 0, 1, zi);
        DrawAndRelease(loop);
    }
    KivGLVertexStreamer lines(kKivStreamerLines, 0);
    const int posts[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& post : posts) {
        c.Add(lines, post[0], post[1], 0);
        c.Add(lines, post[0], post[1], 1);
    }
    DrawAndRelease(lines);
    if (fRenderer.fCrossSectionInputs.fClipPlane.fEnabled) EmitClipPlaneCut(*box);
}

void KivGLBoundingBoxes::EmitClipPlaneCut(const KivBoundingBox& box) const {
    KivVolumeSlice slice;
    fRenderer.fCrossSectionInputs.fClipPlane.ConvertClipPlaneAvatarToVolumeSlice(slice);
    slice.ClipAgainsBoundingBox(&box);
    slice.PrepareVertexArray(nullptr, nullptr);
    // A line needs two points, so a plane that leaves fewer draws nothing.
    if (slice.pointCount < 2) return;
    KivGLVertexStreamer loop(kKivStreamerLineLoop, kKivStreamUVWs);
    slice.AddVerticesToVertexEmitter(loop, false);
    DrawAndRelease(loop);
}

// Sets no colour itself: the caller sets the constant colour beforehand, and disabling vertex
// colours lets it take effect.
void KivGLBoundingBoxes::EmitBoundingBoxSides(const KivBoundingBox* box) const {
    if (box == nullptr) return;
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    writelog("Emitting Bounding Box Sides!");
    const Corners c(*box);
    KivGLVertexStreamer quads(kKivStreamerQuads, kKivStreamNormals);
    for (const Side& side : kSides) {
        quads.SetNormal(side.normal[0], side.normal[1], side.normal[2]);
        for (const auto& corner : side.corners)
            c.Add(quads, corner[0], corner[1], corner[2]);
    }
    DrawAndRelease(quads);
}

// Does not restore what it changes, so line smoothing stays off and the colour stays set after the
// pass.
void KivGLBoundingBoxes::ApplyWireState() const {
    glDisable(GL_LINE_SMOOTH);
    // Line width and point size alike, checked for GL errors.
    fRenderer.SetLineWidthForWireframeRendering();
    const float* colour = fRenderer.fRenderMode.fColor;
    KivActivateDefaultShader();
    KivSetConstantColor4f(colour[0], colour[1], colour[2], 1.0f);
    fRenderer.SetDefaultBlendModeForMarvaneDocumentRendering();
}

void KivGLBoundingBoxes::RenderBoundingBoxOutline(const KivBoundingBox* box) const {
    ApplyWireState();
    EmitBoundingBoxOutline(box);
}

void KivGLBoundingBoxes::RenderBoundingBoxCornerVertices(const KivBoundingBox* box) const {
    // The state is applied before the null test, so a null box still changes it, as in the outline
    // pass.
    ApplyWireState();
    if (box == nullptr) return;
    const Corners c(*box);
    KivGLVertexStreamer points(kKivStreamerPoints, 0);
    for (int corner = 0; corner < 8; ++corner)
        c.Add(points, (corner >> 2) & 1, (corner >> 1) & 1, corner & 1);
    DrawAndRelease(points);
}

// Without the depth test, sides at the back are drawn as well. The test is enabled at the end
// whatever its state was before, so a caller that had it off must disable it again.
void KivGLBoundingBoxes::RenderBoundingBoxFaces(const KivBoundingBox* box) const {
    RCONTEXT()->DisableDepthTest();
    fRenderer.SetDefaultBlendModeForMarvaneDocumentRendering();
    KivActivateDefaultShader();
    KivSetConstantColor4fv(kWhite);
    EmitBoundingBoxSides(box);
    RCONTEXT()->EnableDepthTest();
}

void KivGLBoundingBoxes::RenderBoundingBox(const KivMesh* mesh, bool untransformed) const {
    if (mesh == nullptr || !fRenderer.GLUsable()) return;
    const KivBoundingBox* box = untransformed ? &mesh->untransformedBox : &mesh->boundingBox;
    // The bound kind picks the primitive; other kinds draw nothing.
    switch (fRenderer.fRenderMode.fKind) {
        case KivRenderModeKind::Faces:
            RenderBoundingBoxFaces(box);
            break;
        case KivRenderModeKind::Edges:
            RenderBoundingBoxOutline(box);
            break;
        case KivRenderModeKind::Vertices:
            RenderBoundingBoxCornerVertices(box);
            break;
        default:
            break;
    }
}

// Unlike the faces pass, this leaves depth test and blending as the caller set them; blending
// would mix the colours and so yield wrong IDs. GL usability is not tested here, so the caller has
// to ensure it.
void KivGLBoundingBoxes::IterateFaceIDsBBOX(const KivMesh* mesh, int faceIdBase,
                                            const KivDisplayListNode* node) const {
    if (mesh == nullptr || !IsNodeVisibleInGL(node) || mesh->kind == KivMeshKind::GroundPlane)
        return;
    float colour[4];
    KivFaceIDBaseColor(faceIdBase, colour);
    KivActivateDefaultShader();
    KivSetConstantColor4fv(colour);
    EmitBoundingBoxSides(&mesh->untransformedBox);
}
