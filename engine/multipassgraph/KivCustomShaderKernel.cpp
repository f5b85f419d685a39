// Custom-shader kernels: the GLSL program made from two host resources, its samplers and
// built-in inputs bound to uniforms and texture units, and the one quad it draws.

#include <GL/glew.h>

#include <cstdio>
#include <cstring>

#include "base/source/KivLog.h"
#include "engine/multipassgraph/KivKernel.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassParameters.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLQuad.h"
#include "state/source/KivRenderSettings.h"

namespace {

// Holding a name is not enough: the current context must also know it as a program, so a stale
// name counts as none.
bool IsProgram(uint32_t program) {
    return program != kKivMPNoGLName && glIsProgram(program) == GL_TRUE;
}

// N is deduced from the destination array, so a longer text is cut to fit and still ends in a null
// character.
template <size_t N>
void CopyName(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from);
}

// The value of one built-in input, by its name.
bool FillBuiltIn(const KivMasterRenderer& master, const char* name, KivActualParameter& value) {
    // Sets the type together with the value, because StuffAsGLSLParameter later picks the uniform
    // call by type alone.
    const auto matrix = [&value](auto getter) {
        value.type = kKivMPMatrix;
        getter(value.value.matrix);
    };
    if (std::strcmp(name, "kiv_Dims") == 0) {
        value.type = kKivMPFloat4;
        master.GetBuiltInShaderInputs(value.value.f4);
    } else if (std::strcmp(name, "kiv_CameraMVPMatrix") == 0) {
        matrix([&](float* out) { master.GetCameraModelViewProjectionMatrix(out); });
    } else if (std::strcmp(name, "kiv_CameraMVPMatrixInverted") == 0) {
        matrix([&](float* out) { master.GetCameraModelViewProjectionMatrixInverted(out); });
    } else if (std::strcmp(name, "kiv_CameraModelViewMatrix") == 0) {
        matrix([&](float* out) { master.GetCameraModelViewMatrix(out); });
    } else if (std::strcmp(name, "kiv_CameraModelViewMatrixInverted") == 0) {
        matrix([&](float* out) { master.GetCameraModelViewMatrixInverted(out); });
    } else if (std::strcmp(name, "kiv_CameraProjectionMatrix") == 0) {
        matrix([&](float* out) { master.GetCameraProjectionMatrix(out); });
    } else if (std::strcmp(name, "kiv_CameraProjectionMatrixInverted") == 0) {
        matrix([&](float* out) { master.GetCameraProjectionMatrixInverted(out); });
    } else if (std::strcmp(name, "kiv_TileUVToDocumentUV") == 0) {
        value.type = kKivMPMatrix;
        // Identity goes in first because GetTileUVToDocumentUVMatrix leaves the array untouched
        // until a tile has been set. The indices divisible by 5 (0, 5, 10, 15) are the diagonal.
        for (int i = 0; i < 16; ++i)
            value.value.matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
        master.GetTileUVToDocumentUVMatrix(value.value.matrix);
    } else if (std::strcmp(name, "kiv_PostProcessAlphaFlags") == 0) {
        value.type = kKivMPFloat4;
        master.GetShaderAlphaPostProcessingFlags(value.value.f4);
    } else if (std::strcmp(name, "kiv_LineColorOpacity") == 0) {
        const KivRenderSettings* settings = master.GetRenderSettings();
        value.type = kKivMPFloat4;
        value.value.f4[0] = settings != nullptr ? settings->edgeColor.red : 0.0f;
        value.value.f4[1] = settings != nullptr ? settings->edgeColor.green : 0.0f;
        value.value.f4[2] = settings != nullptr ? settings->edgeColor.blue : 0.0f;
        // Opacity is a switch here, 1 with edges on and 0 with edges off; without a bound record
        // all four numbers are 0.
        value.value.f4[3] = settings != nullptr && settings->edgesOn != 0 ? 1.0f : 0.0f;
    } else if (std::strcmp(name, "kiv_LineWidth") == 0) {
        const KivRenderSettings* settings = master.GetRenderSettings();
        value.type = kKivMPFloat;
        value.value.f = settings != nullptr ? settings->edgeWidth : 0.0f;
    } else {
        return false;
    }
    return true;
}

// Multiplies m by the point (x, y, 0, 1): column 2 drops out because z is 0, and column 3 is added
// whole because w is 1.
gml::Vector4f Transformed(const gml::Matrix4f& m, float x, float y) {
    gml::Vector4f out;
    for (int row = 0; row < 4; ++row)
        out.e[row] = m(row, 0) * x + m(row, 1) * y + m(row, 3);
    return out;
}

}  // namespace

// Compiles only while no program name is held, so a kernel pays for it once. A failed build leaves
// the name unset, and the next execution tries again.
bool KivMasterRenderer::PrepareCustomGLSLShader(KivKernel* kernel) {
    if (kernel == nullptr) return false;
    if (kernel->program == kKivMPNoGLName) {
        writeXMLlog("+Compiling custom vertex shader from %s ... \n", kernel->vertexFileName);
        writeXMLlog("+Compiling custom fragment shader from %s ... \n", kernel->fragmentFileName);
        kernel->program = KivCreateShaderWarn(kernel->vertexFileName, kernel->fragmentFileName);
        if (kernel->program == kKivMPNoGLName) return false;
        writeXMLlog("+Compiling Successful ! \n");
    }
    if (IsProgram(kernel->program)) {
        writeXMLlog("+GLSL Shader %d good to go ! \n", static_cast<int>(kernel->program));
        return true;
    }
    // The name is held but the context does not know it as a program. Forgetting it fails this
    // execution and lets the next one compile afresh.
    kernel->program = kKivMPNoGLName;
    return false;
}

bool KivKernel::ExecuteCustomShaderRendering(const std::vector<KivActualParameter>& parameters) {
    glFlush();
    if (api != kKivShadingGLSL || master == nullptr || !master->PrepareCustomGLSLShader(this)) {
        writeXMLlog("!!!! ERROR: could not prep custom shader!\n");
        return false;
    }
    // The order matters: locations are looked up in the program made above, and glUniform calls
    // write to whichever program is current, so caching comes first, then activation, then
    // passing.
    CacheShaderParameters(parameters);
    ActivateCustomShader();
    PassCachedShaderParameters();
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    // The quad must neither be rejected by depth left from earlier drawing nor write depth of its
    // own. Both states are switched on again after the draw, whatever they were before.
    gl.DisableDepthTest();
    gl.DisableDepthWriteMask();

    // By default the quad fills the viewport. Corners run top left, bottom left, bottom right, top
    // right, and uvs must keep the same order because the two arrays are matched by index.
    gml::Vector4f corners[4] = {
        gml::Vector4f(-1.0f, 1.0f, 0.0f, 1.0f), gml::Vector4f(-1.0f, -1.0f, 0.0f, 1.0f),
        gml::Vector4f(1.0f, -1.0f, 0.0f, 1.0f), gml::Vector4f(1.0f, 1.0f, 0.0f, 1.0f)};
    gml::Vector4f uvs[4] = {
        gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f), gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
        gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f), gml::Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    if (rendersIntoHostPixels != 0) {
        // Only the tile's part of the window goes to the destination; clip y runs with the
        // destination's rows, the engine's frames keeping the first row at the bottom.
        const KivVRect& tile = master->Tile();
        const KivVRect& r = master->DrawBuffer().tileRect;
        const float W = static_cast<float>(r.right - r.left);
        const float H = static_cast<float>(r.bottom - r.top);
        // Maps the destination's tile rectangle to -1..1. With r.left 100 and r.right 500, W is
        // 400 and x = 200 gives 2 * 100 / 400 - 1 = -0.5.
        const auto X = [&](int32_t x) { return 2.0f * static_cast<float>(x - r.left) / W - 1.0f; };
        const auto Y = [&](int32_t y) { return 2.0f * static_cast<float>(y - r.top) / H - 1.0f; };
        const gml::Matrix4f toUV = master->DocumentToWindowUV();
        const auto UV = [&](int32_t x, int32_t y) {
            return Transformed(toUV, static_cast<float>(x), static_cast<float>(y));
        };
        corners[0] = gml::Vector4f(X(tile.left), Y(tile.bottom), 0.0f, 1.0f);
        corners[1] = gml::Vector4f(X(tile.left), Y(tile.top), 0.0f, 1.0f);
        corners[2] = gml::Vector4f(X(tile.right), Y(tile.top), 0.0f, 1.0f);
        corners[3] = gml::Vector4f(X(tile.right), Y(tile.bottom), 0.0f, 1.0f);
        // Top and bottom are crossed on purpose: the corner placed at tile.bottom samples at
        // tile.top. DocumentToWindowUV gives smaller y the larger v, so v still grows with clip y
        // as in the full-viewport quad; a straight pairing would turn the picture over.
        uvs[0] = UV(tile.left, tile.top);
        uvs[1] = UV(tile.left, tile.bottom);
        uvs[2] = UV(tile.right, tile.bottom);
        uvs[3] = UV(tile.right, tile.top);
        writelog("Rendering final quad...\n");
    }
    KIV_CHECK_GL();
    // The shader's output has to replace the target's pixels, alpha included, not mix with them.
    // Nothing further down in this method switches blending on again.
    gl.DisableBlending();
    KivGLQuad quad;
    quad.SetVertices(corners);
    quad.SetTextureCoordinates(uvs);
    quad.PushOntoGPU();
    quad.Draw();
    quad.ReleaseGPUResources();
    gl.EnableDepthTest();
    gl.EnableDepthWriteMask();
    DeactivateCustomShader();
    KIV_CHECK_GL();
    return true;
}

// An input that cannot be bound is logged and skipped, and the quad is still drawn. Units go only
// to inputs that get through: of three inputs with the second missing, the first takes unit 0 and
// the third unit 1.
bool KivKernel::CacheShaderParameters(const std::vector<KivActualParameter>& parameters) {
    shaderParameters.clear();
    nextTextureUnit = 0;
    for (const KivKernelImageInput& input : imageInputs) {
        const char kMissing[] =
            "ERROR: Could not find a necessary parameter '%s' for this kernel!\n";
        const KivActualParameter* found = FindActualParameter(parameters, input.name);
        if (found == nullptr || found->type != kKivMPKernelResult) {
            writeXMLlog(kMissing, input.name);
            continue;
        }
        const KivGLKernelResult& r = found->value.result;
        // glIsTexture also refuses a name that was generated but never bound, so only a texture
        // that really exists reaches the shader.
        if (r.texture == kKivMPNoGLName || glIsTexture(r.texture) != GL_TRUE) {
            writeXMLlog(
                "ERROR: BAD TEXTURE ID (%d) Parsed from actual parameter vector (paramName = "
                "%s)!\n",
                static_cast<int>(r.texture), input.name);
            writeXMLlog(kMissing, input.name);
            continue;
        }
        writeXMLlog("+Found '%s' input value for this kernel %d, %d %d %d %d!\n", input.name,
                    static_cast<int>(r.texture), r.area.left, r.area.right, r.area.top,
                    r.area.bottom);
        KivActualShaderParameter p;
        if (api != kKivShadingGLSL || !QueryParameterHandle(input.sampler, &p)) {
            writeXMLlog("ERROR! Cannot find a shader parameter %s!\n", input.sampler);
            continue;
        }
        // This copy replaces the key that QueryParameterHandle stored with the node parameter's
        // own key. The uniform name must remain the sampler's, since AddActualShaderParameter
        // looks for duplicates by it.
        p.value = *found;
        CopyName(p.uniformName, input.sampler);
        // The unit stays open here; AddActualShaderParameter assigns it, so a skipped duplicate
        // uses none up.
        p.textureUnit = -1;
        AddActualShaderParameter(p);
        writeXMLlog(
            "+Shader Texture param name: '%s' successfully bound to a value: '%d'/'%d',  \n",
            input.sampler, static_cast<int>(r.texture), static_cast<int>(r.texture));
    }
    // Built-ins come after the images, so a sampler that shares a built-in's name keeps its
    // texture: the second add finds the same location and is skipped. Names the program lacks are
    // passed over through the ignored result.
    for (const char* name : kKivBuiltInShaderInputs)
        AddBuiltInShaderParameter(name);
    return true;
}

bool KivKernel::AddBuiltInShaderParameter(const char* name) {
    if (api != kKivShadingGLSL || master == nullptr) return false;
    KivActualShaderParameter p;
    // The location is asked for before the value is worked out, so camera matrices are fetched and
    // inverted only for programs that use them.
    if (!QueryParameterHandle(name, &p)) return false;
    if (!FillBuiltIn(*master, name, p.value)) return false;
    if (!AddActualShaderParameter(p)) return false;
    writelog("+++Built-in Parameter '%s' is found and will be passed to the shader.\n", name);
    return true;
}

bool KivKernel::QueryParameterHandle(const char* name, KivActualShaderParameter* out) const {
    if (out == nullptr || name == nullptr) return false;
    CopyName(out->value.key, name);
    CopyName(out->uniformName, name);
    // GL also reports -1 for a uniform that is declared but has no effect on the output, so such
    // an input counts as missing. The names in out are written even when the result is false.
    out->handle = IsProgram(program) ? glGetUniformLocation(program, name) : -1;
    return out->handle != -1;
}

// The uniform name is the identity of an entry. The first value cached for it wins until
// CacheShaderParameters clears the list; a repeat changes neither the value nor the unit.
bool KivKernel::AddActualShaderParameter(const KivActualShaderParameter& p) {
    for (const KivActualShaderParameter& cached : shaderParameters) {
        if (!KivSameName(cached.uniformName, p.uniformName)) continue;
        if (cached.handle == p.handle) {
            writeXMLlog("+Shader Parameter [%s %d] already exists, skipping add!\n", p.uniformName,
                        p.handle);
            return true;
        }
        writeXMLlog("ERROR: Same shader parameter name, but different handles!\n");
        return false;
    }
    KivActualShaderParameter added = p;
    // Only textures take a unit, so floats and matrices leave no gaps in the numbering.
    if (added.value.type == kKivMPKernelResult) {
        added.textureUnit = nextTextureUnit++;
        writeXMLlog("+Assigning Shader Parameter [%s %d] a texture unit #%d!\n", added.uniformName,
                    added.handle, added.textureUnit);
    }
    shaderParameters.push_back(added);
    return true;
}

// Needs the kernel's program to be current already, since the locations cached with each parameter
// mean nothing in another program.
bool KivKernel::PassCachedShaderParameters() {
    for (const KivActualShaderParameter& p : shaderParameters) {
        writeXMLlog("Passing parameter %s to current shader!\n", p.uniformName);
        if (api == kKivShadingGLSL)
            p.value.StuffAsGLSLParameter(p.handle, p.textureUnit);
        else if (api == kKivShadingCg)
            p.value.StuffAsCgParameter(p.textureUnit);
    }
    return true;
}

void KivKernel::ActivateCustomShader() const {
    if (api == kKivShadingGLSL) KivActivateShader(program);
}

int KivKernel::DeactivateCustomShader() const {
    KivActivateDefaultShader();
    return 0;
}

// Must run in the context that holds the program. Clearing the name is what makes
// PrepareCustomGLSLShader compile again at the next execution.
void KivKernel::ReleaseGPUResources() {
    if (api != kKivShadingGLSL || !IsProgram(program)) return;
    glDeleteProgram(program);
    program = kKivMPNoGLName;
}

void KivActualParameter::StuffAsGLSLParameter(int handle, int textureUnit) const {
    KIV_CHECK_GL();
    if (handle == -1) {
        writeXMLlog("ERROR: Invalid handle parameter in StuffAsGLSLParameter()\n ");
        return;
    }
    switch (type) {
        case kKivMPKernelResult:
            if (textureUnit < 0) {
                writeXMLlog("ERROR: Texture Unit For Texture ID %d not allocated!\n",
                            static_cast<int>(value.result.texture));
                return;
            }
            // A sampler uniform takes the index of the unit, not the texture's name. For unit 2
            // the uniform gets 2, GL_TEXTURE0 + 2 becomes active, and the texture is bound there.
            // The bind acts on the active unit, so glActiveTexture has to precede it.
            glUniform1i(handle, textureUnit);
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(textureUnit));
            RCONTEXT()->TextureUnit()->Bind2DTexture(static_cast<int32_t>(value.result.texture));
            writeXMLlog("GLSL STUFF IN: Passed tex2D (ID=%d, Unit=%d)\n",
                        static_cast<int>(value.result.texture), textureUnit);
            break;
        case kKivMPFloat:
            glUniform1f(handle, value.f);
            break;
        case kKivMPFloat4:
            glUniform4f(handle, value.f4[0], value.f4[1], value.f4[2], value.f4[3]);
            writeXMLlog("GLSL STUFF IN: Passed float4 %f %f %f %f\n",
                        static_cast<double>(value.f4[0]), static_cast<double>(value.f4[1]),
                        static_cast<double>(value.f4[2]), static_cast<double>(value.f4[3]));
            break;
        case kKivMPMatrix:
            // GL_FALSE means no transposing: the 16 floats are read column by column, so
            // value.matrix must hold the columns one after another.
            glUniformMatrix4fv(handle, 1, GL_FALSE, value.matrix);
            break;
        default:  // ints, strings, pointers and settings have no uniform form
            break;
    }
    KIV_CHECK_GL();
}

// No value is passed for Cg; the call only checks for pending GL errors.
void KivActualParameter::StuffAsCgParameter(int /*textureUnit*/) const {
    KIV_CHECK_GL();
}
