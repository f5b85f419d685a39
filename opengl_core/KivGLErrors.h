#pragma once
// The drawing layer's convention for GL errors, the loading of GL entry points and a few
// small GL operations every drawing path shares.
//
// After each GL call the layer polls glGetError with _CHECK_GL (written KIV_CHECK_GL() to
// pass the source position): an error only overwrites the last-GL-error text, and drawing
// carries on. _CheckGLThrow is for the few places where a GL failure must abort: it
// throws the plain integer kKivGLErrorThrown. Before code that judges its own calls by
// glGetError, drain what earlier code left behind (KivDrainGLErrors).
//
// Threads: the engine's calling thread, with the engine's context current. The flags and
// the error text are process-wide and unlocked.

#include <cstdint>

// gNoOpenGL, process-wide and owned here: set by the GL engine once it has declared OpenGL
// unusable, cleared when an engine is constructed; _CheckGLThrow then raises nothing (and
// asks GL nothing).
bool KivNoOpenGL();
void KivSetNoOpenGL(bool noOpenGL);
// gForceGLFlush, process-wide and owned here: the engine's finish-after-draw switch, off
// until the engine's initialisation sets it; while it is on, OptionalGLFlush waits for GL to
// finish, the GL renderer splits long draws and shaders get the smallest soft-shadow budget.
bool KivForceGLFlush();
void KivSetForceGLFlush(bool force);

inline constexpr int kKivGLErrorThrown = 1;
// glewInit's answer under EGL: there is no GLX display, yet every entry point is loaded.
inline constexpr unsigned kKivGlewNoGLXDisplay = 4;

void _CHECK_GL(const char* file, int line);
void _CheckGLThrow(const char* file, int line);
#define KIV_CHECK_GL() _CHECK_GL(__FILE__, __LINE__)
#define KIV_CHECK_GL_THROW() _CheckGLThrow(__FILE__, __LINE__)

// "GL Error occurred at <file>:<line>" of the last error _CHECK_GL met; empty before.
const char* KivLastGLErrorText();
// Reads and clears every pending GL error (at most a bounded number, as a lost context
// may report errors for ever); returns how many there were.
int32_t KivDrainGLErrors();

// glewInit; false, changing nothing, when it fails. Succeeds also on kKivGlewNoGLXDisplay.
// On success the vertex-array-object flag tells whether ARB_vertex_array_object is there.
bool LoadGLFunctions();
bool& VertexArrayObjectsSupported();
// Whether the entry points have been loaded for the snapshots of GL state (set by
// KivRCoreContextState::Read).
bool& KivGLFunctionsLoaded();

void OptionalGLFlush();
// Both 0 disables line stippling; otherwise it is enabled with pattern & 0xFFFF.
void KivSetStippleLineMode(int factor, unsigned pattern);
// Deletes the buffer when the name is not kInvalidGLName and GL knows it as a buffer,
// then sets the name to kInvalidGLName; otherwise leaves the name alone.
void KivGLDeleteBuffer(unsigned& name);
