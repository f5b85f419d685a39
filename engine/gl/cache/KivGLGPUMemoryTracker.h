#pragma once
// The GPU memory wrappers: the free functions through which the engine and the GL-side
// caches create and release textures, rectangle textures, framebuffer objects and
// renderbuffers, delete arrays of raw texture names and upload 1D and 3D textures. They
// wrap the drawing layer's object classes and log what they make or delete; a failed 3D
// upload becomes an ExceptionOGL.
//
// Ownership: each allocation returns a new object that owns one GL name; the caller owns
// the object and gives it back through the matching deallocation, which deletes it and
// nulls the caller's pointer (a null pointer, or a pointer to null, does nothing).
// kInvalidGLName marks a name that does not exist; it is never bound or deleted here.
//
// The allocation-tracker entry points keep the tracker's interface but record nothing:
// there is no per-object video-memory accounting in this engine (the texture budget asks
// the host for texture sizes instead).
//
// GL thread only: the host's calling thread with the engine's context current.

#include <cstdint>

#include "opengl_core/Kiv_OpenGLObjectWrappers.h"

// The marker file whose presence makes every successful 3D upload throw, so that the
// callers' failure paths can be exercised on demand.
inline constexpr const char* kKivRandom3DTextureThrowFile = "random_3dtexture_throw.txt";

// A Texture2D of the format-table index and size, without data.
Texture2D* OGLTextureAllocate(int32_t formatIndex, int32_t width, int32_t height);
// A TextureRECT of the format-table index and size, or null when GL gave it no name.
// Logs the bit sizes and internal format GL chose; the active unit's rectangle binding
// is 0 afterwards.
TextureRECT* OGLTextureRECTAllocate(int32_t formatIndex, int32_t width, int32_t height);
// Throws InternalException when GL gives no framebuffer name.
Framebuffer* OGLFBOAllocate();
// Throws the integer kKivGLErrorThrown when GL cannot make the storage.
Renderbuffer* OGLRenderbufferAllocate(uint32_t internalFormat, int32_t width, int32_t height);

void OGLTextureDeallocate(Texture2D** texture);
void OGLTextureRECTDeallocate(TextureRECT** texture);
void OGLFBODeallocate(Framebuffer** framebuffer);
void OGLRenderbufferDeallocate(Renderbuffer** renderbuffer);

// For each of the count names in order: logs "Deleting texture # %d ... ", deletes the
// texture when GL still knows it and sets the entry to kInvalidGLName. Names GL does not
// know (kInvalidGLName among them) are only logged and reset. Nothing for count <= 0.
void KivGLDeleteTextures(int32_t count, uint32_t* names);

// Reports a pending GL error, binds, reports a pending GL error. The no-object marker
// binds texture 0: binding kInvalidGLName would create a texture of that name.
void KivGLBindTexture(uint32_t target, uint32_t name);

void KivGLTexImage1D(uint32_t target, int32_t level, int32_t internalFormat, int32_t width,
                     int32_t border, uint32_t format, uint32_t type, const void* pixels);
// glTexImage3D; on a GL error logs "Texture 3D ERROR <text>!" and throws ExceptionOGL with
// the error's text; with the marker file present a successful upload (its data stays in
// GL) throws ExceptionOGL kKivOGLRandom3DTextureThrow. Otherwise logs the bit sizes and
// internal format GL chose. The texture stays bound as the caller left it.
void KivGLTexImage3D(uint32_t target, int32_t level, int32_t internalFormat, int32_t width,
                     int32_t height, int32_t depth, int32_t border, uint32_t format, uint32_t type,
                     const void* pixels);

// glTexSubImage3D, failing as KivGLTexImage3D does (without the format log line): the slice
// uploads of the 3D textures made here go through it.
void KivGLTexSubImage3D(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z,
                        int32_t width, int32_t height, int32_t depth, uint32_t format,
                        uint32_t type, const void* pixels);

// The text of a GL error code, as the classic GL utility library words it; "unknown error"
// for a code it does not name. The texts live for the whole program.
const char* KivGLErrorText(uint32_t error);

// The allocation tracker: these record nothing and report no bits.
void RecordAllocation(const Texture2D* texture);
void RecordFBOAllocation(const Framebuffer* framebuffer);
void RecordRenderbufferAllocation(const Renderbuffer* renderbuffer);
void RecordTextureDeallocation(uint32_t name);
void DeallocateObject(const KivZebOGL_Object* object);
void KivGLTrackTextureAllocation(uint32_t name, int32_t width, int32_t height, int32_t formatIndex);
int32_t GetBitsPerTexel(int32_t formatIndex);
int32_t GetRenderbufferBitsPerTexel(uint32_t internalFormat);
