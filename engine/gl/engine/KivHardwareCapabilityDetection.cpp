/*
 * Fills a context manager's hardware support record and logs each finding. InitializeExtensions
 * drives the rest: it loads the GL functions, sorts out refused cards by their driver texts, tests
 * extensions, applies forced values, then reads limits and drawing ranges. The order matters,
 * because the extension tests need the loaded functions and KivApplyForcedCapabilities reads flags
 * that TestExtensions has just written. A run that reaches its end stores the record in gSupports
 * and sets gExtensionsInitialized; from then on a call copies that record and makes no GL query.
 */
#include "engine/gl/engine/KivHardwareCapabilityDetection.h"

#include <GL/glew.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLContextManager.h"
#include "opengl_core/KivDetectedHardwareSupport.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"

namespace {

// Counts the terminating NUL, which is why KivGetGLString cuts its text at one less.
constexpr int32_t kQueryTextLength = 1024;
// Returned in place of a value, so a failed query is logged in the same line and the same "%s" as
// a good one.
constexpr const char* kQueryFailed = "FAILED to get a value";
constexpr int32_t kForcedTextureSize = 2048;
constexpr float kForcedPointSizeRange[2] = {0.0f, 16.0f};

// The match is case-sensitive: callers pass capitals for raw driver texts and lower case for the
// texts stored in the record.
bool Contains(const char* text, const char* word) {
    return text != nullptr && std::strstr(text, word) != nullptr;
}

// Up to 1,023 characters of a GL string, empty when GL gives none.
void CopyGLString(char (&out)[kQueryTextLength], GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    KIV_CHECK_GL();
    std::snprintf(out, sizeof out, "%s", text != nullptr ? text : "");
}

// One row of the table in TestExtensions: the name GLEW is asked for, the label for the log, and
// where the answer goes. The pointer leads into the caller's record or to a local variable, so a
// row must not outlive the call that built it.
struct ExtensionTest {
    const char* name;
    const char* label;
    bool* stored;  // null: logged only
};

// Runs the table from top to bottom, so the log has one line per row in table order. To add a
// test, add a row; give it a null target if no code needs the answer.
void TestExtensions(KivHardwareSupportFlags& f) {
    // The two program extensions have no flag of their own in the record. They are collected here
    // and joined after the loop.
    bool vertexPrograms = false;
    bool fragmentPrograms = false;
    const ExtensionTest tests[] = {
        {"GL_VERSION_1_2", "OpenGL 1.2", &f.fOpenGL12},
        {"GL_VERSION_1_3", "OpenGL 1.3", nullptr},
        {"GL_VERSION_1_4", "OpenGL 1.4", &f.fOpenGL14},
        {"GL_VERSION_1_5", "OpenGL 1.5", &f.fOpenGL15},
        {"GL_VERSION_2_0", "OpenGL 2.0", &f.fOpenGL20},
        {"GL_VERSION_2_1", "OpenGL 2.1", &f.fOpenGL21},
        {"GL_ARB_vertex_program", "ARB Vertex Programs", &vertexPrograms},
        {"GL_ARB_fragment_program", "ARB Fragment Programs", &fragmentPrograms},
        {"GL_ARB_vertex_shader", "GLSL vertex shaders", nullptr},
        {"GL_ARB_fragment_shader", "GLSL fragment shaders", nullptr},
        {"GL_EXT_framebuffer_object", "FrameBufferObject", &f.fFramebufferObjects},
        {"GL_ARB_texture_rectangle", "Texture Rectangles", &f.fTextureRectangles},
        {"GL_EXT_texture_cube_map", "Cube Maps", &f.fCubeMaps},
        {"GL_ARB_texture_float", "Floating Point Textures", &f.fFloatTextures},
        {"GL_ARB_occlusion_query", "Occlusion query", &f.fOcclusionQuery},
        {"GL_ARB_multisample", "Multisampling", nullptr},
        {"GL_ARB_point_sprite", "Point Sprites", &f.fPointSprites},
        {"GL_ARB_texture_non_power_of_two", "Non Power-Of-Two", &f.fNonPowerOfTwoTextures},
        {"GL_ARB_vertex_buffer_object", "Vertex Buffer Objects", &f.fVertexBufferObjects},
        {"GL_ARB_shader_texture_lod", "MIP/LOD Texture Lookups", nullptr},
    };
    for (const ExtensionTest& test : tests) {
        const bool supported = ContextReportExtension(test.name, test.label);
        // A missing extension writes false as well, so a field named in the table never keeps an
        // earlier value.
        if (test.stored != nullptr) *test.stored = supported;
    }
    // Both halves are required: with vertex programs but no fragment programs the flag is false.
    f.fProgrammableShaders = vertexPrograms && fragmentPrograms;
}

// Only logs; none of these limits is kept in the support record.
void LogLimits() {
    // Each text is handed to writelog as the format itself, so a new row needs exactly one "%s"
    // and no other conversion. The value arrives as text because a failed query yields words
    // instead of a number.
    const std::pair<GLenum, const char*> limits[] = {
        {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, "Maximum COMBINED texture units = %s\n"},
        {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, "Maximum VERTEX texture units = %s\n"},
        {GL_MAX_TEXTURE_IMAGE_UNITS, "Maximum FRAGMENT texture units = %s\n"},
        {GL_MAX_DRAW_BUFFERS, "Maximum draw buffers number = %s\n"},
        {GL_MAX_VERTEX_UNIFORM_COMPONENTS,
         "Maximum UNIFORM float parameters per VERTEX program = %s\n"},
        {GL_MAX_FRAGMENT_UNIFORM_COMPONENTS,
         "Maximum UNIFORM float parameters per FRAGMENT program = %s\n"},
        {GL_MAX_VARYING_FLOATS, "Maximum VARYING float parameters for VERTEX->FRAGMENT = %s\n"},
        {GL_MAX_VERTEX_ATTRIBS, "Maximum float ATTRIBUTES for VERTEX program = %s\n"},
    };
    for (const auto& [limit, line] : limits)
        writelog(line, KivGetGLIntegerv(limit).c_str());
}

// Of the four ranges logged here, the aliased point range and the aliased line range are stored in
// the record. The point range comes from the constants without asking GL, while the line range is
// whatever the driver reports.
void DetectPointsAndLines(KivHardwareSupportFlags& f) {
    writelog("--\nPoint Drawing\n--------------------------\n");
    f.fPointSizeRange[0] = kForcedPointSizeRange[0];
    f.fPointSizeRange[1] = kForcedPointSizeRange[1];
    writelog("Aliased point size range =  [%f, %f]\n", f.fPointSizeRange[0], f.fPointSizeRange[1]);
    // The array starts from the forced range, so a query that writes nothing logs 0 to 16 rather
    // than indeterminate values.
    GLfloat smoothPoints[2] = {kForcedPointSizeRange[0], kForcedPointSizeRange[1]};
    glGetFloatv(GL_POINT_SIZE_RANGE, smoothPoints);
    KIV_CHECK_GL();
    writelog("Smooth point size range =  [%f, %f]\n", smoothPoints[0], smoothPoints[1]);
    GLfloat granularity = 0.0f;
    glGetFloatv(GL_POINT_SIZE_GRANULARITY, &granularity);
    KIV_CHECK_GL();
    writelog("Smooth point size granularity = %f\n", granularity);

    writelog("---\nLine Drawing\n--------------------------\n");
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, f.fLineWidthRange);
    KIV_CHECK_GL();
    writelog("Aliased line width range =  [%f, %f]\n", f.fLineWidthRange[0], f.fLineWidthRange[1]);
    GLfloat smoothLines[2] = {0.0f, 0.0f};
    glGetFloatv(GL_LINE_WIDTH_RANGE, smoothLines);
    KIV_CHECK_GL();
    writelog("Smooth line width range =  [%f, %f]\n", smoothLines[0], smoothLines[1]);
    // The variable is used a second time; clearing it keeps the point granularity from being
    // logged as the line granularity if the query writes nothing.
    granularity = 0.0f;
    glGetFloatv(GL_LINE_WIDTH_GRANULARITY, &granularity);
    KIV_CHECK_GL();
    writelog("Smooth line width granularity = %f\n", granularity);
}

}  // namespace

// Both words of a pair must occur, in any position and order, so a renderer text with only one of
// them is not refused. The comparison depends on capitals, so pass the driver's own texts and not
// the lower-cased copies in the record.
KivCardRefusal KivClassifyCard(const char* vendor, const char* renderer) {
    if (Contains(renderer, "RADEON") && Contains(renderer, "9800"))
        return KivCardRefusal::Blacklisted;
    if (Contains(vendor, "Microsoft") && Contains(renderer, "GDI") && Contains(renderer, "Generic"))
        return KivCardRefusal::SoftwareRenderer;
    return KivCardRefusal::None;
}

// The bound leaves room for the NUL, so a longer text is cut. A null text ends the loop before its
// first step and gives an empty string.
void KivCopyLowerCaseCardText(char (&out)[kKivCardTextLength], const char* text) {
    int32_t i = 0;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (; text != nullptr && text[i] != '\0' && i < kKivCardTextLength - 1; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    out[i] = '\0';
}

// Call this after TestExtensions. It replaces the tested non-power-of-two answer with true, and
// the tier below is worked out from the tested version and extension flags.
void KivApplyForcedCapabilities(KivHardwareSupportFlags& f) {
    f.fGPUUsable = true;
    f.fNonPowerOfTwoTextures = true;
    f.fMaxTextureSize[0] = kForcedTextureSize;
    f.fMaxTextureSize[1] = kForcedTextureSize;
    // With framebuffer objects, rectangle textures and OpenGL 1.2 to 1.3 this is true. A 2.0
    // context also reports 1.4, so it gets volume rendering and not the minimal tier.
    f.fMinimalOpenGL = f.fFramebufferObjects && f.fTextureRectangles && !f.fOpenGL14 && f.fOpenGL12;
    // Both minimal-mode switches are set only in that tier, in which nothing is uploaded.
    f.minimalOpenGLShading = f.fMinimalOpenGL;
    f.fVolumeRendering = f.fOpenGL20;
}

// Needs GLEW initialised on a current context, so InitializeExtensions gets here only after
// LoadGLFunctions has succeeded.
bool ContextReportExtension(const char* extension, const char* label) {
    const bool supported = glewIsSupported(extension) == GL_TRUE;
    if (supported)
        writelog("+++ %s - supported!\n", label);
    else
        writelog("--- %s NOT SUPPORTED...\n", label);
    return supported;
}

std::string KivGetGLString(uint32_t name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    // The error is tested before the null pointer, because a rejected name produces both. That way
    // a rejected query gives the failure text, and only a null without an error gives an empty
    // string.
    if (RCONTEXT()->CheckGLErrorWarn()) return kQueryFailed;
    if (text == nullptr) return {};
    return std::string(text, strnlen(text, kQueryTextLength - 1));
}

std::string KivGetGLIntegerv(uint32_t name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    if (RCONTEXT()->CheckGLErrorWarn()) return kQueryFailed;
    return std::to_string(static_cast<int>(value));
}

// ----- The context manager's part --------------------------------------------------------------

void KivGLContextManager::InitializeExtensions() {
    if (gExtensionsInitialized) {
        writelog("... Extensions Already initialized, restoring Support flags ... \n ");
        fSupports = gSupports;
        return;
    }
    try {
        // Clearing comes before the first step that can fail, so an early return leaves no flags
        // from a previous attempt.
        KivZeroHardwareSupportFlags(fSupports);
        writelog("... Initializing Extensions... ");
        writelog("... GLEW ... ");
        if (!LoadGLFunctions()) {
            writelog("EXTENSIONS FAILED TO INITIALIZE!");
            // This return, like the two for refused cards, leaves gExtensionsInitialized false and
            // gSupports unwritten, so the next call detects again.
            return;
        }
        KivGLFunctionsLoaded() = true;
        writelog("OK!\n");

        writelog(
            "----------------------------\n * OpenGL Information  *  "
            "\n-----------------------------\n");
        writelog("Vendor:      %s\n", KivGetGLString(GL_VENDOR).c_str());
        writelog("Version:     %s\n", KivGetGLString(GL_VERSION).c_str());
        writelog("Renderer:    %s\n", KivGetGLString(GL_RENDERER).c_str());
        writelog("GLSL Version:    %s\n", KivGetGLString(GL_SHADING_LANGUAGE_VERSION).c_str());

        writelog(
            "----------------------------\n  * HARDWARE CAPABILITIES  * "
            "\n----------------------------\n");
        // The raw texts stay in local buffers because the classification depends on their
        // capitals; the record receives lower-cased copies only once the card is accepted.
        char vendor[kQueryTextLength];
        char renderer[kQueryTextLength];
        CopyGLString(vendor, GL_VENDOR);
        CopyGLString(renderer, GL_RENDERER);
        switch (KivClassifyCard(vendor, renderer)) {
            case KivCardRefusal::Blacklisted:
                writelog("--- Blacklisted card detected, shutting engine down!\n");
                return;
            case KivCardRefusal::SoftwareRenderer:
                writelog("--- No driver installed on Windows. Please update the driver!\n");
                return;
            case KivCardRefusal::None:
                break;
        }
        KivCopyLowerCaseCardText(fSupports.fVendor, vendor);
        KivCopyLowerCaseCardText(fSupports.fRenderer, renderer);

        TestExtensions(fSupports);
        KivApplyForcedCapabilities(fSupports);
        writelog("----------------------------\n----------------------------\n");
        KIV_CHECK_GL();
        LogLimits();
        DetectPointsAndLines(fSupports);

        // Takes the manager's total as it stands now, so it has to be set before this call to
        // reach the record and the copies made from it.
        fSupports.fVideoMemoryBytes = fTotalVideoMemory;
        writelog(">>>>>> Total VRAM %s bytes\n", GetNiceByteNumber(fTotalVideoMemory));
        fSupports.fTextureShrinkFactor[0] = 1;
        fSupports.fTextureShrinkFactor[1] = 1;
        // The copy comes last, when the record is complete, and before the flag that lets later
        // calls read it.
        gSupports = fSupports;
        gExtensionsInitialized = true;
    } catch (const std::bad_alloc&) {
        // A detection that ran out of memory decided no tier: the preparation fails as out of
        // memory instead of running the context in a tier that the partial record implies.
        gExtensionsInitialized = false;
        throw;
    } catch (...) {
        // The record stays as far as it was filled; nothing is stored, so the next context
        // detects again.
        gExtensionsInitialized = false;
    }
}

// The search word is lower case because detection stored both texts that way. After a refused card
// the texts were never copied, so the answer rests on the cleared record.
bool KivGLContextManager::IsCardNVIDIA() const {
    return Contains(fSupports.fVendor, "nvidia") || Contains(fSupports.fRenderer, "nvidia");
}

bool KivGLContextManager::IsCardINTEL() const {
    return Contains(fSupports.fVendor, "intel") || Contains(fSupports.fRenderer, "intel");
}
