#pragma once
// Building the engine's GLSL programs: compiling a vertex and a fragment shader, binding
// the engine's fixed vertex-attribute locations, linking, and collecting the driver's
// compile and link logs in one process-wide error text.
//
// While the marker file "log_glsl.txt" lies beside the host application, every build
// first writes its two sources and the stage it reached into the user's documents folder
// ("glsl_vertex_bad_shader_N.txt", "glsl_fragment_bad_shader_N.txt",
// "glsl_error_report_N.txt", N counting every build of the process from 1) and deletes
// them again when the program is good. A crash inside the driver, or a bad program, thus
// leaves its sources and its logs on disk.
//
// Programs are plain GL names owned by the caller. Failure is kInvalidGLName, except for
// LinkGLSLProgram, which gives 0. Nothing here throws. The error text, the report switch
// and the counter are process-wide and unlocked: the GL thread only.

#include <string>

// Generic attribute locations bound in every program before linking; the vertex streams
// feed these locations.
enum KivGLAttributeLocation : unsigned {
    kKivAttributePosition = 0,     // "kiv_position"
    kKivAttributeColor = 1,        // "kiv_color"
    kKivAttributeNormal = 2,       // "kiv_normal"
    kKivAttributeUV = 3,           // "kiv_uv"
    kKivAttributeTangent = 4,      // "kiv_tangent"
    kKivAttributeBinormal = 5,     // "kiv_binormal"
    kKivAttributeBoneIndices = 6,  // "kiv_bone_indices"
    kKivAttributeBoneWeights = 7,  // "kiv_bone_weights"
};

// The error text holds at most this many characters; appends are cut to fit.
inline constexpr unsigned kKivGLSLErrorTextBytes = 4096;
inline constexpr const char* kKivGLSLReportMarker = "log_glsl.txt";

// The compile and link logs of the last build and its final error line.
extern char gGLSLErrorMessages[kKivGLSLErrorTextBytes];
// Whether the last build wrote failure reports.
extern bool gErrorReport;

// The program, or kInvalidGLName on any failure. Both sources are complete shader texts.
unsigned CreateGLSLProgram(const char* vertexSource, const char* fragmentSource);
unsigned CreateGLSLProgram(const std::string& vertexSource, const std::string& fragmentSource);
// One shader of stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER); kInvalidGLName on failure.
// Its log is appended to the error text.
unsigned CompileGLSLShader(unsigned stage, const char* source);
// A program with both shaders attached and the attribute locations bound; 0 on failure.
unsigned LinkGLSLProgram(unsigned vertexShader, unsigned fragmentShader);
// Deletes program when GL confirms it is one; program becomes kInvalidGLName. Nothing for
// kInvalidGLName.
void DeleteGLSLProgram(unsigned& program);
// source = "#version 120\n\n" + source.
void AttachGLSLVersionSpecificationToShaderString(std::string& source);
void AppendToGLSLErrorString(const char* text);
// Writes text to path (replacing it) while reports are on; otherwise nothing.
void WriteToFile(const char* path, const char* text);
// A logging hook of the shader builder that discards its message.
int shaderlog(const char* format, ...);
