/*
 * Builds GL programs from shader texts while collecting an error text and, on request, report
 * files. CreateGLSLProgram drives a build: it clears the text, forms the report paths and lets
 * BuildProgram compile the vertex shader, then the fragment shader, then link. The compile and
 * link steps append their logs to the same text, so it is cleared once per build and not per
 * stage. The report switch has to be set before the first stage, because WriteToFile does nothing
 * without it.
 */
#include "opengl_core/KivGLSL.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/source/KivPaths.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"

// Must stay null-terminated, since AppendToGLSLErrorString finds the end with strlen.
char gGLSLErrorMessages[kKivGLSLErrorTextBytes] = {};
bool gErrorReport = false;

namespace {

constexpr const char* kCompileLogSeparator = "\n-------------------------------\n";   // 31
constexpr const char* kLinkLogSeparator = "\n-----------------------------------\n";  // 35
// GL counts the terminator in this size, so at most 4094 characters of a compile log are fetched.
constexpr GLsizei kCompileLogCapacity = kKivGLSLErrorTextBytes - 1;
// The length GL reports includes the terminator, so this admits 4093 characters of text. A longer
// link log is not fetched at all.
constexpr GLint kLongestLinkLog = 4094;

// The index is the attribute location, so the order must match KivGLAttributeLocation: "kiv_uv" at
// index 3 is bound to location 3. Reordering one without the other would feed streams to the wrong
// attributes.
constexpr const char* kAttributeNames[] = {
    "kiv_position", "kiv_color",    "kiv_normal",       "kiv_uv",
    "kiv_tangent",  "kiv_binormal", "kiv_bone_indices", "kiv_bone_weights",
};

// Numbers the builds of the process, and so the report files.
unsigned gProgramCounter = 0;

// The three report files of one build, in the user's documents folder.
struct ReportPaths {
    char vertex[kKivPathBufferBytes] = {};
    char fragment[kKivPathBufferBytes] = {};
    char report[kKivPathBufferBytes] = {};

    // The folder and the file name are joined without a separator, so the folder text has to end
    // in one. An overlong path is cut to fit the buffer.
    void Form(unsigned number) {
        char folder[kKivPathBufferBytes] = {};
        KivGetCurrentUserDocFolder(folder, sizeof(folder));
        const int n = static_cast<int>(number);
        std::snprintf(vertex, sizeof(vertex), "%sglsl_vertex_bad_shader_%d.txt", folder, n);
        std::snprintf(fragment, sizeof(fragment), "%sglsl_fragment_bad_shader_%d.txt", folder, n);
        std::snprintf(report, sizeof(report), "%sglsl_error_report_%d.txt", folder, n);
    }
    void DeleteAll() const {
        for (const char* path : {vertex, fragment, report})
            KivDeleteFile(path);
    }
};

void DeleteShaderIfAny(unsigned shader) {
    if (shader != kInvalidGLName && glIsShader(shader) == GL_TRUE) glDeleteShader(shader);
}

// Links the two compiled shaders and releases them: the program keeps what it needs.
unsigned LinkAndReleaseShaders(unsigned vertexShader, unsigned fragmentShader) {
    // The shaders are released whether or not the link worked. While still attached to a program
    // they are only marked, and GL frees them together with that program.
    const unsigned program = LinkGLSLProgram(vertexShader, fragmentShader);
    DeleteShaderIfAny(vertexShader);
    DeleteShaderIfAny(fragmentShader);
    return program;
}

// Notes in the report file how far the build got, in case it crashes before its end (the
// paths are empty without the report marker).
unsigned BuildProgram(const ReportPaths& paths, const char* vertexSource,
                      const char* fragmentSource) {
    const unsigned vertexShader = CompileGLSLShader(GL_VERTEX_SHADER, vertexSource);
    if (vertexShader == kInvalidGLName) {
        AppendToGLSLErrorString("ERROR: Vertex compilation failed, bad GLSL program.");
        return kInvalidGLName;
    }
    // Each note replaces the one before, so after a crash the file names the stage that was
    // running.
    WriteToFile(paths.report, "Crashed During Fragment Compilation");
    const unsigned fragmentShader = CompileGLSLShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (fragmentShader == kInvalidGLName) {
        // The vertex shader compiled but will never reach LinkAndReleaseShaders, so it is released
        // here.
        DeleteShaderIfAny(vertexShader);
        AppendToGLSLErrorString("ERROR: Fragment compilation failed, bad GLSL program.");
        return kInvalidGLName;
    }
    WriteToFile(paths.report, "Crashed During Linking.");
    const unsigned program = LinkAndReleaseShaders(vertexShader, fragmentShader);
    // LinkGLSLProgram signals failure with 0; it is translated here to the kInvalidGLName that
    // callers of CreateGLSLProgram test for.
    if (program == 0) {
        AppendToGLSLErrorString("ERROR: Link Failed.");
        return kInvalidGLName;
    }
    if (glIsProgram(program) != GL_TRUE) {
        AppendToGLSLErrorString("ERROR: Result GLSLProgram is bad.");
        return kInvalidGLName;
    }
    return program;
}

}  // namespace

unsigned CreateGLSLProgram(const char* vertexSource, const char* fragmentSource) {
    // Set before the first WriteToFile, which consults it.
    gErrorReport = KivAskForCookieFile(kKivGLSLReportMarker);
    gGLSLErrorMessages[0] = '\0';
    ReportPaths paths;
    // Counted even with reports off, so a file's number is the position of its build among all
    // builds of the process.
    const unsigned number = ++gProgramCounter;
    if (gErrorReport) {
        paths.Form(number);
        WriteToFile(paths.vertex, vertexSource);
        WriteToFile(paths.fragment, fragmentSource);
        WriteToFile(paths.report, "Crashed During Vertex Compilation");
    }
    const unsigned program = BuildProgram(paths, vertexSource, fragmentSource);
    if (program == kInvalidGLName) {
        // Replaces the stage note with the collected logs, as the build has ended without a crash.
        // With reports off the path is empty and nothing is written.
        WriteToFile(paths.report, gGLSLErrorMessages);
        return kInvalidGLName;
    }
    if (gErrorReport) paths.DeleteAll();
    return program;
}

unsigned CreateGLSLProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    return CreateGLSLProgram(vertexSource.c_str(), fragmentSource.c_str());
}

unsigned CompileGLSLShader(unsigned stage, const char* source) {
    // GLEW entry points are function pointers, null until GLEW has loaded them, so the pointer is
    // tested before the first call through it.
    if (glCreateShader == nullptr) return kInvalidGLName;
    // Errors left by earlier, unrelated calls would otherwise reject a good shader.
    KivDrainGLErrors();
    const GLuint shader = KivCreateGLShader(stage);
    if (shader == 0) return kInvalidGLName;
    // With null for the lengths, GL reads the source up to its terminator.
    glShaderSource(shader, 1, &source, nullptr);
    // The error queue was emptied above, so an error found now comes from creating the shader or
    // setting its source.
    if ((KivDrainGLErrors() > 0)) {
        glDeleteShader(shader);
        return kInvalidGLName;
    }
    glCompileShader(shader);
    if ((KivDrainGLErrors() > 0)) {
        glDeleteShader(shader);
        return kInvalidGLName;
    }
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // Zero-filled, so the log reads as an empty string if GL writes nothing.
    std::array<char, kKivGLSLErrorTextBytes> log{};
    glGetShaderInfoLog(shader, kCompileLogCapacity, nullptr, log.data());
    // Only shortens the text for the reader; success is decided by the compile status below.
    if (std::strstr(log.data(), "No errors") != nullptr)
        std::snprintf(log.data(), log.size(), "%s", "Compilation OK!");
    // Appended before the status is tested, so the driver's messages are kept for a failed compile
    // too.
    AppendToGLSLErrorString("COMPILE LOG:\n");
    AppendToGLSLErrorString(log.data());
    AppendToGLSLErrorString(kCompileLogSeparator);
    if (status == 0) {
        glDeleteShader(shader);
        return kInvalidGLName;
    }
    return shader;
}

unsigned LinkGLSLProgram(unsigned vertexShader, unsigned fragmentShader) {
    // Nothing has been created yet, so there is nothing to release on this path.
    if (glCreateProgram == nullptr || glAttachShader == nullptr || glLinkProgram == nullptr)
        return 0;
    const GLuint program = KivCreateGLProgram();
    glAttachShader(program, vertexShader);
    KIV_CHECK_GL();
    glAttachShader(program, fragmentShader);
    KIV_CHECK_GL();
    // Bindings take effect only at the next link, so this loop has to come before glLinkProgram.
    for (GLuint location = 0; location < std::size(kAttributeNames); ++location) {
        glBindAttribLocation(program, location, kAttributeNames[location]);
        KIV_CHECK_GL();
    }
    glLinkProgram(program);
    KIV_CHECK_GL();
    if (glGetProgramiv == nullptr) {
        glDeleteProgram(program);
        return 0;
    }
    if (glIsProgram(program) != GL_TRUE) return 0;
    GLint logLength = -1;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    // A length of 1 is just the terminator, an empty log, and -1 remains if the query stored
    // nothing. Both count as no log, as does a log above the limit.
    if (logLength < 2 || logLength > kLongestLinkLog) {
        AppendToGLSLErrorString("NO LINK LOG:\n");
        AppendToGLSLErrorString(kCompileLogSeparator);
    } else {
        if (glGetProgramInfoLog == nullptr) {
            glDeleteProgram(program);
            return 0;
        }
        std::vector<char> log(static_cast<std::size_t>(logLength), '\0');
        glGetProgramInfoLog(program, logLength, nullptr, log.data());
        // Guarantees a terminator before strstr reads the buffer.
        log.back() = '\0';
        AppendToGLSLErrorString("LINK LOG:\n");
        AppendToGLSLErrorString(std::strstr(log.data(), "No errors") != nullptr ? "Link OK!"
                                                                                : log.data());
        AppendToGLSLErrorString(kLinkLogSeparator);
    }
    GLint status = 0;
    // This status alone decides the result; the log text never does.
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 0) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void DeleteGLSLProgram(unsigned& program) {
    if (program == kInvalidGLName) return;
    if (glIsProgram(program) == GL_TRUE) glDeleteProgram(program);
    // The caller's variable is reset even if GL did not know the name, so a second call returns at
    // once.
    program = kInvalidGLName;
}

void AttachGLSLVersionSpecificationToShaderString(std::string& source) {
    // The text must not carry a #version line of its own, because GLSL accepts that directive only
    // ahead of all other code.
    source.insert(0, "#version 120\n\n");
}

void AppendToGLSLErrorString(const char* text) {
    const std::size_t used = std::strlen(gGLSLErrorMessages);
    // One byte is held back for the terminator. With 4090 characters used, room is 5: a text of 8
    // characters is cut to 5 and the terminator goes to index 4095, the last one. Once the buffer
    // is full, room is 0 and appends change nothing.
    const std::size_t room = kKivGLSLErrorTextBytes - 1 - used;
    const std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(gGLSLErrorMessages + used, text, length);
    gGLSLErrorMessages[used + length] = '\0';
}

void WriteToFile(const char* path, const char* text) {
    if (!gErrorReport || path == nullptr || path[0] == '\0') return;
    FILE* file = std::fopen(path, "wt");
    // A report that cannot be opened is skipped, and the build goes on without it.
    if (file == nullptr) return;
    std::fputs(text, file);
    std::fclose(file);
}

int shaderlog(const char* /*format*/, ...) {
    return 0;
}
