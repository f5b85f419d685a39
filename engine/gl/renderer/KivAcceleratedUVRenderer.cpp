/*
 * Draws a mesh's faces laid out in texture space, as face ids, wireframe, textures or baked
 * normals, through OpenGL or a software rasterizer. A frame prepares the GL programs, rebuilds the
 * triangle caches if the geometry stamp demands it, draws them, and for 32-bit output reads an FBO
 * back into the host's buffer. Triangles go either to one plain cache or to textured caches keyed
 * by texture and material. Texture ids are indices into one growing list, so pointers into it do
 * not survive another load. The render state, display list and output buffer are borrowed from the
 * caller.
 */
#include "engine/gl/renderer/KivAcceleratedUVRenderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "base/source/KivLog.h"
#include "base/source/KivStack.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "scene/source/KivDegenerateFace.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivSceneTextures.h"
#include "scene/source/KivTangentFrames.h"
#include "scene/source/KivTexturePurpose.h"
#include "scene/source/KivTriangleTangentFrame.h"
#include "softraster/KivSimpleRasterizer.h"
#include "softraster/KivSoftwareRasterizerShaderPack.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// Corners closer than this in every texture coordinate collapse the triangle.
constexpr float kCoincidentUV = 1e-7f;
// Compared with a squared length: 1e-24 stands for a cross product 1e-12 long. Two edges of 1e-6
// at right angles give exactly that, so smaller triangles are dropped.
constexpr float kDegenerateNormal2 = 1e-24f;
// Also a squared length, so the real limit is 0.001. A vector 0.0005 long has the square 2.5e-7
// and counts as having no direction.
constexpr float kShortVector2 = 1e-6f;
constexpr float kTinyComponent = 1e-12f;
// The channel positions of the host's blue, green, red, alpha order and of RGBA.
constexpr int16_t kHostChannelOrder[4] = {2, 1, 0, 3};
constexpr int16_t kRGBAChannelOrder[4] = {0, 1, 2, 3};

// The right and bottom edges are exclusive: left 10 and right 74 give a width of 64. An inverted
// rectangle gives a negative width, which callers catch by testing for values below 1.
int RectWidth(const KivVRect& r) {
    return r.right - r.left;
}
int RectHeight(const KivVRect& r) {
    return r.bottom - r.top;
}

// The mode queries go through this so that they answer false, and do not dereference null, while
// no state is bound.
const KivRenderSettings* Settings(const RenderState* state) {
    return state != nullptr ? &state->settings : nullptr;
}

// Polygons with more corners are not split here; the caching code skips a face that fails this
// test. Texture-coordinate and normal indices may be null, since the callers then fall back to the
// vertex indices.
bool IsTriangle(const KivFace& face) {
    return face.cornerCount == 3 && face.vertexIndices != nullptr;
}

// Scales the xyz part to length 1 and sets w to 0: (3, 4, 0) becomes (0.6, 0.8, 0). Vectors
// shorter than 0.001 yield the fallback as given, without normalising it.
gml::Vector4f Normalized3(const gml::Vector4f& v, const gml::Vector4f& fallback) {
    const float len2 = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    // Written as a negated >= so that a NaN length, for which the comparison is false, also takes
    // the fallback.
    if (!(len2 >= kShortVector2)) return fallback;
    const float inv = 1.0f / std::sqrt(len2);
    return gml::Vector4f(v.x() * inv, v.y() * inv, v.z() * inv, 0.0f);
}

// Reads one corner's vector from an indexed host array. A missing array or an index outside it
// gives the zero vector, which Normalized3 then turns into its caller's fallback, so incomplete
// meshes need no further checks.
gml::Vector4f Row3(const float (*array)[3], int count, const int32_t* indices, int corner) {
    if (array == nullptr || indices == nullptr) return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const int i = indices[corner];
    if (i < 0 || i >= count) return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return gml::Vector4f(array[i][0], array[i][1], array[i][2], 0.0f);
}

// The face-ID colour of a global face id: bytes (id >> 16, id >> 8, id) of red, green, blue.
void FaceIDBytes(uint32_t id, uint8_t rgb[3]) {
    // Id 66051 is 0x010203 and gives the bytes 1, 2, 3. Three bytes hold ids up to 16777215;
    // higher bits are dropped, so 16777216 gives the same colour as 0.
    rgb[0] = uint8_t((id >> 16) & 255u);
    rgb[1] = uint8_t((id >> 8) & 255u);
    rgb[2] = uint8_t(id & 255u);
}

// Visits the nodes level by level. The order matters beyond the drawing: the cache builder adds up
// face counts along it to form global face ids, so another order would give the same face another
// id.
template <class Visit>
void WalkBreadthFirst(KivDisplayListNode* root, Visit visit) {
    KivStack queue(true);
    if (root != nullptr) queue.Push(root);
    while (KivDisplayListNode* node = queue.Pop()) {
        // The children are queued before the node is visited, so the visitor sees a node whose
        // links have already been read. The loop ends when Pop returns null.
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            queue.Push(child);
        visit(*node);
    }
}

// Points the process-wide host texture provider at one made from the render state for the
// duration of a texture load.
class StHostTextureProviderFromState {
  public:
    // The previous provider is saved first and the new one is published once it has been filled,
    // so a load never meets a half-made provider. Saving the old pointer also lets such scopes
    // nest.
    explicit StHostTextureProviderFromState(const RenderState& state)
        : fSaved(gHostTextureProvider) {
        MakeKivHostTextureRequestProviderFromRenderState(fProvider, state);
        gHostTextureProvider = &fProvider;
    }
    ~StHostTextureProviderFromState() { gHostTextureProvider = fSaved; }
    // A copy would restore the global twice, and a provider copied along with it would no longer
    // be the one the global points at.
    StHostTextureProviderFromState(const StHostTextureProviderFromState&) = delete;
    StHostTextureProviderFromState& operator=(const StHostTextureProviderFromState&) = delete;

  private:
    KivHostTextureProvider fProvider;
    KivHostTextureProvider* fSaved;
};

}  // namespace

// The cached textures as the software shaders see them: by index, with their pixels.
class KivAcceleratedUVRenderer::TextureList final : public KivSoftwareTextureList {
  public:
    // Holds a reference to the renderer's vector and not a copy, so textures cached after
    // construction become visible here, and clearing the vector empties this list too.
    explicit TextureList(const std::vector<TulCachedTexture>& textures) : fTextures(textures) {}
    std::size_t Count() const override { return fTextures.size(); }
    // The index must be below Count(); it is not checked here. A texture without preserved pixels
    // gives null, which is the case for those whose pixels were dropped after a GL upload.
    const RenderDrawBuffer* PreservedPixels(std::size_t index) const override {
        const RenderDrawBuffer& pixels = fTextures[index].PreservedPixels();
        return pixels.pixels != nullptr ? &pixels : nullptr;
    }

  private:
    const std::vector<TulCachedTexture>& fTextures;
};

// ----- FBO -----------------------------------------------------------------------------------

bool OmnelFBO::CreateOrUpdateDimensions(int32_t width, int32_t height) {
    // An empty size is accepted as nothing to do: the call reports success and leaves an existing
    // target as it is. Otherwise a changed size frees the old target first, while an unchanged one
    // reuses it, so calling this for every buffer is cheap.
    if (width < 1 || height < 1) return true;
    if (width != fWidth || height != fHeight) ReleaseResources();
    if (fFBO != kInvalidGLName) return true;
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    fWidth = width;
    fHeight = height;
    fFBO = uint32_t(gl->GenerateNewRenderTargetID());
    if (fFBO == kInvalidGLName) return false;
    // Makes the new target current for the attachments below and puts the previous one back on
    // every return, including the failing ones. A failure leaves the partly built objects in the
    // members; the caller drops them with ReleaseResources.
    const StRestoreRenderTarget bound(static_cast<int32_t>(fFBO));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    fTexture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->Attach2DTextureToCurrentRenderTargetAsColor(int32_t(texture));
    glBindTexture(GL_TEXTURE_2D, 0);
    // Completeness is checked after the colour attachment and again after the depth buffer, so an
    // unusable colour target is reported before a depth buffer is allocated for it.
    if (!gl->IsCurrentRenderTargetOK()) return false;
    fDepth = uint32_t(gl->GenerateNewRenderBufferForCurrentRenderTargetDepthBuffer(width, height));
    if (!gl->IsCurrentRenderTargetOK()) return false;
    KIV_CHECK_GL();
    return true;
}

// Resets the names and the size together. CreateOrUpdateDimensions reads a valid FBO name as a
// finished target of the stored size, so a stale name would make it skip the rebuild.
void OmnelFBO::ReleaseResources() {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    if (fTexture != kInvalidGLName) {
        const GLuint texture = fTexture;
        glDeleteTextures(1, &texture);
        fTexture = kInvalidGLName;
    }
    int32_t depth = int32_t(fDepth), fbo = int32_t(fFBO);
    gl->DeleteRenderBuffer(depth);
    gl->DeleteRenderTarget(fbo);
    fDepth = kInvalidGLName;
    fFBO = kInvalidGLName;
    fWidth = fHeight = 0;
}

// ----- Object and binding --------------------------------------------------------------------

KivAcceleratedUVRenderer::KivAcceleratedUVRenderer(RenderRecord* record)
    : fShaderPack(std::make_unique<KivSoftwareRasterizerShaderPack>()),
      fTextureList(std::make_unique<TextureList>(fCachedTextures)) {
    // Binding the record also sets the output to the record's destination; that is undone two
    // lines below, so a new renderer has no output until SetTargetDrawBuffer or another bind
    // supplies one.
    BindRenderRecord(record);
    InitializeUVTriangleCaches();
    fOutput = nullptr;
}

void KivAcceleratedUVRenderer::InitializeUVTriangleCaches() {
    fUVTriangleCache = std::make_unique<GLTriangleCache>(true);
    fPerMaterialCaches.clear();
}

KivAcceleratedUVRenderer::~KivAcceleratedUVRenderer() = default;

// A null record leaves the current binding untouched. Otherwise the renderer keeps pointers into
// the record, which therefore has to outlive their use here.
void KivAcceleratedUVRenderer::BindRenderRecord(RenderRecord* record) {
    if (record == nullptr) return;
    BindState(record->displayList, &record->state, &record->overlaySettings);
    fOutput = &record->destination;
}

void KivAcceleratedUVRenderer::BindState(KivDisplayList* list, RenderState* state,
                                         const KivOverlayRenderSettings* canvas) {
    fDisplayList = list;
    fRenderState = state;
    fCanvas = canvas;
}

// Accepts null to detach the output. A non-null buffer gets the host's channel order at once; a
// 32-bit GL readback later replaces it with RGBA order, so the order is set anew with each buffer
// handed in.
void KivAcceleratedUVRenderer::SetTargetDrawBuffer(RenderDrawBuffer* buffer) {
    fOutput = buffer;
    if (fRasterizer) fRasterizer->SetTargetDrawBuffer(buffer);
    if (buffer == nullptr) return;
    std::copy(std::begin(kHostChannelOrder), std::end(kHostChannelOrder), buffer->channelPositions);
    // The FBO takes the output's size, so that no readback leaves it. An FBO that cannot be
    // completed is dropped and the render target put back.
    if (!fSoftwareMode && buffer->bitsPerChannel == 32 &&
        !fFBO.CreateOrUpdateDimensions(RectWidth(buffer->tileRect), RectHeight(buffer->tileRect)))
        fFBO.ReleaseResources();
}

void KivAcceleratedUVRenderer::SwitchSoftwareRenderingMode(bool software) {
    if (software == fSoftwareMode) return;
    // The rasterizer is made before the release and destroyed after it, because the caches being
    // released were bound to it by raw pointer.
    if (software) fRasterizer = std::make_unique<KivSimpleRasterizer>();
    // Has to run before fSoftwareMode changes, since the release uses the old mode to decide
    // between deleting GL objects and dropping preserved pixels. Leaving GL mode therefore needs
    // the GL context still current.
    ReleaseUVRendererGPUResources();
    if (!software) fRasterizer.reset();
    // Outside software mode this binds null. The textured caches need no rebinding: the release
    // above cleared them, and new ones are bound when they are configured.
    fUVTriangleCache->BindSoftwareRasterizer(fRasterizer.get());
    if (fRasterizer) {
        fRasterizer->SetTargetDrawBuffer(fOutput);
        fRasterizer->SetTexelSpaceBilinearSampling(true);
    }
    fSoftwareMode = software;
}

// ----- Modes ---------------------------------------------------------------------------------

const KivUVBakeSettings* KivAcceleratedUVRenderer::Bake() const {
    // May be null even with a state bound. Code that uses the result unchecked relies on a mode
    // query, such as IsNormalRenderingTangentSpace, having tested it first.
    return fRenderState != nullptr ? fRenderState->uvBakeSettings : nullptr;
}

// Without a state the result is one past the last valid purpose. Callers compare with
// kKivUVPurposeCount before indexing a material's maps, so the value reads as no map.
uint32_t KivAcceleratedUVRenderer::Purpose() const {
    return fRenderState != nullptr ? fRenderState->uvTexturePurpose : kKivUVPurposeCount;
}

bool KivAcceleratedUVRenderer::IsFaceIDMode() const {
    const KivRenderSettings* s = Settings(fRenderState);
    return s != nullptr && s->facesOn != 0 && s->faceStyle == KivFaceStyle::FaceIDs;
}

bool KivAcceleratedUVRenderer::IsWireframeMode() const {
    const KivRenderSettings* s = Settings(fRenderState);
    return s != nullptr && s->edgesOn != 0 && s->edgeStyle == KivEdgeStyle::Wireframe;
}

bool KivAcceleratedUVRenderer::IsTextureRemappingMode() const {
    const KivRenderSettings* s = Settings(fRenderState);
    return s != nullptr && s->facesOn != 0 && s->faceStyle == KivFaceStyle::UnlitTexture;
}

// Needs three things at once: the unlit texture style, the bump purpose and the bake switch. When
// it holds, the bake settings are non-null and the texture loaded for the face is the bump map
// itself.
bool KivAcceleratedUVRenderer::IsBumpToNormalMode() const {
    return IsTextureRemappingMode() && Purpose() == uint32_t(KivTexturePurpose::Bump) &&
           Bake() != nullptr && Bake()->bumpToNormal != 0;
}

bool KivAcceleratedUVRenderer::IsNormalRenderingMode() const {
    const KivRenderSettings* s = Settings(fRenderState);
    return s != nullptr && s->facesOn != 0 && s->faceStyle == KivFaceStyle::Normals;
}

// Baking from the full mesh rules tangent space out, even when the tangent-space switch is set;
// such a bake counts as object space in the query below.
bool KivAcceleratedUVRenderer::IsNormalRenderingTangentSpace() const {
    return IsNormalRenderingMode() && Bake() != nullptr && Bake()->tangentSpaceNormals != 0 &&
           Bake()->useFullMesh == 0;
}

// Defined as the complement within the normals style, so one of the two variants always applies
// there, also when no bake settings are given.
bool KivAcceleratedUVRenderer::IsNormalRenderingObjectSpace() const {
    return IsNormalRenderingMode() && !IsNormalRenderingTangentSpace();
}

bool KivAcceleratedUVRenderer::
    IsNormalMapReprojectionFromObjectSpaceToTangentSpaceForMeshSimplificationMode() const {
    return IsNormalRenderingTangentSpace() && Bake()->tangentReprojection != 0;
}

// Tells whether a frame goes through the FBO and a readback. Other GL output is drawn straight
// into whichever render target is current.
bool KivAcceleratedUVRenderer::GL32BitRendering() const {
    return !fSoftwareMode && fOutput != nullptr && fOutput->bitsPerChannel == 32;
}

// ----- Frame ---------------------------------------------------------------------------------

void KivAcceleratedUVRenderer::AcceleratedRenderUVFaces(int& error) {
    error = 0;
    // The FBO must not stay bound after a failed set-up: later frames of the engine would
    // draw into it.
    const std::optional<StRestoreRenderTarget> fbo =
        GL32BitRendering() ? Activate32BitGLBuffer() : std::nullopt;
    // The programs must exist before the caches are built, because a new textured cache copies its
    // program's name when it is configured. On an error the frame ends here without a readback,
    // and the restorer above puts the old render target back.
    SetupUVVertexBuffersShading(error);
    if (error != 0) return;
    CacheUVVertexBuffers();
    RenderUVVertexBuffers();
    if (!fSoftwareMode) {
        // Undoes what the set-up may have left active, namely its own program and line
        // rasterization, so that later drawing in the same context starts from the default shader
        // and filled triangles.
        KivActivateDefaultShader();
        RCONTEXT()->SetTriangleRasterizationToFill();
    }
    if (fbo) ReadBack32BitGLBuffer();
}

// Compiles on first use and keeps the name in the member passed by reference. A failed build
// leaves that member invalid, so the next frame tries again.
bool KivAcceleratedUVRenderer::EnsureProgram(uint32_t& program, const char* vertex,
                                             const char* fragment) {
    if (program == kInvalidGLName) program = KivCreateShaderWarn(vertex, fragment);
    return program != kInvalidGLName && glIsProgram(program) == GL_TRUE;
}

// Chooses and prepares the GL programs for the current mode: texture remapping and normals return
// early after readying theirs, and what remains is face ids, wireframe or plain drawing. Software
// mode needs none of it and leaves the caller's error value alone.
void KivAcceleratedUVRenderer::SetupUVVertexBuffersShading(int& error) {
    if (fSoftwareMode || fRenderState == nullptr) return;
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    auto fail = [&error] {
        error = kKivUVProgramError;
        KivActivateDefaultShader();
    };
    if (IsTextureRemappingMode()) {
        const bool unlit =
            EnsureProgram(fUnlitProgram, "uv_unlit_vertex.glsl", "uv_unlit_fragment.glsl");
        // Required in every remapping frame, also when bump-to-normal is off: a failure of either
        // program stops the frame.
        const bool reproject = EnsureProgram(fNormalsReprojectProgram, "uv_unlit_vertex.glsl",
                                             "uv_normals_reproject_fragment.glsl");
        if (!unlit || !reproject) return fail();
        KivActivateShader(fUnlitProgram);
        // The location is looked up once per program. ReleaseUVRendererGPUResources sets it back
        // to -1 along with deleting the program, because a rebuilt program may place the uniform
        // elsewhere.
        if (fTexLocation < 0) fTexLocation = glGetUniformLocation(fUnlitProgram, "tex");
        glActiveTexture(GL_TEXTURE0);
        if (fTexLocation >= 0) glUniform1i(fTexLocation, 0);
        KivActivateDefaultShader();
        KIV_CHECK_GL();
        return;
    }
    if (IsNormalRenderingMode()) {
        const bool tangent = IsNormalRenderingTangentSpace();
        // A reference to the member, so that EnsureProgram stores the new name where the cache
        // configuration later reads it.
        uint32_t& program = tangent ? fObjectToTangentProgram : fObjectSpaceNormalProgram;
        if (!EnsureProgram(program, "uv_TBN_vertex.glsl",
                           tangent ? "uv_OS2TS_fragment.glsl" : "uv_OSNM_fragment.glsl"))
            return fail();
        KivActivateShader(program);
        KivActivateDefaultShader();
        return;
    }
    error = 0;
    const bool constant = EnsureProgram(fConstantColorProgram, "uv_unlit_vertex.glsl",
                                        "uv_constant_color_fragment.glsl");
    const bool faceIDs =
        EnsureProgram(fFaceIDProgram, "faceid_vertex.glsl", "faceid_fragment.glsl");
    if (!constant || !faceIDs) return fail();
    gl->AlphaBlendStoreTransparency();
    KivActivateShader(fConstantColorProgram);
    if (fConstantColorLocation < 0)
        fConstantColorLocation = glGetUniformLocation(fConstantColorProgram, "iConstantColor");
    const GLint useVertexColors = glGetUniformLocation(fConstantColorProgram, "iUseVertexColors");
    gl->DisableDepthTest();
    if (IsFaceIDMode()) {
        KivActivateShader(fFaceIDProgram);
        // Blending would mix an id's colour with what lies beneath it, and the mixture would read
        // back as the id of some other face.
        gl->DisableBlending();
        gl->SetTriangleRasterizationToFill();
    } else if (IsWireframeMode()) {
        const KivColor& edge = fRenderState->settings.edgeColor;
        // Without overlay settings the edges are drawn fully opaque.
        const float opacity = fCanvas != nullptr ? fCanvas->wireframeEdgeOpacity : 1.0f;
        if (fConstantColorLocation >= 0)
            glUniform4f(fConstantColorLocation, edge.red, edge.green, edge.blue, opacity);
        // The plain cache stores face-id bytes as its vertex colours in wireframe mode too, so the
        // shader is told to leave them out and use the edge colour set above.
        if (useVertexColors >= 0) glUniform1f(useVertexColors, 0.0f);
        gl->SetTriangleRasterizationToWireframe();
        glLineWidth(1.0f);
    }
    // Overrides the blending chosen at the start of this branch: when the output has pixels of its
    // own, drawn values replace the cleared ones instead of being mixed with them.
    if (fOutput != nullptr && fOutput->pixels != nullptr) gl->DisableBlending();
    KIV_CHECK_GL();
}

void KivAcceleratedUVRenderer::RenderUVVertexBuffers() {
    if (fSoftwareMode && fRasterizer) {
        // Pixels that no triangle covers keep the clear colour. For bump-to-normal, 127/255 in red
        // and green is the encoded zero, (0 + 1) × 127/255, so uncovered areas show no tilt; other
        // modes start from transparent black.
        const bool neutralNormals = IsBumpToNormalMode();
        fRasterizer->ClearTargetBuffer(neutralNormals
                                           ? gml::Vector4f(127.0f / 255.0f, 127.0f / 255.0f, 1, 1)
                                           : gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
    // The textured caches are drawn only when the plain cache is empty. They carry their own
    // program and texture, so nothing has to be activated for them here.
    if (fUVTriangleCache->mVertexCount == 0) {
        for (PerMaterialUVTexturedTriangleCache& entry : fPerMaterialCaches)
            if (entry.cache && entry.cache->mVertexCount > 0) entry.cache->DrawTexturedTriangles();
        return;
    }
    // In wireframe and face-id mode the program activated by the set-up must stay in force;
    // elsewhere the cache draws with the default shader.
    fUVTriangleCache->mUseDefaultShader = !(IsWireframeMode() || IsFaceIDMode());
    fUVTriangleCache->DrawTriangles(true);
}

// Returns the object that keeps the FBO bound. The caller must hold it until after the readback,
// since destroying it restores the earlier target. No FBO, for instance after a failed creation,
// gives an empty optional.
std::optional<StRestoreRenderTarget> KivAcceleratedUVRenderer::Activate32BitGLBuffer() {
    if (fSoftwareMode || fFBO.FBOID() == kInvalidGLName) return std::nullopt;
    std::optional<StRestoreRenderTarget> bound(std::in_place, int32_t(fFBO.FBOID()));
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->SetViewport(0, 0, fFBO.Width(), fFBO.Height());
    gl->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
    gl->SetDepthBufferClearValue(1.0f);
    gl->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
    // Both matrices start from identity so that texture coordinates pass through unchanged and
    // nothing remains of the scene's camera; a UV projection, when given, then replaces the
    // projection alone.
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    if (fUVProjection != nullptr) KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, *fUVProjection);
    return bound;
}

void KivAcceleratedUVRenderer::ReadBack32BitGLBuffer() {
    if (fOutput == nullptr || fOutput->pixels == nullptr || fFBO.FBOID() == kInvalidGLName) return;
    const int width = std::min(RectWidth(fOutput->tileRect), fFBO.Width());
    const int height = std::min(RectHeight(fOutput->tileRect), fFBO.Height());
    // A pixel takes 16 bytes, four floats. Rows too short for the width are not read, as the write
    // would run past them. With 8320 bytes per row the row length is 520 pixels, so a 512-pixel
    // tile skips 8 pixels at each row's end.
    if (width > 0 && height > 0 && fOutput->rowBytes >= width * 16) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, fOutput->rowBytes / 16);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, fOutput->pixels);
        // Pack state belongs to the context, so it is put back to 0; otherwise later readbacks
        // elsewhere would inherit this buffer's row length.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    // The floats were requested as RGBA, which differs from the host order that
    // SetTargetDrawBuffer announced.
    std::copy(std::begin(kRGBAChannelOrder), std::end(kRGBAChannelOrder),
              fOutput->channelPositions);
    KIV_CHECK_GL();
}

// Empties the per-material list but keeps the plain cache object for refilling. Whoever calls this
// must also reset fCurrentCache, which indexes the cleared list.
void KivAcceleratedUVRenderer::ReleaseVertexBuffers() {
    fUVTriangleCache->ReleaseGPUResources();
    for (PerMaterialUVTexturedTriangleCache& entry : fPerMaterialCaches)
        if (entry.cache) entry.cache->ReleaseGPUResources();
    fPerMaterialCaches.clear();
}

// Returns the renderer to its state before the first frame, apart from its bindings and mode. GL
// names are deleted, so in GL mode the context that made them must be current.
void KivAcceleratedUVRenderer::ReleaseUVRendererGPUResources() {
    ReleaseVertexBuffers();
    for (uint32_t* program :
         {&fUnlitProgram, &fConstantColorProgram, &fFaceIDProgram, &fNormalsReprojectProgram,
          &fObjectSpaceNormalProgram, &fObjectToTangentProgram}) {
        if (*program != kInvalidGLName && !fSoftwareMode) glDeleteProgram(*program);
        *program = kInvalidGLName;
    }
    fConstantColorLocation = fTexLocation = -1;
    if (fObjectSpaceNormalTexture != kInvalidGLName) {
        const GLuint texture = fObjectSpaceNormalTexture;
        glDeleteTextures(1, &texture);
        fObjectSpaceNormalTexture = kInvalidGLName;
        fObjectSpaceNormalStamp = -1.0;
    }
    if (fFBO.FBOID() != kInvalidGLName) fFBO.ReleaseResources();
    // A stamp of 0 never counts as up to date in CacheUVVertexBuffers, so the next frame refills
    // the caches emptied above.
    fGeometryStamp = 0.0;
    for (TulCachedTexture& texture : fCachedTextures) {
        // What a texture owns depends on the mode: preserved pixels in software, a GL name
        // otherwise. In software its id is just a list index, and passing that to glDeleteTextures
        // could delete an unrelated texture.
        if (fSoftwareMode) {
            texture.DestroyPreservedPixelsCache();
        } else if (texture.HasGLTexture()) {
            const GLuint name = texture.GetGLID();
            glDeleteTextures(1, &name);
            texture.SetGLID(kInvalidGLName);
        }
    }
    fCachedTextures.clear();
    fScratch.reset();
    fCurrentCache = -1;
    fCurrentKey = TulAbstractTextureKey();
    fCurrentMaterial = -1;
}

// ----- Geometry caches -----------------------------------------------------------------------

const KivMesh* KivAcceleratedUVRenderer::GetSimplifiedMesh(const KivMesh* mesh) const {
    // Null means that the mesh itself is to be used, either because the bake asks for the full
    // mesh or because no simplified one is attached.
    if (mesh == nullptr || (Bake() != nullptr && Bake()->useFullMesh != 0)) return nullptr;
    return mesh->simplified;
}

void KivAcceleratedUVRenderer::CacheUVVertexBuffers() {
    if (!fUVTriangleCache || fDisplayList == nullptr || fDisplayList->root == nullptr ||
        fRenderState == nullptr)
        return;
    const double stamp = fRenderState->geometryStamp;
    // Rebuilding is skipped while the host's stamp stays the same. A stamp of 0 or below switches
    // this off, so the caches are then rebuilt each frame. Changes that do not move the stamp do
    // not reach the caches.
    if (stamp > 0.0 && stamp == fGeometryStamp) return;
    ReleaseVertexBuffers();
    // The remembered cache, key and material are a shortcut into the list just cleared; left in
    // place, they could match a new entry at the same index.
    fCurrentCache = -1;
    fCurrentKey = TulAbstractTextureKey();
    fCurrentMaterial = -1;
    fFaceIDCursor = 0;
    const bool filter = fRenderState->faceIDCount > 0 && fRenderState->faceIDs != nullptr;
    const bool simplified =
        IsNormalMapReprojectionFromObjectSpaceToTangentSpaceForMeshSimplificationMode();
    // Global id of the current mesh's first face. With meshes of 10 and 4 faces the second starts
    // at 10, so its face 2 has id 12. Ground planes are not cached but still use up their ids.
    int base = 0;
    WalkBreadthFirst(fDisplayList->root, [&](KivDisplayListNode& node) {
        if (node.kind != KivNodeKind::Mesh || node.mesh == nullptr) return;
        const KivMesh* mesh = simplified ? node.mesh->simplified : node.mesh;
        const int count = mesh != nullptr ? mesh->faceCount : 0;
        if (!filter || fFaceIDCursor < fRenderState->faceIDCount)
            if (mesh != nullptr && mesh->kind != KivMeshKind::GroundPlane)
                CacheUVVertexBuffersForMesh(mesh, base, &node);
        base += count;
    });
    // The triangles are collected in full first and uploaded once, after the walk over the nodes
    // has finished.
    fUVTriangleCache->PushOntoGPU();
    for (PerMaterialUVTexturedTriangleCache& entry : fPerMaterialCaches)
        entry.cache->PushOntoGPU();
    fGeometryStamp = stamp;
    const KivVRect rect = fOutput != nullptr ? fOutput->tileRect : KivVRect{};
    fOutputRect[0] = rect.top;
    fOutputRect[1] = rect.left;
    fOutputRect[2] = rect.bottom;
    fOutputRect[3] = rect.right;
    ++fBuildCount;
}

// Adds one mesh's visible faces, either all of them or those in the host's id list. The list
// cursor is a member, so the next mesh continues where this one stopped.
void KivAcceleratedUVRenderer::CacheUVVertexBuffersForMesh(const KivMesh* mesh, int base,
                                                           const KivDisplayListNode* node) {
    if (mesh->kind == KivMeshKind::GroundPlane || mesh->faces == nullptr) return;
    const bool filter = fRenderState->faceIDCount > 0 && fRenderState->faceIDs != nullptr;
    if (!filter) {
        for (int face = 0; face < mesh->faceCount; ++face)
            if (CheckFaceVisibility(mesh, face, node))
                CacheUVVertexBuffersAddFaceTriangles(mesh, face, base);
        return;
    }
    const uint32_t* ids = fRenderState->faceIDs;
    // The host's ids must ascend. With ids 3 and 12 and meshes of 10 and 4 faces, the first mesh
    // takes 3 and stops at 12; the second, with base 10, takes 12 as its face 2. An id still below
    // the base ends this mesh's work.
    if (int64_t(ids[fFaceIDCursor]) < base) return;
    while (fFaceIDCursor < fRenderState->faceIDCount) {
        const int64_t face = int64_t(ids[fFaceIDCursor]) - base;
        if (face >= mesh->faceCount) break;
        // Advanced before the visibility test, so a hidden face uses up its id and does not hold
        // back the ones after it.
        ++fFaceIDCursor;
        if (CheckFaceVisibility(mesh, int(face), node))
            CacheUVVertexBuffersAddFaceTriangles(mesh, int(face), base);
    }
}

void KivAcceleratedUVRenderer::GetTriangleVerticesAndColors(const KivMesh* used, const KivFace& f,
                                                            const KivTextureMatProp& map, bool wrap,
                                                            bool simplified,
                                                            gml::Vector4f (&corners)[3],
                                                            gml::Vector4f (&colours)[3]) const {
    const bool wrapAxes[2] = {false, false};
    for (int c = 0; c < 3; ++c) {
        // Meshes without separate texture-coordinate indices use the vertex index for the
        // coordinates as well.
        const int uvIndex = f.uvIndices != nullptr ? f.uvIndices[c] : f.vertexIndices[c];
        float uv[4];
        if (simplified) {
            // The simplified mesh's stored coordinates are clamped into [0, 1] before the
            // map's tiling, on a copy: the host's arrays stay as they are.
            GetVertexTextureCoordinates(uv, used, uvIndex, nullptr, false, wrapAxes);
            uv[0] = std::clamp(uv[0], 0.0f, 1.0f);
            uv[1] = std::clamp(uv[1], 0.0f, 1.0f);
            KivTransformTextureCoordinates(&map, uv[0], uv[1]);
        } else {
            GetVertexTextureCoordinates(uv, used, uvIndex, &map, wrap, wrapAxes);
        }
        // The texture coordinate becomes the drawn position, with z 0 and w 1: a corner at (0.25,
        // 0.5) is drawn there whatever its place in space.
        corners[c] = gml::Vector4f(uv[0], uv[1], 0.0f, 1.0f);
        colours[c] = gml::Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        // Colours are read at the corner's texture-coordinate index, which must lie inside
        // the colour array.
        if (used->colors != nullptr && uvIndex >= 0 && uvIndex < used->colorCount)
            colours[c] = gml::Vector4f(used->colors[uvIndex][0], used->colors[uvIndex][1],
                                       used->colors[uvIndex][2], 1.0f);
    }
}

// Lays one face out in texture space and files it by mode: normals, a reparameterized or a plainly
// textured triangle go to a cache for texture and material; everything else goes to the plain
// cache coloured by face id. Faces that are not triangles, have a bad index or collapse are
// skipped.
void KivAcceleratedUVRenderer::CacheUVVertexBuffersAddFaceTriangles(const KivMesh* mesh, int face,
                                                                    int base) {
    const uint32_t purpose = Purpose();
    const bool reprojection =
        IsNormalMapReprojectionFromObjectSpaceToTangentSpaceForMeshSimplificationMode();
    // One face index serves the full and the simplified mesh: it must exist in the one used.
    const KivMesh* simplified = GetSimplifiedMesh(mesh);
    const KivMesh* used = simplified != nullptr ? simplified : mesh;
    if (face < 0 || face >= mesh->faceCount || face >= used->faceCount || used->faces == nullptr)
        return;
    const KivFace& f = used->faces[face];
    if (!IsTriangle(f)) return;
    // The material comes from the mesh passed in, even when the corners are taken from its
    // simplified version.
    const KivMaterial* material = KivGetMaterialDL(fDisplayList, mesh->faces[face].materialIndex);
    static const KivTextureMatProp kAbsentMap{};
    const KivTextureMatProp* map =
        (material != nullptr && purpose < kKivUVPurposeCount && !reprojection)
            ? &material->maps[purpose]
            : &kAbsentMap;
    // Wrapping is decided from the full mesh's coordinates, so it is not applied to corners taken
    // from a simplified mesh.
    const bool wrap =
        used == mesh && !reprojection && DoesFaceNeedTextureCoordinateWrapping(mesh, face, map);
    gml::Vector4f corners[3];
    gml::Vector4f colours[3];
    GetTriangleVerticesAndColors(used, f, *map, wrap, used != mesh, corners, colours);
    auto coincident = [&](int c) {
        return std::fabs(corners[c].x() - corners[0].x()) < kCoincidentUV &&
               std::fabs(corners[c].y() - corners[0].y()) < kCoincidentUV;
    };
    // Corners 1 and 2 are compared with corner 0. Since the coordinates are the drawn positions,
    // such a triangle would cover no pixels.
    if (coincident(1) || coincident(2)) return;
    // Must come before the vertex positions are read, both in the degeneracy test and just below
    // it.
    for (int c = 0; c < 3; ++c)
        if (f.vertexIndices[c] < 0 || f.vertexIndices[c] >= used->vertexCount) return;
    if (KivIsDegenerateFace(const_cast<KivFace&>(f), used->vertices, 1e-12f)) return;
    const float* p0 = used->vertices[f.vertexIndices[0]];
    const float* p1 = used->vertices[f.vertexIndices[1]];
    const float* p2 = used->vertices[f.vertexIndices[2]];
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < kDegenerateNormal2) return;

    const uint64_t style = fRenderState->settings.faceStyle;
    if (style == KivFaceStyle::Normals) return AddNormalTriangle(used, face, corners, colours);
    if (style == KivFaceStyle::UnlitTexture && used != mesh &&
        fRenderState->settings.unlitTextureShowsTexture == 0)
        return AddReparameterizedTriangle(corners, colours, mesh, used, face);
    if (style == KivFaceStyle::UnlitTexture && fRenderState->settings.unlitTextureShowsTexture) {
        if (GLTexturedTriangleCache* cache = GetUVTexturedCacheForFace(mesh, face)) {
            const float uvs[6] = {corners[0].x(), corners[0].y(), corners[1].x(),
                                  corners[1].y(), corners[2].x(), corners[2].y()};
            // The texture-space frame: bump-to-normal writes its normals in it.
            static constexpr float kU[9] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
            static constexpr float kV[9] = {0, 1, 0, 0, 1, 0, 0, 1, 0};
            cache->AddTexturedTriangle(corners, uvs, colours, kU, kV);
        }
        // Reached also when no cache could be had: the triangle is then left out and does not fall
        // through to the face-id colouring.
        return;
    }
    uint8_t rgb[3];
    FaceIDBytes(uint32_t(base + face), rgb);
    fUVTriangleCache->AddTriangle(corners[0], corners[1], corners[2], rgb);
}

namespace {

gml::Vector4f Cross3(const gml::Vector4f& a, const gml::Vector4f& b) {
    return gml::Vector4f(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                         a.x() * b.y() - a.y() * b.x(), 0.0f);
}
float Dot3(const gml::Vector4f& a, const gml::Vector4f& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}
// Leaves a zero vector as it is, where Normalized3 would give a fallback. Short vectors are
// normalised too, so callers that care test the length first.
gml::Vector4f Unit3(const gml::Vector4f& v) {
    const float len2 = Dot3(v, v);
    return len2 > 0.0f ? v * (1.0f / std::sqrt(len2)) : v;
}

}  // namespace

// The z component is twice the signed area of the face in texture space. Corners (0, 0), (1, 0),
// (0, 1) give 1, and the reverse order gives -1, which marks a mirrored layout. Larger polygons
// are judged by their first, second and last corners.
gml::Vector4f KivAcceleratedUVRenderer::CalculateUVWindingVector(const KivMesh* mesh, int face) {
    const KivFace& f = mesh->faces[face];
    const int32_t* indices = f.uvIndices != nullptr ? f.uvIndices : f.vertexIndices;
    auto uv = [&](int corner) {
        const int i = indices[corner];
        return i >= 0 && i < mesh->uvCount ? gml::Vector4f(mesh->uvs[i][0], mesh->uvs[i][1], 0, 0)
                                           : gml::Vector4f(0, 0, 0, 0);
    };
    const gml::Vector4f a = uv(1) - uv(0), b = uv(f.cornerCount - 1) - uv(0);
    return gml::Vector4f(0.0f, 0.0f, a.x() * b.y() - a.y() * b.x(), 0.0f);
}

// Draws the full mesh's texture into the simplified mesh's layout: positions come from the
// simplified face, sampling coordinates from the full face with the same index. The tangent and
// binormal stored with the corners tell a normal-writing shader how the full face's frame lies
// within the simplified one.
void KivAcceleratedUVRenderer::AddReparameterizedTriangle(const gml::Vector4f positions[3],
                                                          const gml::Vector4f colours[3],
                                                          const KivMesh* mesh,
                                                          const KivMesh* simplified, int face) {
    const KivFace& full = mesh->faces[face];
    if (!IsTriangle(full)) return;
    GLTexturedTriangleCache* cache = GetUVTexturedCacheForFace(mesh, face);
    if (cache == nullptr) return;
    const KivMaterial* material = KivGetMaterialDL(fDisplayList, full.materialIndex);
    static const KivTextureMatProp kAbsentMap{};
    const uint32_t purpose = Purpose();
    // Bump-to-normal takes the untransformed coordinates, because the bump map's transformation
    // already travels as a matrix in the cache's bump parameters.
    const KivTextureMatProp* map =
        material != nullptr && purpose < kKivUVPurposeCount && !IsBumpToNormalMode()
            ? &material->maps[purpose]
            : &kAbsentMap;
    const bool noWrap[2] = {false, false};
    float uvs[6];
    for (int c = 0; c < 3; ++c) {
        const int uvIndex = full.uvIndices != nullptr ? full.uvIndices[c] : full.vertexIndices[c];
        float uv[4];
        GetVertexTextureCoordinates(uv, mesh, uvIndex, map, false, noWrap);
        uvs[2 * c] = uv[0];
        uvs[2 * c + 1] = uv[1];
    }

    // The full face's tangent frame expressed in the simplified face's frame.
    gml::Vector4f fullT, fullB, simpleT, simpleB;
    KivCalculateSSETangentBinormalForFace(fullT, fullB, mesh, face, false, nullptr);
    KivCalculateSSETangentBinormalForFace(simpleT, simpleB, simplified, face, false, nullptr);
    gml::Vector4f tangent(1.0f, 0.0f, 0.0f, 0.0f), binormal(1.0f, 0.0f, 0.0f, 0.0f);
    gml::Vector4f n = Cross3(simpleT, simpleB);
    const int32_t* normalIndices =
        full.normalIndices != nullptr ? full.normalIndices : full.vertexIndices;
    // Turns n to the side of the full mesh's stored normals. The first usable corner decides; a
    // normal exactly perpendicular to n says nothing about the side, so the next corner is tried.
    for (int c = 0; c < 3 && mesh->normals != nullptr; ++c) {
        const int i = normalIndices[c];
        if (i < 0 || i >= mesh->normalCount) continue;
        const float d = Dot3(
            n, gml::Vector4f(mesh->normals[i][0], mesh->normals[i][1], mesh->normals[i][2], 0.0f));
        if (d < 0.0f) n = n * -1.0f;
        if (d != 0.0f) break;
    }
    // Rebuilds the second axis at right angles to both t and n, then picks the sign nearer to the
    // given binormal. The frame thus keeps its handedness even when the binormal was skewed.
    auto secondAxis = [&n](const gml::Vector4f& t, const gml::Vector4f& b) {
        gml::Vector4f axis = Cross3(t, n);
        if (Dot3(axis, b) < 0.0f) axis = axis * -1.0f;
        return axis;
    };
    gml::Vector4f fullA = secondAxis(fullT, fullB), simpleA = secondAxis(simpleT, simpleB);
    if (CalculateUVWindingVector(simplified, face).z() < 0.0f) simpleA = simpleA * -1.0f;
    // A missing or collapsed direction would make the division below meaningless, so the preset
    // vectors stay in use then.
    if (Dot3(n, n) >= kShortVector2 && Dot3(fullA, fullA) >= kShortVector2 &&
        Dot3(simpleA, simpleA) >= kShortVector2 && Dot3(simpleT, simpleT) >= kShortVector2) {
        n = Unit3(n);
        const gml::Vector4f rows[3] = {Unit3(simpleT), Unit3(simpleA), n};
        const float det = Dot3(rows[0], Cross3(rows[1], rows[2]));
        // Three unit rows have a determinant near 0 when they lie almost in one plane; no unique
        // coordinates exist in that case.
        if (std::fabs(det) > 1e-12f) {
            // v × inverse(rows) solves v = c0 r0 + c1 r1 + c2 r2 by Cramer's rule.
            auto inFrame = [&](const gml::Vector4f& v) {
                // Gives v's coordinates along the three rows. With rows (0, 1, 0), (-1, 0, 0), (0,
                // 0, 1) the determinant is 1 and v = (1, 0, 0) gives (0, -1, 0), since v is minus
                // the second row.
                return gml::Vector4f(Dot3(v, Cross3(rows[1], rows[2])) / det,
                                     Dot3(rows[0], Cross3(v, rows[2])) / det,
                                     Dot3(rows[0], Cross3(rows[1], v)) / det, 0.0f);
            };
            auto finiteOr = [](const gml::Vector4f& v, const gml::Vector4f& fallback) {
                return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z())
                           ? v
                           : fallback;
            };
            tangent = finiteOr(inFrame(Unit3(fullT)), tangent);
            binormal = finiteOr(inFrame(Unit3(fullA)), binormal);
        }
    }
    // One frame serves the whole triangle, so the same vectors are repeated for its three corners.
    float tangents[9], binormals[9];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) {
            tangents[3 * c + k] = tangent[k];
            binormals[3 * c + k] = binormal[k];
        }
    cache->AddTexturedTriangle(positions, uvs, colours, tangents, binormals);
}

// Stores the mesh's normals with the drawn triangle, in place of vertex colours, together with a
// tangent and binormal per corner from which the normal programs build their frame.
void KivAcceleratedUVRenderer::AddNormalTriangle(const KivMesh* mesh, int face,
                                                 const gml::Vector4f corners[3],
                                                 const gml::Vector4f colours[3]) {
    GLTexturedTriangleCache* cache = GetUVTexturedCacheForFace(mesh, face);
    if (cache == nullptr) return;
    const KivFace& f = mesh->faces[face];
    const KivUVBakeSettings* bake = Bake();
    // Per-face frames are used only when tangent-space baking, flat frames and reprojection are
    // all requested; otherwise the frames come from the mesh's per-vertex arrays.
    const bool flat = bake != nullptr && bake->tangentSpaceNormals != 0 &&
                      bake->flatTangentFrames != 0 && bake->tangentReprojection != 0;
    gml::Vector4f flatT, flatB, flatN;
    if (flat) GetTriangleFaceNormalTangentBinormal(flatT, flatB, flatN, mesh, face, nullptr);
    const gml::Vector4f tiny(kTinyComponent, kTinyComponent, kTinyComponent, 0.0f);
    float tangents[9], binormals[9];
    gml::Vector4f normalColours[3];
    for (int c = 0; c < 3; ++c) {
        const gml::Vector4f t =
            flat ? flatT
                 : Normalized3(Row3(mesh->tangents, mesh->tangentCount, f.vertexIndices, c), tiny);
        const gml::Vector4f b =
            flat
                ? flatB
                : Normalized3(Row3(mesh->binormals, mesh->binormalCount, f.vertexIndices, c), tiny);
        for (int k = 0; k < 3; ++k) {
            tangents[3 * c + k] = t[k];
            binormals[3 * c + k] = b[k];
        }
        const int32_t* normalIndices =
            f.normalIndices != nullptr ? f.normalIndices : f.vertexIndices;
        // Corners without a usable normal get (0, 0, 1). On the GPU path that is stored as
        // (127/255, 127/255, 254/255), while software keeps the signed numbers because its colours
        // are floats.
        const gml::Vector4f n =
            Normalized3(Row3(mesh->normals, mesh->normalCount, normalIndices, c),
                        gml::Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        // The GPU receives the normal in the colour attribute as (n + 1) × 127/255.
        normalColours[c] = fSoftwareMode ? gml::Vector4f(n.x(), n.y(), n.z(), 0.0f)
                                         : gml::Vector4f((n.x() + 1.0f) * kNormalEncodeScale,
                                                         (n.y() + 1.0f) * kNormalEncodeScale,
                                                         (n.z() + 1.0f) * kNormalEncodeScale, 0.0f);
    }
    (void)colours;
    // Sampling coordinates equal the drawn positions, so the maps are read at the very place where
    // the result is written.
    const float uvs[6] = {corners[0].x(), corners[0].y(), corners[1].x(),
                          corners[1].y(), corners[2].x(), corners[2].y()};
    cache->AddTexturedTriangle(corners, uvs, normalColours, tangents, binormals);
}

// ----- Textured caches and cached textures ---------------------------------------------------

GLTexturedTriangleCache* KivAcceleratedUVRenderer::GetUVTexturedCacheForFace(const KivMesh* mesh,
                                                                             int face) {
    // Finds or makes the cache for the face's texture and material, loading the texture on first
    // use. Null means that the triangle cannot be drawn, for want of a valid purpose or material.
    // The material is part of the match because base colour and map transformations differ between
    // materials that share a texture.
    const uint32_t purpose = Purpose();
    if (purpose >= kKivUVPurposeCount) return nullptr;
    const int material = mesh->faces[face].materialIndex;
    const int id = SoftwareCacheTextureForMaterialAndTextureType(material, purpose);
    const TulCachedTexture* texture = GetCachedTextureByCacheID(id);
    if (texture == nullptr) return nullptr;
    // A copy: configuring a new cache may cache more textures and move the list.
    const TulAbstractTextureKey key = texture->TextureKey();
    // Two null keys count as equal and a null key never equals a real one, so faces without a
    // texture share one cache per material.
    auto sameKey = [](const TulAbstractTextureKey& a, const TulAbstractTextureKey& b) {
        if (a.IsNullKey() || b.IsNullKey()) return a.IsNullKey() == b.IsNullKey();
        return TulTextureKeysMatch(a, b);
    };
    // Neighbouring faces mostly share a material, so the last result is tried before the list is
    // searched.
    if (sameKey(key, fCurrentKey) && material == fCurrentMaterial && fCurrentCache >= 0 &&
        fCurrentCache < int(fPerMaterialCaches.size())) {
        PerMaterialUVTexturedTriangleCache& entry = fPerMaterialCaches[fCurrentCache];
        return sameKey(entry.textureKey, key) && entry.materialIndex == material ? entry.cache.get()
                                                                                 : nullptr;
    }
    GLTexturedTriangleCache* found = nullptr;
    for (std::size_t i = 0; i < fPerMaterialCaches.size(); ++i) {
        if (sameKey(fPerMaterialCaches[i].textureKey, key) &&
            fPerMaterialCaches[i].materialIndex == material) {
            found = fPerMaterialCaches[i].cache.get();
            fCurrentCache = int(i);
        }
    }
    if (found == nullptr) {
        auto cache = std::make_unique<GLTexturedTriangleCache>();
        const bool vertexColours = mesh->colors != nullptr && mesh->colorCount == mesh->vertexCount;
        // The raw pointer stays valid when the unique_ptr moves into the list and when the list
        // grows later, because the cache itself lives on the heap.
        found = cache.get();
        SetShaderAndTextureToUVTexturedCacheBasedOnTextureTypeAndRenderMode(
            *cache, material, purpose, id, vertexColours);
        if (KivGetMaterialDL(fDisplayList, material) != nullptr) {
            fPerMaterialCaches.push_back({std::move(cache), key, material});
            fCurrentCache = int(fPerMaterialCaches.size()) - 1;
        } else {
            found = nullptr;
        }
    }
    fCurrentKey = key;
    fCurrentMaterial = material;
    return found;
}

bool KivAcceleratedUVRenderer::IsTextureDisabled(const TulCachedTexture& texture) const {
    // The host can list textures to leave out; without bake settings or such a list none is
    // disabled.
    const KivUVBakeSettings* bake = Bake();
    return bake != nullptr && bake->disabledTextureIDs != nullptr &&
           texture.IsTextureDisabled(*bake->disabledTextureIDs);
}

// The software shaders, blend mode and bump parameters that one bake mode gives a cache.
struct KivAcceleratedUVRenderer::BakeShading {
    BumpMapUVRenderingParams params;
    KivSoftwareShader8 shader8 = ShadeTextureWithBaseColor;
    KivSoftwareShaderFloat shaderFloat = ShadeTextureWithBaseColorFloat4;
    GLTexturedTriangleBlendMode blend = kTexturedBlendTextureOverBase;
    // False when the tangent-space bake lacks its object-space buffer: the cache then keeps
    // only its program.
    bool configured = true;
};

// Configures a new cache for the current mode: program, texture, bump parameters, software
// shaders, base colour and blending. The mode is fixed at this point, so a change of mode takes
// effect on the cache only when it is rebuilt.
void KivAcceleratedUVRenderer::SetShaderAndTextureToUVTexturedCacheBasedOnTextureTypeAndRenderMode(
    GLTexturedTriangleCache& cache, int materialIndex, uint32_t purpose, int cacheID,
    bool vertexColours) {
    const KivMaterial* material = KivGetMaterialDL(fDisplayList, materialIndex);
    if (material == nullptr) return;
    const bool bumpToNormal = IsBumpToNormalMode();
    const int bumpID = bumpToNormal ? cacheID
                                    : SoftwareCacheTextureForMaterialAndTextureType(
                                          materialIndex, KivTexturePurpose::Bump);
    const int normalID =
        SoftwareCacheTextureForMaterialAndTextureType(materialIndex, KivTexturePurpose::Normal);
    // Pointers are taken only after the bump and normal maps have been requested, since either
    // request may append to the list and move its elements.
    const TulCachedTexture* given = GetCachedTextureByCacheID(cacheID);
    // The software path takes an id at or past the end of the list as no texture.
    uint32_t textureID = fSoftwareMode ? kInvalidGLName : DummyGLTextureID();
    if (IsUsableTexture(given)) textureID = given->GetGLID();

    // Cleared first; the mode helper below sets a program on the GL path only, so in software the
    // cache keeps none.
    cache.mShaderID = kInvalidGLName;
    cache.BindSoftwareRasterizer(fRasterizer.get());
    cache.AssignSoftwareRenderShader(fShaderPack.get(), fTextureList.get());

    BakeShading shading;
    ResetBumpParams(shading.params);
    const TulCachedTexture* bump = GetCachedTextureByCacheID(bumpID);
    const TulCachedTexture* normal = GetCachedTextureByCacheID(normalID);
    if (bumpToNormal && given != nullptr)
        ShadeBumpToNormal(cache, *material, given, normal, shading);
    else if (IsNormalRenderingTangentSpace())
        ShadeTangentSpaceNormals(cache, *material, bump, shading);
    else if (IsNormalRenderingObjectSpace())
        ShadeObjectSpaceNormals(cache, *material, bump, normal, shading);
    else
        ShadeUnlitTexture(cache, *material, purpose, shading);
    // The texture and parameters are assigned even when the tangent-space bake lacks its input;
    // shaders, base colour and blending are then left as the cache was created.
    cache.AssignTextureID(textureID);
    cache.AssignBumpMapUVRenderingParams(shading.params);
    if (!shading.configured) return;
    fShaderPack->SetShaders(shading.shader8, shading.shaderFloat);
    AssignBaseColorAndBlend(cache, *material, purpose, vertexColours, shading.blend);
}

// Passes a texture only if it has a real key, can be sampled in the current mode and is not
// switched off by the host. The null test comes first, so callers may hand in the result of a
// failed lookup.
bool KivAcceleratedUVRenderer::IsUsableTexture(const TulCachedTexture* texture) const {
    return texture != nullptr && !texture->TextureKey().IsNullKey() &&
           CheckIfIDIsAValidTexture(texture->GetGLID()) && !IsTextureDisabled(*texture);
}

void KivAcceleratedUVRenderer::ResetBumpParams(BumpMapUVRenderingParams& params) {
    // GL gets a dummy texture so that the samplers always have something bound; software gets an
    // invalid id, which it takes as no texture. The attach functions replace these where a map is
    // usable.
    const uint32_t dummy = fSoftwareMode ? kInvalidGLName : DummyGLTextureID();
    params.fBumpTexture = params.fNormalTexture = dummy;
    params.fBumpStepU = params.fBumpStepV = 1.0f / 256.0f;
    params.fBumpGradientTextureMatrix = params.fNormalMapTextureMatrix = gml::Matrix4f::Identity();
}

void KivAcceleratedUVRenderer::AttachBumpMapToBumpMapUVRenderingParams(
    BumpMapUVRenderingParams& params, const KivMaterial& material,
    const TulCachedTexture* bump) const {
    if (!IsUsableTexture(bump)) return;
    params.fBumpStrength = material.maps[KivTexturePurpose::Bump].strength;
    // The cached size is preferred and the pixel rectangle is the fallback. If neither is known,
    // the step of 1/256 from ResetBumpParams stays.
    int w = bump->CachedWidth(), h = bump->CachedHeight();
    if (w <= 0 || h <= 0) {
        w = RectWidth(bump->PreservedPixels().tileRect);
        h = RectHeight(bump->PreservedPixels().tileRect);
    }
    if (w > 0 && h > 0) {
        // One texel's extent in texture coordinates, the distance between height samples: a map
        // 512 wide gives 1/512. A wrong size would change the slope and with it the apparent bump
        // strength.
        params.fBumpStepU = 1.0f / float(w);
        params.fBumpStepV = 1.0f / float(h);
    }
    params.fBumpTexture = bump->GetGLID();
    KivCalculateTextureTransformationMatrix(params.fBumpGradientTextureMatrix,
                                            &material.maps[KivTexturePurpose::Bump]);
}

void KivAcceleratedUVRenderer::AttachNormal(BumpMapUVRenderingParams& params,
                                            const KivMaterial& material,
                                            const TulCachedTexture* normal) const {
    if (!IsUsableTexture(normal)) return;
    params.fNormalTexture = normal->GetGLID();
    params.fUseBaseNormalMap = true;
    KivCalculateTextureTransformationMatrix(params.fNormalMapTextureMatrix,
                                            &material.maps[KivTexturePurpose::Normal]);
}

void KivAcceleratedUVRenderer::ShadeBumpToNormal(GLTexturedTriangleCache& cache,
                                                 const KivMaterial& material,
                                                 const TulCachedTexture* given,
                                                 const TulCachedTexture* normal,
                                                 BakeShading& shading) {
    const KivUVBakeSettings* bake = Bake();
    if (!fSoftwareMode) cache.mShaderID = fNormalsReprojectProgram;
    // When the bump is left out, the reset parameters stay and the bake writes just the base
    // frame, with the normal map on top if that is requested below.
    if (bake->bumpToNormalOmitBump == 0)
        AttachBumpMapToBumpMapUVRenderingParams(shading.params, material, given);
    shading.params.fEnabled = true;
    if (bake->bumpToNormalAttachNormalMap != 0) AttachNormal(shading.params, material, normal);
    shading.shader8 = ShadeNormalMap;
    shading.shaderFloat = ShadeNormalMapFloat4;
}

void KivAcceleratedUVRenderer::ShadeTangentSpaceNormals(GLTexturedTriangleCache& cache,
                                                        const KivMaterial& material,
                                                        const TulCachedTexture* bump,
                                                        BakeShading& shading) {
    const KivUVBakeSettings* bake = Bake();
    if (!fSoftwareMode) cache.mShaderID = fObjectToTangentProgram;
    const RenderDrawBuffer* os = bake->objectSpaceNormals;
    // The bake needs an object-space normal buffer with float channels. Leaving early keeps the
    // cache on its program and tells the caller to skip the remaining set-up.
    shading.configured = os != nullptr && os->pixels != nullptr && os->bitsPerChannel == 32;
    if (!shading.configured) return;
    // The textured cache feeds the object-space map to the software shader only on its
    // object-space path, which the tangent shader samples as its first map.
    BumpMapUVRenderingParams& params = shading.params;
    params.fUseTangentFrame = true;
    params.fObjectSpaceNormalMap = true;
    gExternalObjectSpaceNormalMap = os;
    AttachBumpMapToBumpMapUVRenderingParams(params, material, bump);
    if (!fSoftwareMode) params.fNormalTexture = RefreshObjectSpaceNormalTexture(*os);
    shading.shader8 = ShadeTangentNormalMap;
    shading.shaderFloat = ShadeTangentNormalMapFloat4;
}

// Uploads the host's normal buffer anew when its stamp changes, not when its address does. A
// failed upload leaves an invalid name, so the next call tries again even with the same stamp.
uint32_t KivAcceleratedUVRenderer::RefreshObjectSpaceNormalTexture(const RenderDrawBuffer& os) {
    const double stamp = Bake()->objectSpaceNormalsStamp;
    if (fObjectSpaceNormalTexture == kInvalidGLName || fObjectSpaceNormalStamp != stamp) {
        if (fObjectSpaceNormalTexture != kInvalidGLName) {
            const GLuint old = fObjectSpaceNormalTexture;
            glDeleteTextures(1, &old);
        }
        fObjectSpaceNormalTexture = CreateGLTextureFromDrawBuffer(os);
        fObjectSpaceNormalStamp = stamp;
    }
    return fObjectSpaceNormalTexture;
}

void KivAcceleratedUVRenderer::ShadeObjectSpaceNormals(GLTexturedTriangleCache& cache,
                                                       const KivMaterial& material,
                                                       const TulCachedTexture* bump,
                                                       const TulCachedTexture* normal,
                                                       BakeShading& shading) {
    if (!fSoftwareMode) cache.mShaderID = fObjectSpaceNormalProgram;
    // The textured cache binds the bump and normal maps only on its bump path, and the
    // normal shader takes the vertex normal only with the tangent frame: the object-space
    // bake is the bump path over the vertex frame (t, b, n).
    AttachBumpMapToBumpMapUVRenderingParams(shading.params, material, bump);
    shading.params.fEnabled = true;
    shading.params.fUseTangentFrame = true;
    AttachNormal(shading.params, material, normal);
    shading.shader8 = ShadeNormalMap;
    shading.shaderFloat = ShadeNormalMapFloat4;
}

void KivAcceleratedUVRenderer::ShadeUnlitTexture(GLTexturedTriangleCache& cache,
                                                 const KivMaterial& material, uint32_t purpose,
                                                 BakeShading& shading) {
    if (!fSoftwareMode) cache.mShaderID = fUnlitProgram;
    // When opacity comes from the diffuse texture itself, the cache uses the alpha-mask blend
    // instead of drawing the texture over the base colour.
    if (purpose == uint32_t(KivTexturePurpose::Opacity) &&
        AreDiffuseAndOpacityMapsPointingToTheSameTexture(&material))
        shading.blend = kTexturedBlendAlphaMask;
}

void KivAcceleratedUVRenderer::AssignBaseColorAndBlend(GLTexturedTriangleCache& cache,
                                                       const KivMaterial& material,
                                                       uint32_t purpose, bool vertexColours,
                                                       GLTexturedTriangleBlendMode blend) {
    cache.AssignTextureNearestNeighborSampling(fRenderState->settings.nearestNeighbourSampling !=
                                               0);
    // The base colour is the material's constant value for this purpose, so a material without a
    // map still yields a meaningful result.
    cache.AssignBaseColor(GetMaterialTextureBaseColor(material, purpose));
    const bool remap = fRenderState->settings.faceStyle == KivFaceStyle::UnlitTexture &&
                       fRenderState->settings.unlitTextureShowsTexture != 0;
    const bool first = (purpose == 0 && vertexColours &&
                        fRenderState->settings.faceStyle == KivFaceStyle::UnlitTexture) ||
                       remap;
    // Texture remapping thus bakes the vertex colours: the texture's alpha is ignored.
    cache.AssignBlendMode(blend, first, remap);
}

// Gives the material's own constant for a map purpose. Scalar values are spread over red, green
// and blue as a grey, and alpha is 1 in every case.
gml::Vector4f KivAcceleratedUVRenderer::GetMaterialTextureBaseColor(const KivMaterial& m,
                                                                    uint32_t purpose) const {
    auto colour = [](const KivColor& c) { return gml::Vector4f(c.red, c.green, c.blue, 1.0f); };
    auto grey = [](float v) { return gml::Vector4f(v, v, v, 1.0f); };
    switch (purpose) {
        case 0:
            return colour(m.diffuse);
        case 2:
            return grey(Bake() != nullptr ? Bake()->bumpBaseValue : kKivDefaultBumpBaseValue);
        case 3:
            return colour(m.specular);
        case 4:
            // The material stores transparency while the map expresses opacity: a transparency of
            // 0.25 gives a grey of 0.75.
            return grey(1.0f - m.transparency);
        case 5:
            return grey(m.shininess);
        case 6:
            return colour(m.emissive);
        case 7:
            return grey(m.reflectivity);
        case 8:
            // The usual encoding of an undisturbed tangent-space normal (0, 0, 1): (0 + 1) / 2 is
            // 0.5 and (1 + 1) / 2 is 1.
            return gml::Vector4f(0.5f, 0.5f, 1.0f, 1.0f);
        case 10:
            return grey(m.roughness);
        default:
            return gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// Compares keys alone, so materials that use the same texture share one loaded entry. The result
// is an index, or -1 when the key has not been loaded.
int KivAcceleratedUVRenderer::FindSoftwareCachedTexture(const TulAbstractTextureKey& key) const {
    for (std::size_t i = 0; i < fCachedTextures.size(); ++i)
        if (fCachedTextures[i].MatchesMarvaneKey(key)) return int(i);
    return -1;
}

// The pointer is good until the next texture is cached, because the vector may then move its
// elements. The id -1 of a failed load gives null.
const TulCachedTexture* KivAcceleratedUVRenderer::GetCachedTextureByCacheID(int id) const {
    if (id < 0 || id >= int(fCachedTextures.size())) return nullptr;
    return &fCachedTextures[std::size_t(id)];
}

// An id means different things in the two modes: a list index in software, where pixels must still
// be present, and a GL texture name otherwise.
bool KivAcceleratedUVRenderer::CheckIfIDIsAValidTexture(uint32_t id) const {
    if (id == kInvalidGLName) return false;
    if (fSoftwareMode && fRasterizer)
        return id < fCachedTextures.size() &&
               fCachedTextures[id].PreservedPixels().pixels != nullptr;
    return glIsTexture(id) == GL_TRUE;
}

// Allocates once and keeps the block; a later request for another size does not replace it. The
// extra row of n × 16 bytes leaves room for alignment: n = 16 gives 4352 bytes where 4096 are
// needed. When memory runs out the pointer stays null and loading falls back to the plain edge
// length.
void KivAcceleratedUVRenderer::VerifyCustomScratchMemoryForTextureTransfer(int n) {
    if (n < 16 || fScratch) return;
    // Never zero-filled: the texture loads overwrite what they use.
    fScratch.reset(new (std::nothrow) uint8_t[std::size_t(n) * std::size_t(n + 1) * 16]);
}

void* KivAcceleratedUVRenderer::GetTextureTransferMemory() const {
    if (!fScratch) return nullptr;
    // Rounds up to the next multiple of 16: 0x1008 becomes 0x1010 and 0x1010 stays. The pointer
    // lies inside fScratch and must not be freed.
    const auto address = reinterpret_cast<std::uintptr_t>(fScratch.get());
    return reinterpret_cast<void*>((address + 15) & ~std::uintptr_t{15});
}

// Returns the list index of a material's texture, loading it first if its key is new. In GL mode
// the pixels are uploaded and then dropped; in software they stay. A missing map still gets an
// entry under a default key, so it is not looked up again for each face.
int KivAcceleratedUVRenderer::SoftwareCacheTextureForMaterialAndTextureType(int materialIndex,
                                                                            uint32_t purpose) {
    const KivMaterial* material = KivGetMaterialDL(fDisplayList, materialIndex);
    if (material == nullptr || purpose >= kKivUVPurposeCount || fRenderState == nullptr) return -1;
    KivMarvaneTextureKey marvaneKey;
    if (!GetTextureKeyFromMaterialMap(marvaneKey, material, int(purpose)))
        marvaneKey.MakeDefaultMarvaneTextureKey(int32_t(kInvalidGLName), "");
    const TulAbstractTextureKey key(marvaneKey);
    if (const int found = FindSoftwareCachedTexture(key); found >= 0) return found;

    TulCachedTexture texture;
    texture.SetTexturePurpose(int32_t(purpose));
    texture.SetTextureKeyNoNULLCheck(key);
    {
        // Scoped to the load: the provider, the permission for 32-bit textures and the lent
        // scratch memory are all withdrawn before the upload below.
        const StHostTextureProviderFromState provider(*fRenderState);
        VerifyCustomScratchMemoryForTextureTransfer(kKivUVScratchTextureEdge);
        std::unique_ptr<StAllowGLLoadOf32BitTextures> allow32;
        if (!fSoftwareMode) allow32 = std::make_unique<StAllowGLLoadOf32BitTextures>();
        if (void* scratch = GetTextureTransferMemory()) {
            const StOverrideTextureRequestScratchMemory lend(scratch);
            texture.DoCacheTexturePixels(kKivUVScratchTextureEdge);
        } else {
            texture.DoCacheTexturePixels(kKivUVPlainTextureEdge);
        }
    }
    if (!fSoftwareMode) {
        // The upload reads the preserved pixels, so they may be destroyed only after it. The entry
        // is kept even if the upload failed; its invalid name then makes IsUsableTexture reject
        // it.
        const uint32_t name = CreateGLTextureFromDrawBuffer(texture.PreservedPixels());
        texture.DestroyPreservedPixelsCache();
        texture.SetGLID(name);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        // The texture's own index, which is the current list size, as the push follows. The
        // software shaders find the pixels by this number, so entries must not be removed singly
        // or reordered.
        texture.SetGLID(uint32_t(fCachedTextures.size()));
    }
    fCachedTextures.push_back(std::move(texture));
    return int(fCachedTextures.size()) - 1;
}

// Uploads a host buffer as a repeating, linearly filtered texture and returns its name, or an
// invalid name for a layout it does not take. The caller owns the texture.
uint32_t KivAcceleratedUVRenderer::CreateGLTextureFromDrawBuffer(const RenderDrawBuffer& buffer) {
    const int width = RectWidth(buffer.tileRect), height = RectHeight(buffer.tileRect);
    const int bits = buffer.bitsPerChannel;
    // Depths other than 8 and 32 bits and empty buffers have no upload format.
    if (buffer.pixels == nullptr || width < 1 || height < 1 || (bits != 8 && bits != 32))
        return kInvalidGLName;
    // The channel count is derived from the row length: 400 bytes at 8 bits and a width of 100
    // give 4. Results other than 1, 2 and 4 are refused.
    const int channels = std::abs(buffer.rowBytes / ((bits / 8) * width));
    if (channels != 1 && channels != 2 && channels != 4) return kInvalidGLName;
    const StRestoreTextureBinding previous(GL_TEXTURE_2D);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Unpack state left by other code would shift or skew the upload. Row length 0 together with
    // the alignment of 1 below means that rows are read tightly packed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum type = bits == 32 ? GL_FLOAT : GL_UNSIGNED_BYTE;
    GLint internal = GL_RGBA8;
    // Four-channel 8-bit pixels arrive in the host's blue, green, red, alpha order, while float
    // pixels are RGBA; a mix-up would swap red and blue.
    GLenum format = bits == 32 ? GL_RGBA : GL_BGRA;
    if (channels == 1) {
        internal = bits == 8 ? GL_LUMINANCE8 : GL_LUMINANCE32F_ARB;
        format = GL_LUMINANCE;
    } else if (channels == 2) {
        internal = GL_LUMINANCE8_ALPHA8;
        format = GL_LUMINANCE_ALPHA;
    } else if (bits == 32) {
        internal = GL_RGBA32F;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, type, buffer.pixels);
    // Puts the alignment back to GL's default of 4 for uploads made elsewhere.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    KIV_CHECK_GL();
    return glIsTexture(name) == GL_TRUE ? name : kInvalidGLName;
}
