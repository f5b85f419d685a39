/*
 * Keeps what a multi-pass graph shares while it is parsed and drawn: the render settings read from
 * XML, the list of render targets, and the geometry of the tile in hand. Parsing registers
 * settings and sampler bindings first. For drawing, SetTileForRendering stores the tile and
 * derives three matrices, which the later getters hand to kernels. Camera, flag and settings
 * getters ask the engine afresh at each call and fall back to fixed values when there is no engine
 * or no bound record.
 */
#include "engine/multipassgraph/KivMasterRenderer.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "base/source/KivLog.h"
#include "engine/multipassgraph/KivIMultiPassEngine.h"
#include "engine/multipassgraph/KivMultiPassException.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

constexpr size_t kLongestFaceStyleText = 254;

// Host face-style names, tested in this order as substrings of the text: the depth style
// without colour comes before the plain depth style that it contains.
struct FaceStyleName {
    const char* name;
    uint64_t style;
    // Set for the style that draws as smooth but also needs the two unlit-texture settings
    // switched on.
    bool unlitTexture;
};
constexpr FaceStyleName kFaceStyleNames[] = {
    {"k3DStyleSmooth", KivFaceStyle::Smooth, false},
    {"k3DStyleDepthNoColor", KivFaceStyle::DepthNoColor, false},
    {"k3DStyleDepth", KivFaceStyle::DepthMap, false},
    {"k3DStyleNormals", KivFaceStyle::Normals, false},
    {"k3DStyleAllWhite", KivFaceStyle::AllWhite, false},
    {"k3DDiffuseLightingOnly", KivFaceStyle::LightingOnly, false},
    {"k3DStyleUnlitTexture", KivFaceStyle::Smooth, true},
};

// An absent, empty or overlong text leaves the default style in place, while a text of acceptable
// length that contains none of the names is an error. Since names are searched as substrings,
// blanks or line breaks around them do no harm.
void ReadFaceStyle(const TiXmlElement* element, KivRenderSettings& settings) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
    if (text == nullptr || text[0] == '\0' || std::strlen(text) > kLongestFaceStyleText) return;
    for (const FaceStyleName& entry : kFaceStyleNames) {
        if (std::strstr(text, entry.name) == nullptr) continue;
        settings.faceStyle = entry.style;
        if (entry.unlitTexture) {
            settings.unlitTextureShowsTexture = 1;
            settings.unlitTextureVisible = 1;
        }
        return;
    }
    throw KivMultiPassException::At(kKivMPValueRejected, element, "face_style", text);
}

}  // namespace

KivMasterRenderer::KivMasterRenderer(KivIMultiPassEngine* engine,
                                     KivResourceProviderCallback provider)
    : fEngine(engine), fProvider(provider) {
    // Callers hold plain pointers to the registered settings. Each object has its own heap
    // allocation, so those pointers survive even if the vector outgrows this room.
    fSettings.reserve(kSettingsRoom);
}

KivMasterRenderer::~KivMasterRenderer() = default;

KivRenderSettings* KivMasterRenderer::RegisterAndParseRenderSettingsThrow(
    const TiXmlElement* element) {
    if (element == nullptr) throw KivMultiPassException::NoElement("faces");
    auto settings = std::make_unique<KivRenderSettings>();
    // Defaults must be in place before parsing, because ReadFaceStyle may return without writing
    // anything and only a few fields are read from the XML.
    InitializeRenderSettings(*settings);
    const TiXmlElement* faces = element->FirstChildElement("faces");
    if (faces == nullptr) throw KivMultiPassException::At(kKivMPChildMissing, element, "faces");
    settings->facesOn = GetBooleanValueFromTextElement(faces->FirstChildElement("render_faces"), 1);
    settings->shadowsOn =
        GetBooleanValueFromTextElement(faces->FirstChildElement("render_shadows"), 1);
    ReadFaceStyle(faces->FirstChildElement("face_style"), *settings);
    // Registered only once parsing has succeeded; if an exception is thrown earlier, the local
    // owner frees the object and the list is unchanged.
    fSettings.push_back(std::move(settings));
    return fSettings.back().get();
}

// Keeps one render target per sampler name, with slots equal to the highest slot seen plus one.
// Slots 0, 2, 1 in turn give 1, 3 and still 3. The precision is that of the first registration;
// later ones do not alter it.
void KivMasterRenderer::RegisterSamplerBinding(const KivKernelImageInput& input) {
    writeXMLlog("\tRT: Registering sampler binding: %s %d\n", input.sampler, input.slot);
    for (KivGLRenderTarget& target : fRenderTargets) {
        if (!KivSameName(target.name, input.sampler)) continue;
        if (target.slots < input.slot + 1) {
            writeXMLlog("\tRT: Upgrading render target %s to %d slots!\n", target.name, input.slot);
            target.slots = input.slot + 1;
        }
        return;
    }
    KivGLRenderTarget target;
    target.precision = input.precision;
    target.slots = input.slot + 1;
    std::snprintf(target.name, sizeof target.name, "%s", input.sampler);
    fRenderTargets.push_back(target);
    writeXMLlog("\tRT: Registering render target %s (initially %d slots)!\n", target.name,
                target.slots);
}

// Centres a window of the target's side on the tile. Halving drops a pixel when the width is odd
// and the side even, and w % 2 gives it back on the right. For a side of 100 and a tile from 10 to
// 43, w is 33 and the half 33, so the window runs from -23 to 77. It may reach outside the
// document.
KivVRect KivMultiPassWindowAroundTile(const KivVRect& tile) {
    const int32_t w = tile.right - tile.left;
    const int32_t h = tile.bottom - tile.top;
    KivVRect window;
    window.left = tile.left - (kKivMPTargetSide - w) / 2;
    window.right = tile.right + (kKivMPTargetSide - w) / 2 + w % 2;
    window.top = tile.top - (kKivMPTargetSide - h) / 2;
    window.bottom = tile.bottom + (kKivMPTargetSide - h) / 2 + h % 2;
    return window;
}

// Has to run before a tile's kernels execute: the buffer, tile, window and matrices set here are
// read by them and stay in force until the next call.
void KivMasterRenderer::SetTileForRendering(const RenderDrawBuffer& buffer, const KivVRect& tile) {
    writelogRect("XMLMULTIPASS: Setting up for rendering a tile of ", tile);
    fDrawBuffer = buffer;
    fTile = tile;
    fWindow = KivMultiPassWindowAroundTile(tile);
    writelogRect("XMLMULTIPASSSUBRECT", fWindow);
    if (fMatrices == nullptr) fMatrices = std::make_unique<TileMatrices>();

    // Destination pixels to clip space, the inverse of the viewport transform over the
    // buffer's tile rectangle; y grows downwards in pixels and upwards in clip space.
    const KivVRect& r = buffer.tileRect;
    const float W = static_cast<float>(r.right - r.left);
    const float H = static_cast<float>(r.bottom - r.top);
    gml::Matrix4f& clip = fMatrices->documentToClip;
    clip = gml::Matrix4f::Identity();
    // With r from 100 to 300, x = 100 gives 1 - 1 - 1 = -1 and x = 300 gives 3 - 1 - 1 = 1. An
    // empty rectangle yields scale and offset 0 instead of a division by zero.
    clip(0, 0) = W != 0.0f ? 2.0f / W : 0.0f;
    clip(0, 3) = W != 0.0f ? -2.0f * static_cast<float>(r.left) / W - 1.0f : 0.0f;
    clip(1, 1) = H != 0.0f ? -2.0f / H : 0.0f;
    clip(1, 3) = H != 0.0f ? 2.0f * static_cast<float>(r.bottom) / H - 1.0f : 0.0f;

    const float windowW = static_cast<float>(fWindow.right - fWindow.left);
    const float windowH = static_cast<float>(fWindow.bottom - fWindow.top);
    gml::Matrix4f& uv = fMatrices->documentToWindowUV;
    uv = gml::Matrix4f::Identity();
    // Window left maps to u = 0 and right to u = 1. The negative y scale makes v = (bottom - y) /
    // height, so the window's top row has v = 1 and its bottom edge v = 0.
    uv(0, 0) = 1.0f / windowW;
    uv(0, 3) = -static_cast<float>(fWindow.left) / windowW;
    uv(1, 1) = -1.0f / windowH;
    uv(1, 3) = static_cast<float>(fWindow.bottom) / windowH;

    const KivVRect& canvas = buffer.documentRect;
    const float DW = static_cast<float>(canvas.right - canvas.left);
    const float DH = static_cast<float>(canvas.bottom - canvas.top);
    gml::Matrix4f& doc = fMatrices->tileUVToDocumentUV;
    doc = gml::Matrix4f::Identity();
    // Scales by the window's share of the document, then shifts by the window's start. A window
    // 1000 wide starting 500 into a document 2000 wide takes u = 0 to 0.25 and u = 1 to 0.75.
    // Where the window overhangs the document, results fall outside 0..1.
    doc(0, 0) = DW != 0.0f ? windowW / DW : 0.0f;
    doc(1, 1) = DH != 0.0f ? windowH / DH : 0.0f;
    doc(0, 3) = DW != 0.0f ? static_cast<float>(fWindow.left - canvas.left) / DW : 0.0f;
    doc(1, 3) = DH != 0.0f ? static_cast<float>(fWindow.top - canvas.top) / DH : 0.0f;
}

gml::Matrix4f KivMasterRenderer::DocumentToWindowUV() const {
    return fMatrices != nullptr ? fMatrices->documentToWindowUV : gml::Matrix4f::Identity();
}

gml::Matrix4f KivMasterRenderer::DocumentToClip() const {
    return fMatrices != nullptr ? fMatrices->documentToClip : gml::Matrix4f::Identity();
}

void KivMasterRenderer::GetTileUVToDocumentUVMatrix(float* out) const {
    // Unlike the camera getters, this one writes nothing when no tile is set, so the caller must
    // fill out beforehand.
    if (fMatrices == nullptr) return;
    std::memcpy(out, &fMatrices->tileUVToDocumentUV, 16 * sizeof(float));
}

// Gives identity when there is no engine or camera. Both flags select the combined matrix,
// projection alone the projection, anything else the model-view. out must have room for 16 floats.
void KivMasterRenderer::CopyCameraMatrix(float* out, bool projection, bool modelview,
                                         bool inverted) const {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    const boost::shared_ptr<TulCamera> camera =
        fEngine != nullptr ? fEngine->MultiPassCenterCamera() : nullptr;
    if (camera != nullptr) {
        if (projection && modelview)
            camera->GetCameraMVPMatrix(m);
        else if (projection)
            camera->GetCameraProjectionMatrix(m);
        else
            camera->GetCameraModelViewMatrix(m);
    }
    // Inverted last, so the combined case gets the inverse of the whole product and not a product
    // of separate inverses.
    if (inverted) m = gml::Inverse(m);
    std::memcpy(out, &m, 16 * sizeof(float));
}

void KivMasterRenderer::GetCameraModelViewProjectionMatrix(float* out) const {
    CopyCameraMatrix(out, true, true, false);
}
void KivMasterRenderer::GetCameraModelViewProjectionMatrixInverted(float* out) const {
    CopyCameraMatrix(out, true, true, true);
}
void KivMasterRenderer::GetCameraModelViewMatrix(float* out) const {
    CopyCameraMatrix(out, false, true, false);
}
void KivMasterRenderer::GetCameraModelViewMatrixInverted(float* out) const {
    CopyCameraMatrix(out, false, true, true);
}
void KivMasterRenderer::GetCameraProjectionMatrix(float* out) const {
    CopyCameraMatrix(out, true, false, false);
}
void KivMasterRenderer::GetCameraProjectionMatrixInverted(float* out) const {
    CopyCameraMatrix(out, true, false, true);
}

void KivMasterRenderer::GetBuiltInShaderInputs(float* out) const {
    // Without destination pixels the figures of a full-screen view stand in.
    const RenderRecord* record = fEngine != nullptr ? fEngine->MultiPassRenderRecord() : nullptr;
    if (record == nullptr || record->destination.pixels == nullptr) {
        out[0] = 1920.0f;
        out[1] = 1200.0f;
        out[2] = 0.0f;
        out[3] = 0.0f;
        return;
    }
    const KivVRect& r = record->destination.tileRect;
    out[0] = static_cast<float>(r.right - r.left);
    out[1] = static_cast<float>(r.bottom - r.top);
    // fEngine needs no test here: a record that is not null can only have come from it.
    out[2] = (fEngine->MultiPassRenderPassFlags() & kKivRenderPassNeedsAlphaCorrection) != 0 ? 1.0f
                                                                                             : 0.0f;
    out[3] = 0.0f;
}

// Writes 1 or 0 for invert, divide and transparency stored in the view, in that order, with the
// fourth number fixed at 0. The first two come from the alpha flags, the third from the separate
// pass flags; without an engine all are 0.
void KivMasterRenderer::GetShaderAlphaPostProcessingFlags(float* out) const {
    const uint32_t flags = fEngine != nullptr ? fEngine->MultiPassAlphaFlags() : 0;
    writelog("ALPHA Post Processing:\n");
    out[0] = (flags & kKivMultiPassInvertAlpha) != 0 ? 1.0f : 0.0f;
    out[1] = (flags & kKivMultiPassDivideAlpha) != 0 ? 1.0f : 0.0f;
    const uint32_t pass = fEngine != nullptr ? fEngine->MultiPassRenderPassFlags() : 0;
    out[2] = (pass & kKivRenderPassStoresTransparencyInView) != 0 ? 1.0f : 0.0f;
    out[3] = 0.0f;
    if (out[0] != 0.0f) writelog("ALPHA Post Processing: INVERT\n");
    if (out[1] != 0.0f) writelog("ALPHA Post Processing: DIVIDE\n");
    writelog("ALPHA DONE:\n");
}

// Points into the record the engine has bound, not to a copy, so it must not be kept beyond that
// record. Null when none is bound, which callers have to check.
KivRenderSettings* KivMasterRenderer::GetRenderSettings() const {
    RenderRecord* record = fEngine != nullptr ? fEngine->MultiPassRenderRecord() : nullptr;
    return record != nullptr ? &record->state.settings : nullptr;
}
