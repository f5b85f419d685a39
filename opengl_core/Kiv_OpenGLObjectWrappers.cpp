/*
 * Creates, attaches and deletes GL textures, renderbuffers and framebuffers, each owned by one
 * wrapper object. Textures get their storage through the state cache's initializers, renderbuffers
 * through direct GL calls, and a framebuffer then takes either kind as an attachment. The working
 * order is bind, attach, detach, unbind. The checks in between ask GL what is bound at that moment
 * instead of remembering it, so bindings changed elsewhere count too.
 */
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"

#include <GL/glew.h>

#include "base/source/KivLog.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateSaving.h"

namespace {

// GL failed to give a name: 0 by the old convention, kInvalidGLName by ours.
bool NoName(unsigned name) {
    return name == 0 || name == kInvalidGLName;
}

// name starts at 0 and GL leaves it alone when it rejects the query, so a failed query reads the
// same as nothing bound.
GLint BoundName(GLenum query) {
    GLint name = 0;
    glGetIntegerv(query, &name);
    KIV_CHECK_GL();
    return name;
}

// The two points a Framebuffer accepts from a renderbuffer; attach and detach share this test, so
// what one refuses the other refuses too.
bool IsColorOrDepth(unsigned attachment) {
    return attachment == GL_COLOR_ATTACHMENT0 || attachment == GL_DEPTH_ATTACHMENT;
}

// Picks the attachment point once, from the format, so that attach and detach later use the same
// one. For example, GL_DEPTH_COMPONENT24 gives GL_DEPTH_ATTACHMENT, while GL_STENCIL_INDEX8 gives
// GL_STENCIL_ATTACHMENT, which IsColorOrDepth rejects.
unsigned AttachmentOf(unsigned internalFormat) {
    switch (internalFormat) {
        case GL_DEPTH_COMPONENT16:
        case GL_DEPTH_COMPONENT24:
        case GL_DEPTH_COMPONENT32:
        case GL_DEPTH_COMPONENT:
        case GL_DEPTH_STENCIL:
            return GL_DEPTH_ATTACHMENT;
        case GL_STENCIL_INDEX1:
        case GL_STENCIL_INDEX4:
        case GL_STENCIL_INDEX8:
        case GL_STENCIL_INDEX16:
            return GL_STENCIL_ATTACHMENT;
        default:
            return GL_COLOR_ATTACHMENT0;
    }
}

// Storage through the cache's initializer, then sampling on the active unit's record.
template <typename Initializer>
unsigned CreateTextureName(Initializer& initializer, int formatIndex, int width, int height) {
    // Starting from the invalid name means that an initializer which leaves it untouched is caught
    // by the check below.
    int32_t name = static_cast<int32_t>(kInvalidGLName);
    initializer.GenerateNewTextureID(name);
    if (NoName(static_cast<unsigned>(name))) KIV_THROW_INTERNAL("fObjectID != 0");
    KivRTextureDataDescriptor descriptor;
    descriptor.Initialize2DNoData(formatIndex, width, height);
    // CreateTexture takes no arguments, so the format and size have to be handed over before it is
    // called.
    initializer.SetTextureDataDescriptor(descriptor);
    initializer.CreateTexture();
    return static_cast<unsigned>(name);
}

}  // namespace

int KivZebOGL_Object::getBoundID() const {
    return BoundName(mBindingQuery);
}

Texture2D::Texture2D(int formatIndex, int width, int height)
    : KivZebOGL_Object(GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D),
      mWidth(width),
      mHeight(height),
      mFormatIndex(formatIndex) {
    // Taken before the new texture is made, so that the active unit's earlier 2D binding can be
    // put back when the constructor ends.
    const StRestore2DTexture previous;
    mObjectID = CreateTextureName(RCONTEXT()->texture2D, formatIndex, width, height);
    RCONTEXT()->TextureUnit()->Set2DTextureUnitState(kKivFilterLinear, kKivWrapClampToEdge);
}

Texture2D::~Texture2D() {
    writelog("Deleting Texture2D # %d ...", static_cast<int>(mObjectID));
    int32_t name = static_cast<int32_t>(mObjectID);
    DeleteTexture(name);
    writelog("OK\n");
}

TextureRECT::TextureRECT(int formatIndex, int width, int height)
    : KivZebOGL_Object(GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE),
      mWidth(width),
      mHeight(height),
      mFormatIndex(formatIndex) {
    {
        // The inner block ends the guard's life before the error check below, so that check also
        // covers the restoring of the old binding.
        const StRestoreTextureBinding previous(GL_TEXTURE_RECTANGLE);
        mObjectID = CreateTextureName(RCONTEXT()->textureRect, formatIndex, width, height);
        RCONTEXT()->TextureUnit()->Set2DRectTextureUnitState(kKivFilterNearest,
                                                             kKivWrapClampToEdge);
    }
    KIV_CHECK_GL();
}

TextureRECT::~TextureRECT() {
    int32_t name = static_cast<int32_t>(mObjectID);
    DeleteTexture(name);
}

Renderbuffer::Renderbuffer(unsigned internalFormat, int width, int height)
    : KivZebOGL_Object(GL_RENDERBUFFER, GL_RENDERBUFFER_BINDING),
      mWidth(width),
      mHeight(height),
      mInternalFormat(internalFormat) {
    const unsigned name = KivGenGLName(KivGLNameKind::Renderbuffer);
    // A constructor that throws never reaches ~Renderbuffer, so the name has to be released here
    // before the error travels on.
    try {
        KIV_CHECK_GL_THROW();
        if (NoName(name)) KIV_THROW_INTERNAL("fObjectID != 0");
        mObjectID = name;
        // Storage is given to whichever renderbuffer is bound, so the bind must come first.
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        KIV_CHECK_GL_THROW();
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
        KIV_CHECK_GL_THROW();
    } catch (...) {
        int32_t owned = static_cast<int32_t>(name);
        RCONTEXT()->DeleteRenderBuffer(owned);  // also unbinds it
        throw;
    }
    mAttachment = AttachmentOf(internalFormat);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    KIV_CHECK_GL();
}

Renderbuffer::~Renderbuffer() {
    writelog("Deleting Renderbuffer #%d...", static_cast<int>(mObjectID));
    int32_t name = static_cast<int32_t>(mObjectID);
    RCONTEXT()->DeleteRenderBuffer(name);
    writelog("OK\n");
}

// Makes no bind call of its own, so callers use bind() before the first attach.
Framebuffer::Framebuffer() : KivZebOGL_Object(GL_FRAMEBUFFER, GL_FRAMEBUFFER_BINDING) {
    const unsigned name = static_cast<unsigned>(RCONTEXT()->GenerateNewRenderTargetID());
    if (NoName(name)) KIV_THROW_INTERNAL("fObjectID!=0");
    mObjectID = name;
}

Framebuffer::~Framebuffer() {
    writelog("Deleting Framebuffer # %d...", static_cast<int>(mObjectID));
    int32_t name = static_cast<int32_t>(mObjectID);
    RCONTEXT()->DeleteRenderTarget(name);
    writelog("OK\n");
}

// Runs after each attach, so every intermediate set of attachments must be complete, not just the
// final one. A throw here leaves the new attachment in place.
void Framebuffer::RequireComplete() {
    if (!RCONTEXT()->IsCurrentRenderTargetOK()) KIV_THROW_INTERNAL("statusOkay(&eStatus)");
}

// Shared by both texture kinds: the object's own target tells GL whether it is a 2D or a rectangle
// texture. The last argument is mipmap level 0.
void Framebuffer::AttachTexture(const KivZebOGL_Object* t) {
    if (!isBound()) KIV_THROW_INTERNAL("isBound()");
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t->target(), t->objectID(), 0);
    KIV_CHECK_GL();
    RequireComplete();
}

void Framebuffer::attach(Texture2D* t) {
    // Drawing into a texture while sampling from it is undefined in GL, so a texture that is still
    // bound is refused.
    if (!(t && !t->isBound())) KIV_THROW_INTERNAL("t && !t->isBound()");
    AttachTexture(t);
}

void Framebuffer::attach(TextureRECT* tr) {
    if (!(tr && !tr->isBound())) KIV_THROW_INTERNAL("tr && !tr->isBound()");
    AttachTexture(tr);
}

// Unlike a texture, the renderbuffer may be bound at this time, since shaders cannot sample it.
void Framebuffer::attach(Renderbuffer* b) {
    if (!isBound()) KIV_THROW_INTERNAL("isBound()");
    if (!(b && IsColorOrDepth(b->attachment())))
        KIV_THROW_INTERNAL(
            "b && ((b->attachment() == GL_COLOR_ATTACHMENT0) || (b->attachment() == "
            "GL_DEPTH_ATTACHMENT))");
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, b->attachment(), GL_RENDERBUFFER, b->objectID());
    KIV_CHECK_GL();
    RequireComplete();
}

// The null test comes before the binding test, so detaching nothing is harmless even while another
// framebuffer is bound. The texture supplies only the target; colour 0 is cleared whichever
// texture is attached there. Completeness is not checked afterwards, because a framebuffer without
// attachments is normally incomplete.
void Framebuffer::DetachTexture(const KivZebOGL_Object* t) {
    if (t == nullptr) return;
    if (!isBound()) KIV_THROW_INTERNAL("isBound()");
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t->target(), 0, 0);
    KIV_CHECK_GL();
}

void Framebuffer::detach(Texture2D* t) {
    DetachTexture(t);
}

void Framebuffer::detach(TextureRECT* tr) {
    DetachTexture(tr);
}

void Framebuffer::detach(Renderbuffer* b) {
    if (b == nullptr) return;
    if (!isBound()) KIV_THROW_INTERNAL("isBound()");
    if (!IsColorOrDepth(b->attachment()))
        KIV_THROW_INTERNAL(
            "(b->attachment() == GL_COLOR_ATTACHMENT0) || (b->attachment() == "
            "GL_DEPTH_ATTACHMENT)");
    // Renderbuffer name 0 empties the point, and the other attachment point keeps what it has.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, b->attachment(), GL_RENDERBUFFER, 0);
    KIV_CHECK_GL();
}

void Framebuffer::bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, mObjectID);
    KIV_CHECK_GL();
}

void Framebuffer::unbind() {
    // Without this test, binding 0 could silently displace a different framebuffer that is in use.
    if (!isBound()) KIV_THROW_INTERNAL("isBound()");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    KIV_CHECK_GL();
}

bool Framebuffer::statusOkay(unsigned* /*status*/) {
    return RCONTEXT()->IsCurrentRenderTargetOK();
}
