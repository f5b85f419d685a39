/*
 * Keeps named drawable elements in one fixed array per kind and draws them with their own colour,
 * blending, depth and matrix state. The first `count` slots of an array are in use; lookup,
 * drawing and release stop there. Drawing an element sets its state, issues the content from its
 * cache and then puts back or switches off what was set. Releasing empties the arrays without
 * destroying the elements, so slots are reused under new names.
 */
#include "ui/source/gldraw/KivGLDrawableCollection.h"

#include <GL/glew.h>

#include <cstring>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"

// Negative while no control face is active; then no element is faded.
int32_t gActiveControlFaceID = -1;
float gInactiveControlOpacityFadeFactor = 0.5f;
// One saved value each, shared by all elements, so a begin and its end must be paired before the
// next element begins.
bool gSavedBlendingState = false;
bool gSavedDepthTestState = false;

namespace {

constexpr std::size_t kNameCharacters = GLElement::kNameBytes - 1;

// Names are compared as they are stored, cut at 255 characters, so that a long name finds
// its element again.
bool SameName(const char* stored, const char* name) {
    return std::strncmp(stored, name != nullptr ? name : "", kNameCharacters) == 0;
}

// Slots past `count` may still hold old names, which must not be found.
template <typename Element, std::size_t N>
unsigned FindByName(const std::array<Element, N>& elements, std::size_t count, const char* name) {
    for (std::size_t i = 0; i < count; ++i)
        if (SameName(elements[i].mName, name)) return static_cast<unsigned>(i);
    return GLDrawableCollection::kNotFound;
}

template <typename Element>
Element* CheckedKind(Element& element, uint32_t tag) {
    if (element.mTag != tag) throw kKivDamagedDrawableElement;
    return &element;
}

// Buffer and program names of a cache handed out afresh; its buffers are gone already
// (released with its previous element, or never made).
void ForgetGPUNames(GLLineCache& cache) {
    cache.mShaderID = kInvalidGLName;
    cache.mPositionStream.mBufferID = kInvalidGLName;
    cache.mColorStream.mBufferID = kInvalidGLName;
}

// An existing name returns its element untouched. When every slot is taken, a new name gets slot 0
// as it stands, under its old name. Preparation comes before SetName because Reset clears the
// name.
template <typename Element, std::size_t N, typename Prepare>
Element* GetOrCreate(std::array<Element, N>& elements, std::size_t& count, const char* name,
                     uint32_t tag, Prepare prepare) {
    if (const unsigned found = FindByName(elements, count, name);
        found != GLDrawableCollection::kNotFound)
        return CheckedKind(elements[found], tag);
    if (count >= GLDrawableCollection::kNamesPerKind) return &elements[0];
    Element& element = elements[count];
    prepare(element);
    element.SetName(name);
    ++count;
    return CheckedKind(element, tag);
}

template <typename Element, std::size_t N>
void ReleaseInUse(std::array<Element, N>& elements, std::size_t& count) {
    for (std::size_t i = 0; i < count; ++i)
        elements[i].ReleaseGPUResources();
    // Pointers handed out earlier still point at these slots, which the next names created will
    // take over.
    count = 0;
}

template <typename Element, std::size_t N>
void DrawInUse(std::array<Element, N>& elements, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        elements[i].DrawElement();
}

}  // namespace

// Copying at most 255 characters into the zeroed array leaves the last byte zero, so a
// 300-character name is cut but still terminated.
void GLElement::SetName(const char* name) {
    std::memset(mName, 0, sizeof mName);
    if (name != nullptr) std::strncpy(mName, name, kNameCharacters);
}

void GLElement::Reset() {
    mTag = kGLElementTagPlain;
    mName[0] = '\0';
    mMatrix = gml::Matrix4f::Identity();
    mUseConstantColor = false;
    mColor = gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    mDisableBlending = false;
    mDepthTest = false;
    mContentCached = false;
    // Matches no active face, so a constant-colour element left at -1 fades whenever a face is
    // active.
    mControlFaceID = -1;
    mOpacity = 1.0f;
}

void GLElement::DrawElement() {
    const DrawScope scope(*this);
    DrawElementContent();
}

void GLElement::BeginDrawElement() {
    if (mUseConstantColor) {
        KivSetConstantColor4f(mColor.x(), mColor.y(), mColor.z(), mColor.w());
        // Replaces the colour just set, scaling alpha only: alpha 0.8 with a fade factor of 0.5
        // becomes 0.4 times kInactiveControlAlphaFactor.
        if (gActiveControlFaceID >= 0 && gActiveControlFaceID != mControlFaceID)
            KivSetConstantColor4f(
                mColor.x(), mColor.y(), mColor.z(),
                mColor.w() * gInactiveControlOpacityFadeFactor * kInactiveControlAlphaFactor);
    }
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    // The end step tests mDisableBlending and mDepthTest again, so neither may change while the
    // element is being drawn.
    if (mDisableBlending) {
        gSavedBlendingState = gl->IsBlendingEnabled();
        gl->DisableBlending();
    }
    if (mDepthTest) {
        gSavedDepthTestState = gl->IsDepthTestEnabled();
        gl->EnableDepthTest();
        gl->EnableDepthWriteMask();
    } else {
        gl->DisableDepthTest();
    }
    // The element's matrix applies on top of the current modelview; the push lets the end step
    // restore that for the next element.
    KivPushGLMatrix(kKivModelviewMatrixMode);
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, mMatrix);
}

void GLElement::EndDrawElement() {
    KivPopGLMatrix(kKivModelviewMatrixMode);
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    // Only whether blending was on has been saved, not its blend function.
    if (mDisableBlending) {
        if (gSavedBlendingState)
            gl->AlphaBlend();
        else
            gl->DisableBlending();
    }
    if (mDepthTest) {
        if (gSavedDepthTestState)
            gl->EnableDepthTest();
        else
            gl->DisableDepthTest();
    } else {
        // After an element without depth test, both testing and depth writes are off, whatever
        // they were before.
        gl->DisableDepthTest();
        gl->DisableDepthWriteMask();
    }
}

void GLLineElement::DrawElementContent() {
    if (mUseLineWidth) {
        // Nothing restores the width, so later lines that set none are drawn with it too.
        glLineWidth(mLineWidth);
        KIV_CHECK_GL();
    }
    mCache.DrawLines(!mUseConstantColor);
}

void GLLineElement::ReleaseGPUResources() {
    mCache.ReleaseGPUResources();
    mContentCached = false;
}

void GLTriangleElement::DrawElementContent() {
    mCache.DrawTriangles(!mUseConstantColor);
}

void GLTriangleElement::ReleaseGPUResources() {
    mCache.ReleaseGPUResources();
    mContentCached = false;
}

void GLInstancedTexturedElement::DrawElementContent() {
    if (mTexturedCache != nullptr) mTexturedCache->DrawTexturedTriangles();
}

// The slot's GPU names are cleared but its other settings are not reset, unlike a triangle slot's.
GLLineElement* GLDrawableCollection::GetOrCreateLineElement(const char* name) {
    return GetOrCreate(mLineElements, mLineElementCount, name, kGLElementTagLine,
                       [](GLLineElement& e) { ForgetGPUNames(e.mCache); });
}

GLTriangleElement* GLDrawableCollection::GetOrCreateTriangleElement(const char* name) {
    return GetOrCreate(mTriangleElements, mTriangleElementCount, name, kGLElementTagPlain,
                       [](GLTriangleElement& e) {
                           e.Reset();
                           ForgetGPUNames(e.mCache);
                       });
}

GLInstancedTexturedElement* GLDrawableCollection::GetOrCreateInstancedTexturedGeometryElement(
    const char* name) {
    return GetOrCreate(mInstancedElements, mInstancedElementCount, name, kGLElementTagInstanced,
                       [](GLInstancedTexturedElement&) {});
}

unsigned GLDrawableCollection::FindLineElementByName(const char* name) const {
    return FindByName(mLineElements, mLineElementCount, name);
}

unsigned GLDrawableCollection::FindTriangleElementByName(const char* name) const {
    return FindByName(mTriangleElements, mTriangleElementCount, name);
}

unsigned GLDrawableCollection::FindInstancedTexturedGeometryElementByName(const char* name) const {
    return FindByName(mInstancedElements, mInstancedElementCount, name);
}

void GLDrawableCollection::ReleaseGPUResources() {
    ReleaseInUse(mLineElements, mLineElementCount);
    ReleaseInUse(mTriangleElements, mTriangleElementCount);
    ReleaseInUse(mInstancedElements, mInstancedElementCount);
}

// The matrices go to the shader current at the call, so it must be bound beforehand. Elements
// without depth test cover what was drawn earlier, which puts such lines on top; within a kind,
// creation order decides.
void GLDrawableCollection::DrawElementCollection() {
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    DrawInUse(mTriangleElements, mTriangleElementCount);
    DrawInUse(mInstancedElements, mInstancedElementCount);
    DrawInUse(mLineElements, mLineElementCount);
}
