/*
 * Prepares an overlay frame, brackets its render calls and reads picks back from it. Prepare
 * gathers the selection and builds the widget scenes, Apply writes pointers to them into the
 * render record, and AroundRender opens the engine's frame and makes the GL buffer that the record
 * already points at. After a picking pass, Pick looks up a pixel of the face-ID image that Apply
 * set up, and matches it to the control states in the record. ComposeOver is independent of this
 * and blends two finished images.
 */
#include "host/HostOverlay.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "host/HostLayer.h"
#include "host/WidgetScenes.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivRenderStyle.h"
#include "ui/source/widgets/KivCanvasControlState.h"

namespace marvane_host {

namespace {

struct HostRenderSelector {
    static constexpr int16_t BeginRender = 119;
    static constexpr int16_t EndRender = 120;
};

// Marks mOffscreen.framebuffer as holding no buffer; it is tested before GL is asked about any
// stored name.
constexpr uint32_t kNoGLName = 47789;
constexpr uint64_t kFaceIDStyle = KivFaceStyle::FaceIDs;

// The few GL calls the host makes, from the process's OpenGL library. GL's own values.
struct HostGL {
    using GenNames = void (*)(int, unsigned*);
    using BindName = void (*)(unsigned, unsigned);
    using IsName = unsigned char (*)(unsigned);
    using TexImage = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    using TexParameter = void (*)(unsigned, unsigned, int);
    using FramebufferTexture = void (*)(unsigned, unsigned, unsigned, unsigned, int);
    using CheckStatus = unsigned (*)(unsigned);
    using GetInteger = void (*)(unsigned, int*);

    static constexpr unsigned kTexture2D = 0x0DE1;
    static constexpr unsigned kRGBA = 0x1908;
    static constexpr unsigned kRGBA8 = 0x8058;
    static constexpr unsigned kUnsignedByte = 0x1401;
    static constexpr unsigned kMinFilter = 0x2801;
    static constexpr unsigned kMagFilter = 0x2800;
    static constexpr int kLinear = 0x2601;
    static constexpr unsigned kFramebuffer = 0x8D40;
    static constexpr unsigned kColorAttachment0 = 0x8CE0;
    static constexpr unsigned kFramebufferComplete = 0x8CD5;
    static constexpr unsigned kFramebufferBinding = 0x8CA6;
    static constexpr unsigned kTextureBinding2D = 0x8069;

    // The functions are looked up once, at the first call. A failed lookup is remembered as well,
    // so later calls return null without trying again.
    static const HostGL* Get() {
        static const HostGL gl;
        return gl.usable ? &gl : nullptr;
    }

    GenNames genTextures = nullptr, genFramebuffers = nullptr;
    BindName bindTexture = nullptr, bindFramebuffer = nullptr;
    IsName isTexture = nullptr, isFramebuffer = nullptr;
    TexImage texImage2D = nullptr;
    TexParameter texParameteri = nullptr;
    FramebufferTexture framebufferTexture2D = nullptr;
    CheckStatus checkFramebufferStatus = nullptr;
    GetInteger getIntegerv = nullptr;
    bool usable = false;

  private:
    HostGL() {
        // The library handle is not closed, because the function pointers taken from it stay in
        // use for the rest of the process.
        void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        const auto load = [&](auto& slot, const char* name) {
            // decltype(slot) is a reference type here, so the reference is stripped to get the
            // pointer type to cast to.
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            return slot != nullptr;
        };
        // The chain stops at the first missing function, so usable is true only when every pointer
        // has been filled.
        usable = load(genTextures, "glGenTextures") && load(genFramebuffers, "glGenFramebuffers") &&
                 load(bindTexture, "glBindTexture") && load(bindFramebuffer, "glBindFramebuffer") &&
                 load(isTexture, "glIsTexture") && load(isFramebuffer, "glIsFramebuffer") &&
                 load(texImage2D, "glTexImage2D") && load(texParameteri, "glTexParameteri") &&
                 load(framebufferTexture2D, "glFramebufferTexture2D") &&
                 load(checkFramebufferStatus, "glCheckFramebufferStatus") &&
                 load(getIntegerv, "glGetIntegerv");
    }
};

// An object to select: of some extent along every axis (a ground or a floor is none) and of
// an opaque first material, so that the cage stands around something seen.
bool IsSelectable(const KivMesh& mesh, const KivScene& scene) {
    const KivBoundingBox& b = mesh.boundingBox;
    // A ground with yMin = yMax = 0 has an extent of 0 and is turned down. Written as a negation,
    // the test also turns down a box with NaN bounds.
    if (!(b.xMax - b.xMin > 0.0f && b.yMax - b.yMin > 0.0f && b.zMax - b.zMin > 0.0f)) return false;
    // With no face there is no material to judge, so the mesh counts as opaque; so does one whose
    // material index is out of range or names a null entry.
    if (mesh.faces == nullptr || mesh.faceCount < 1) return true;
    const int32_t material = mesh.faces[0].materialIndex;
    return material < 0 || material >= static_cast<int32_t>(scene.materials.size()) ||
           scene.materials[material] == nullptr || scene.materials[material]->transparency <= 0.0f;
}

// Searches depth first: the node itself, then its children, then its next sibling. A parent mesh
// therefore wins over its children, and a null node gives null.
KivDisplayListNode* FirstMeshNode(KivDisplayListNode* node, const KivScene& scene) {
    for (; node != nullptr; node = node->nextSibling) {
        if (node->kind == KivNodeKind::Mesh && node->mesh != nullptr &&
            IsSelectable(*node->mesh, scene))
            return node;
        if (KivDisplayListNode* child = FirstMeshNode(node->firstChild, scene)) return child;
    }
    return nullptr;
}

// The window square (x min, x max, y min, y max, rows from the top) of a trackball's state.
bool InSquare(const KivCanvasControlState& state, float x, float y) {
    // All four edges belong to the square.
    return x >= state.plane[0] && x <= state.plane[1] && y >= state.plane[2] && y <= state.plane[3];
}

}  // namespace

OverlayControls::OverlayControls() {
    // With this mark the first MakeOffscreenBuffer goes straight on to create the buffer.
    mOffscreen.framebuffer = kNoGLName;
}

OverlayControls::~OverlayControls() = default;

bool OverlayControls::Prepare(HostScene& scene, const OverlaySelection& selection,
                              std::string& error) {
    if (scene.DisplayList() == nullptr || scene.Scene() == nullptr) {
        error = "the overlay needs a finished scene";
        return false;
    }
    // A scene with no selectable mesh is no error; the selection just stays empty. The pointers
    // kept here belong to the scene.
    if (KivDisplayListNode* mesh = FirstMeshNode(scene.DisplayList()->root, *scene.Scene()))
        mSelectedNodes.push_back(mesh);
    const auto selectFirst = [&](KivLightKind kind) {
        for (KivLight* light = scene.Scene()->lights; light != nullptr; light = KivListNext(light))
            if (light->kind == kind) {
                // At most one light of a kind is taken, the first in list order.
                mSelectedLights.push_back(light);
                return;
            }
    };
    if (selection.spotLight) selectFirst(KivLightKind::Spot);
    if (selection.infiniteLight) selectFirst(KivLightKind::Infinite);
    if (selection.imageBasedLight) selectFirst(KivLightKind::ImageBased);
    mShowDimensions = selection.dimensions;
    // The builders run in this order and stop at the first failure, whose reason is left in error.
    return BuildAxisWidgetScene(mAxisWidget, error) &&
           BuildInfiniteLightWidgetScene(mInfiniteLightWidget, error) &&
           BuildImageBasedLightWidgetScene(mImageBasedLightWidget, error);
}

// Call it after Prepare: the record receives the addresses of this object's vectors, widget scenes
// and offscreen buffer, so it must not be used after the object is gone.
void OverlayControls::Apply(RenderRecord& record, int width, int height, bool faceIDs) {
    RenderState& state = record.state;
    KivOverlayRenderSettings& overlay = record.overlaySettings;
    overlay.overlayLayer = 1;
    overlay.drawGroundPlane = 1;
    overlay.drawLights = 1;
    overlay.selectionWidgets = 1;
    overlay.showMeshCage = 1;
    overlay.showDimensions = mShowDimensions ? 1 : 0;
    overlay.currentLightIndex = -1;
    overlay.deviceScale = 1.0f;
    overlay.axisWidgetSize = 1.0f;
    // An empty selection is passed as null with a count of 0, since data() of an empty vector need
    // not be null.
    overlay.selectedNodes = mSelectedNodes.empty() ? nullptr : mSelectedNodes.data();
    overlay.selectedNodeCount = static_cast<int32_t>(mSelectedNodes.size());
    overlay.selectedLights = mSelectedLights.empty() ? nullptr : mSelectedLights.data();
    overlay.selectedLightCount = static_cast<int32_t>(mSelectedLights.size());
    // The address is handed over before the buffer may exist; AroundRender fills in the same
    // struct before the render call.
    overlay.offscreenBuffer = &mOffscreen;
    KivAxisWidgetBlock& widget = overlay.axisWidget;
    widget.axisWidgetScene = mAxisWidget.Scene();
    widget.axisWidgetList = mAxisWidget.DisplayList();
    widget.infiniteLightWidgetScene = mInfiniteLightWidget.Scene();
    widget.infiniteLightWidgetList = mInfiniteLightWidget.DisplayList();
    widget.imageBasedLightWidgetScene = mImageBasedLightWidget.Scene();
    widget.imageBasedLightWidgetList = mImageBasedLightWidget.DisplayList();
    widget.flags = KivAxisWidgetFlags::Visible;

    // A screen of the picture's size: the engine's extra buffer, which the face-ID pass and
    // the light widgets draw into, is made that large.
    state.screenDepthWidth = width;
    state.screenDepthHeight = height;
    // Height comes before width in the rectangle: a 640 x 480 picture gives {0, 0, 480, 640}.
    state.canvasRect = KivVRect{0, 0, height, width};
    mWidth = width;
    mHeight = height;
    if (faceIDs) {
        state.settings.faceStyle = kFaceIDStyle;
        // Clearing the image makes a pixel that the pass does not write read as code 0, empty
        // canvas. The cast comes first so that the product is not computed in int; 640 x 480 takes
        // 1,228,800 bytes.
        mFaceIDs.assign(static_cast<std::size_t>(width) * height * 4, 0);
        RenderDrawBuffer& ids = state.faceIDReadback;
        ids = RenderDrawBuffer{};
        // Taken after the assign, which may move the vector's storage.
        ids.pixels = mFaceIDs.data();
        ids.rowBytes = width * 4;
        ids.imageWidth = width;
        ids.imageHeight = height;
        ids.tileRect = ids.documentRect = KivVRect{0, 0, height, width};
        ids.bitsPerChannel = 8;
    }
}

// Needs the engine's GL context to be current. A buffer whose two names are still alive in it is
// kept; otherwise a new texture and framebuffer are made.
bool OverlayControls::MakeOffscreenBuffer() {
    const HostGL* gl = HostGL::Get();
    if (gl == nullptr) return false;
    // The names of a context that is gone name nothing (or another object) in this one.
    if (mOffscreen.framebuffer != kNoGLName && gl->isTexture(mOffscreen.texture) &&
        gl->isFramebuffer(mOffscreen.framebuffer))
        return true;
    // The present bindings are saved here and put back below, so that the engine finds the
    // framebuffer and texture it had bound.
    int boundFramebuffer = 0, boundTexture = 0;
    gl->getIntegerv(HostGL::kFramebufferBinding, &boundFramebuffer);
    gl->getIntegerv(HostGL::kTextureBinding2D, &boundTexture);
    unsigned texture = 0, framebuffer = 0;
    gl->genTextures(1, &texture);
    gl->bindTexture(HostGL::kTexture2D, texture);
    // The null pointer reserves storage without filling it, so the texture's contents are
    // undefined until something is drawn.
    gl->texImage2D(HostGL::kTexture2D, 0, HostGL::kRGBA8, kHostOffscreenBufferPixels,
                   kHostOffscreenBufferPixels, 0, HostGL::kRGBA, HostGL::kUnsignedByte, nullptr);
    // GL's default minifying filter expects mipmaps. Only level 0 exists here, so without this the
    // texture would be incomplete for sampling.
    gl->texParameteri(HostGL::kTexture2D, HostGL::kMinFilter, HostGL::kLinear);
    gl->texParameteri(HostGL::kTexture2D, HostGL::kMagFilter, HostGL::kLinear);
    gl->genFramebuffers(1, &framebuffer);
    gl->bindFramebuffer(HostGL::kFramebuffer, framebuffer);
    gl->framebufferTexture2D(HostGL::kFramebuffer, HostGL::kColorAttachment0, HostGL::kTexture2D,
                             texture, 0);
    // The status is that of the bound framebuffer, so it must be asked before the old binding
    // returns.
    const bool complete =
        gl->checkFramebufferStatus(HostGL::kFramebuffer) == HostGL::kFramebufferComplete;
    gl->bindFramebuffer(HostGL::kFramebuffer, static_cast<unsigned>(boundFramebuffer));
    gl->bindTexture(HostGL::kTexture2D, static_cast<unsigned>(boundTexture));
    if (!complete) return false;
    // The names are stored only after the completeness test, so a failed attempt leaves mOffscreen
    // as it was.
    mOffscreen.texture = texture;
    mOffscreen.framebuffer = framebuffer;
    mOffscreen.width = kHostOffscreenBufferPixels;
    mOffscreen.height = kHostOffscreenBufferPixels;
    return true;
}

bool OverlayControls::AroundRender(HostLayer& layer, bool before) {
    if (!before) {
        layer.Call(HostRenderSelector::EndRender);
        return true;
    }
    // This must come before the buffer is made, since it makes the GL context current. If it is
    // refused, no GL call is made.
    if (layer.Call(HostRenderSelector::BeginRender) != 0) return false;
    if (!MakeOffscreenBuffer()) {
        // Without it the widgets that render through it are not drawn; the rest is.
        mOffscreen = KivPelagoOffscreenBuffer{};
        // The reset drops any old names, and this mark makes the next frame try again.
        mOffscreen.framebuffer = kNoGLName;
    }
    return true;
}

PickedControl OverlayControls::Pick(const RenderRecord& record, int x, int y) const {
    PickedControl picked;
    // A point outside the picture, or a call before any picking pass, gives found false and code
    // 0.
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight || mFaceIDs.empty()) return picked;
    uint32_t value = 0;
    // The bytes are B, G, R, A, so on a little-endian machine 03 02 01 FF reads as 0xFF010203 and
    // the mask below leaves code 0x010203. At width 640, pixel (5, 2) starts at byte (2 * 640 + 5)
    // * 4 = 5140.
    std::memcpy(&value, &mFaceIDs[(static_cast<std::size_t>(y) * mWidth + x) * 4], 4);
    picked.code = value & 0xFFFFFFu;
    const KivCanvasControlStateArray* states = record.state.canvasControlStates;
    // The code is still reported when there are no states to match it with.
    if (states == nullptr || states->entries == nullptr) return picked;
    // The first match in array order wins. The square is tested at the pixel's centre, so x = 10
    // is compared as 10.5.
    for (uint64_t i = 0; i < states->count; ++i) {
        const KivCanvasControlState& state = states->entries[i];
        // The infinite light's trackball draws no code: its window square stands for it.
        const bool matches =
            picked.code != 0
                ? state.code == picked.code
                : state.type == static_cast<int32_t>(KivCanvasControlType::InfiniteLightWidget) &&
                      InSquare(state, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        if (matches) {
            picked.found = true;
            picked.type = state.type;
            break;
        }
    }
    return picked;
}

RgbaImage ComposeOver(const RgbaImage& below, const RgbaImage& above) {
    RgbaImage out = below;
    // Images of different sizes are not blended; the lower one is returned unchanged.
    if (above.width != below.width || above.height != below.height) return out;
    for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        // Colours are weighted as not premultiplied, and the 127 rounds to nearest: 200 over 100
        // at alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
        const int a = above.pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            out.pixels[i + c] = static_cast<uint8_t>(
                (above.pixels[i + c] * a + below.pixels[i + c] * (255 - a) + 127) / 255);
        // The larger alpha is kept, so an opaque lower image stays opaque.
        out.pixels[i + 3] = static_cast<uint8_t>(std::max<int>(below.pixels[i + 3], a));
    }
    return out;
}

}  // namespace marvane_host
