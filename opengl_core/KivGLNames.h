#pragma once
// GL object names. kInvalidGLName (47789, hexadecimal BAAD) stands for "no object" in
// every GL name field of the engine, and the deleting functions put it back into the
// caller's field.
//
// Because this driver hands out names in rising order and never reuses deleted ones, GL
// itself eventually returns 47789 as a real name, which the engine would then take for
// "no object". So every name the engine asks of GL comes from the functions below, which
// never return 47789: when GL offers it, that name is kept reserved (never bound, never
// deleted; binding it would create the object) and GL is asked for another.
//
// Threads: the thread whose context is current.

#include <cstdint>

inline constexpr unsigned kInvalidGLName = 47789;

enum class KivGLNameKind {
    Texture,
    Buffer,
    Framebuffer,
    Renderbuffer,
    VertexArray,
};

// Fills names[0 .. count) with fresh names of the kind. A slot GL left unwritten keeps
// kInvalidGLName, as do all slots for a count below 1.
void KivGenGLNames(KivGLNameKind kind, int32_t count, unsigned* names);
// One fresh name, or kInvalidGLName when GL gave none.
unsigned KivGenGLName(KivGLNameKind kind);

// glCreateShader / glCreateProgram with the same rule: 0 on failure, never 47789.
unsigned KivCreateGLShader(unsigned shaderType);
unsigned KivCreateGLProgram();
