#pragma once
// Small owners of one GL object each: 2D and rectangle textures, renderbuffers and
// framebuffer objects. Each deletes its name when destroyed (the delete operations first
// ask GL whether it still knows the name, so destructors never throw). Broken
// preconditions throw InternalException with the text of the failed condition; a GL
// error while a renderbuffer is made throws the integer 1. A constructor that throws
// deletes the name it already had.
//
// A framebuffer's attach and detach operations require it to be bound; bind and unbind
// go to GL directly, not through the global state cache's render-target record.
// Threads: the engine's calling thread, context current.

#include <cstdint>

class KivZebOGL_Object {
  public:
    KivZebOGL_Object(unsigned target, unsigned bindingQuery)
        : mTarget(target), mBindingQuery(bindingQuery) {}
    virtual ~KivZebOGL_Object() = default;
    KivZebOGL_Object(const KivZebOGL_Object&) = delete;
    KivZebOGL_Object& operator=(const KivZebOGL_Object&) = delete;

    unsigned target() const { return mTarget; }
    unsigned objectID() const { return mObjectID; }
    bool isInitialized() const { return mObjectID != 0; }
    // What GL has bound to the target (on the active unit for textures).
    int getBoundID() const;
    bool isBound() const { return getBoundID() == static_cast<int>(mObjectID); }

  protected:
    unsigned mObjectID = 0;
    unsigned mTarget;
    unsigned mBindingQuery;
};

// RGBA storage of a format-table index, linear filtering, clamp to edge; the 2D binding
// of the active unit is left as it was.
class Texture2D : public KivZebOGL_Object {
  public:
    Texture2D(int formatIndex, int width, int height);
    ~Texture2D() override;

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int formatIndex() const { return mFormatIndex; }

  private:
    int mWidth, mHeight, mFormatIndex;
};

// As Texture2D on the rectangle target, with nearest filtering.
class TextureRECT : public KivZebOGL_Object {
  public:
    TextureRECT(int formatIndex, int width, int height);
    ~TextureRECT() override;

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int formatIndex() const { return mFormatIndex; }

  private:
    int mWidth, mHeight, mFormatIndex;
};

// Storage of the internal format; depth formats attach at the depth point, stencil
// formats at the stencil point (which a Framebuffer refuses), any other at colour 0.
// Leaves no renderbuffer bound.
class Renderbuffer : public KivZebOGL_Object {
  public:
    Renderbuffer(unsigned internalFormat, int width, int height);
    ~Renderbuffer() override;

    unsigned attachment() const { return mAttachment; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    unsigned internalFormat() const { return mInternalFormat; }

  private:
    int mWidth, mHeight;
    unsigned mInternalFormat;
    unsigned mAttachment = 0;
};

class Framebuffer : public KivZebOGL_Object {
  public:
    Framebuffer();
    ~Framebuffer() override;

    // Colour attachment 0; the texture must not be bound, this framebuffer must be, and
    // the framebuffer must be complete afterwards.
    void attach(Texture2D* t);
    void attach(TextureRECT* tr);
    // At the renderbuffer's own point, colour 0 or depth only.
    void attach(Renderbuffer* b);
    // A null argument does nothing.
    void detach(Texture2D* t);
    void detach(TextureRECT* tr);
    void detach(Renderbuffer* b);
    void bind();
    // Back to framebuffer 0; this framebuffer must be the bound one.
    void unbind();
    // Whether the bound framebuffer is complete; status is not written.
    bool statusOkay(unsigned* status);

  private:
    void AttachTexture(const KivZebOGL_Object* t);
    void DetachTexture(const KivZebOGL_Object* t);
    void RequireComplete();
};

// Shells kept for the engine's interface; the real contexts are the GL engine's.
class Context {
  public:
    Context() = default;
    virtual ~Context() = default;
    void makeCurrent() {}
    void swapBuffers() {}
    bool isValid() const { return false; }
};

class ContextOffscreen : public Context {
  public:
    ContextOffscreen() = default;
    ~ContextOffscreen() override = default;
};

class ContextWindowed : public Context {
  public:
    ~ContextWindowed() override = default;
    void setBufferRect(int, int, int, int) {}
};
