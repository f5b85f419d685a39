#pragma once
// The engine's generated surface shaders: one GLSL file pair from the host serves many
// materials and light setups, compiled behind a prefix of #define lines that switches
// features on and sizes the light loops. The prefix is fixed line by line by the shader
// signature, and by two process-wide values outside it (gShadowQualityLevel and
// gForceGLFlush, read when a program is generated, so a cached program keeps the soft-shadow
// budget it was built with).
//
// A generated source is "#version 120", an empty line, the prefix, a newline, the named file
// with its includes expanded, and a newline. GL thread only, with the engine's context
// current.

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/signatures/KivShaderSignature.h"

class KivCgSurfaceShader;

// The define prefix of the signature.
std::string GenerateKivShaderPrefixString(const KivShaderSignature& signature);
// "#define GPU_SKINNING 1" and the bone count, or "#define NO_GPU_SKINNING" and 65536.
std::string KivGenerateGPUSkinningShaderPrefixString(bool gpuSkinning, int maximumBones);

// The surface shader of the signature: an empty pointer when a source cannot be loaded; a
// shader that is not valid (and owns no program) when a source does not compile or the
// program does not link.
boost::shared_ptr<KivCgSurfaceShader> KivGenerateSurfaceShader(const KivShaderSignature& signature);

// Makes the render core's shader cache build KivShaderSignatures through
// KivGenerateSurfaceShader. The shader cacher installs it when it is created.
void KivInstallSurfaceShaderGenerator();
