#pragma once
// GLSL programs built from two named GLSL resources (such as "default_vertex.glsl" and
// "default_fragment.glsl"), which the host supplies through the resource provider. Each
// source is loaded with its includes, given the version line and built with
// CreateGLSLProgram, whose error text (and failure reports) tell what went wrong.

// The program, or kInvalidGLName when a source is missing or the program cannot be built.
unsigned KivCreateShaderSilent(const char* vertexResourceName, const char* fragmentResourceName);
// The same as the silent form.
unsigned KivCreateShaderWarn(const char* vertexResourceName, const char* fragmentResourceName);
// The same, but a failure throws the bare int 3.
unsigned KivCreateShaderThrow(const char* vertexResourceName, const char* fragmentResourceName);
// The worker of the three.
unsigned KivCreateShaderFromFiles(const char* vertexResourceName, const char* fragmentResourceName);
