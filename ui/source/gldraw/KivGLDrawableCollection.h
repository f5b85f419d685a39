#pragma once
// Named drawables that an on-canvas widget or the text renderer builds once and draws every
// frame. A GLElement is a name, a matrix (multiplied onto the emulated modelview while it
// draws), a constant colour, the face-ID code of the control it belongs to and depth and
// blending options around one cache: lines, triangles, or a borrowed textured quad (the PNG
// resources own those, so many elements draw one image).
//
// A GLDrawableCollection holds 32 elements of each kind, constructed with it; the elements
// in use are the first ones of their array. Owners ask for their element names each frame,
// fill a cache only while its mContentCached is false, set colour, matrix and options, and
// draw the collection: triangles first, then textured quads, then lines over them. At most
// 31 names of one kind are handed out; a further name gets element 0 of that kind.
//
// While a control is being operated (gActiveControlFaceID 0 or more), elements of other
// controls that draw in a constant colour fade. Elements draw one at a time, never one inside
// another: the blending and depth test that an element found are kept process-wide while it
// draws. GL thread only.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "ui/source/gldraw/KivGLLineCache.h"
#include "ui/source/gldraw/KivGLTexturedTriangleCache.h"
#include "ui/source/gldraw/KivGLTriangleCache.h"

// The face-ID code of the control being operated, −1 for none; written by the extrusion
// control while it draws.
extern int32_t gActiveControlFaceID;
// The extra alpha factor of the elements of other controls (with the fixed 0.4 below).
extern float gInactiveControlOpacityFadeFactor;
// What the element being drawn found before it changed blending and depth testing; written
// by its BeginDrawElement, read by its EndDrawElement.
extern bool gSavedBlendingState;
extern bool gSavedDepthTestState;

// Integrity tags that tell the element kind.
inline constexpr uint32_t kGLElementTagPlain = 0xBAADFAAD;  // also triangle elements
inline constexpr uint32_t kGLElementTagLine = 0xB00DF00D;
inline constexpr uint32_t kGLElementTagInstanced = 0xBAADFEED;
// Thrown as a bare int when a name matches an element of the wrong kind.
inline constexpr int kKivDamagedDrawableElement = 3;

class GLElement {
  public:
    static constexpr std::size_t kNameBytes = 256;  // names are cut at 255 characters
    static constexpr float kInactiveControlAlphaFactor = 0.4f;

    GLElement() = default;
    explicit GLElement(const char* name) { SetName(name); }
    virtual ~GLElement() = default;

    virtual void DrawElementContent() {}
    virtual void ReleaseGPUResources() {}

    // Null gives the empty name.
    void SetName(const char* name);
    const char* Name() const { return mName; }
    // Every field back to its default (the tag becomes kGLElementTagPlain), the name empty.
    void Reset();
    // Matrix, colour, blending and depth set for the content, which is drawn, and put back,
    // also when drawing the content throws.
    void DrawElement();
    // Colour, blending and depth set for the element (the states found are saved in
    // gSavedBlendingState and gSavedDepthTestState) and its matrix pushed onto the modelview.
    void BeginDrawElement();
    // The modelview popped and blending and depth put back as the saved states say.
    void EndDrawElement();

    uint32_t mTag = kGLElementTagPlain;
    char mName[kNameBytes] = {};
    gml::Matrix4f mMatrix = gml::Matrix4f::Identity();
    bool mUseConstantColor = false;
    gml::Vector4f mColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool mDisableBlending = false;
    // On: depth testing and depth writes while drawing; off: no depth testing.
    bool mDepthTest = false;
    // Set by the owner once the cache is filled and pushed; cleared on release.
    bool mContentCached = false;
    int32_t mControlFaceID = -1;
    float mOpacity = 1.0f;  // kept for the owners; drawing does not read it

  private:
    // BeginDrawElement while the scope lives, EndDrawElement at its end.
    class DrawScope {
      public:
        explicit DrawScope(GLElement& element) : fElement(element) { fElement.BeginDrawElement(); }
        ~DrawScope() { fElement.EndDrawElement(); }
        DrawScope(const DrawScope&) = delete;
        DrawScope& operator=(const DrawScope&) = delete;

      private:
        GLElement& fElement;
    };
};

class GLLineElement : public GLElement {
  public:
    GLLineElement() { mTag = kGLElementTagLine; }

    // The line width (when asked for, and not restored), then the lines.
    void DrawElementContent() override;
    void ReleaseGPUResources() override;

    GLLineCache mCache;
    bool mUseLineWidth = false;
    float mLineWidth = 0.0f;
};

class GLTriangleElement : public GLElement {
  public:
    void DrawElementContent() override;
    void ReleaseGPUResources() override;

    GLTriangleCache mCache;
};

class GLInstancedTexturedElement : public GLElement {
  public:
    GLInstancedTexturedElement() { mTag = kGLElementTagInstanced; }

    void DrawElementContent() override;
    // Forgets the borrowed cache.
    void ReleaseGPUResources() override { mTexturedCache = nullptr; }

    GLTexturedTriangleCache* mTexturedCache = nullptr;  // borrowed
};

class GLDrawableCollection {
  public:
    static constexpr std::size_t kElementsPerKind = 32;
    static constexpr std::size_t kNamesPerKind = 31;
    static constexpr unsigned kNotFound = 0xFFFFFFFF;

    GLDrawableCollection() = default;
    GLDrawableCollection(const GLDrawableCollection&) = delete;
    GLDrawableCollection& operator=(const GLDrawableCollection&) = delete;

    // The element in use of that name, or the next free one under that name. Throw
    // kKivDamagedDrawableElement when the element's tag is not its kind's.
    GLLineElement* GetOrCreateLineElement(const char* name);
    GLTriangleElement* GetOrCreateTriangleElement(const char* name);
    GLInstancedTexturedElement* GetOrCreateInstancedTexturedGeometryElement(const char* name);

    // The index of the element in use with exactly that name, or kNotFound.
    unsigned FindLineElementByName(const char* name) const;
    unsigned FindTriangleElementByName(const char* name) const;
    unsigned FindInstancedTexturedGeometryElementByName(const char* name) const;

    // Releases every element in use, kind by kind, and frees all slots; the elements keep
    // their names and settings until handed out again.
    void ReleaseGPUResources();
    void DrawElementCollection();

    std::size_t mLineElementCount = 0;
    std::size_t mTriangleElementCount = 0;
    std::size_t mInstancedElementCount = 0;
    std::array<GLLineElement, kElementsPerKind> mLineElements;
    std::array<GLTriangleElement, kElementsPerKind> mTriangleElements;
    std::array<GLInstancedTexturedElement, kElementsPerKind> mInstancedElements;
};
