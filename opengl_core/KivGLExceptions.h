#pragma once
// The two exceptions of the drawing layer, thrown by value. ExceptionOGL is what the
// engine throws when OpenGL cannot be used at all (no context, too weak a GPU, forced off
// by a marker file); InternalException reports a broken precondition of the GL object
// wrappers with the text of the failed condition. Both carry our own source position.
// The messages are string literals that live for the whole program.

#include <cstdint>

struct KivGLExceptionFields {
    const char* file;
    uint32_t line;
    const char* message;
    uint32_t code;  // always 0 where thrown
};

class ExceptionOGL : public KivGLExceptionFields {
  public:
    ExceptionOGL(const char* file, uint32_t line, const char* message, uint32_t code)
        : KivGLExceptionFields{file, line, message, code} {}
};

class InternalException : public KivGLExceptionFields {
  public:
    InternalException(const char* file, uint32_t line, const char* message, uint32_t code)
        : KivGLExceptionFields{file, line, message, code} {}
};

// The texts the engine throws ExceptionOGL with.
inline constexpr const char* kKivOGLForcedOff = "OpenGL was forced off through the magic file";
inline constexpr const char* kKivOGLInsufficientCard = "Insufficient card capabilities";
inline constexpr const char* kKivOGLExternalFailed =
    "External OpenGL was unable to initialize, so the engine will not use GL either!";
inline constexpr const char* kKivOGLNoActiveContext = "Unable to get active OpenGL context!";
inline constexpr const char* kKivOGLNoOwnContext = "Unable to initialize CGL/Cocoa context";
inline constexpr const char* kKivOGLNoOffscreen = "No support for offscreen rendering";
inline constexpr const char* kKivOGLDisplayListWalk = "Error Walking Display List!";
inline constexpr const char* kKivOGLOutOfGPUMemory = "Out of GPU Memory!";
inline constexpr const char* kKivOGLErrorString = "gluErrorString(nError)";
inline constexpr const char* kKivOGLRandom3DTextureThrow = "Random 3D texture throw";

#define KIV_THROW_OGL(message) throw ExceptionOGL(__FILE__, __LINE__, (message), 0)
#define KIV_THROW_INTERNAL(message) throw InternalException(__FILE__, __LINE__, (message), 0)
