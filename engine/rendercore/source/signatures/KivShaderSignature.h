#pragma once
// The value that names a generated surface shader: the two GLSL files it is built from and
// the scene, material and light features its define prefix switches on. Its hash names the
// compiled program in the shader cache, so equal signatures share one program and a
// changed feature gives a new one. A plain value, copied freely; a copy hashes like its
// original.

#include <string>

#include "engine/rendercore/source/signatures/KivLightSignature.h"
#include "engine/rendercore/source/signatures/KivMaterialSignature.h"
#include "engine/rendercore/source/signatures/KivSceneSignature.h"

class KivShaderSignature {
  public:
    // MD5 of the vertex file name's bytes, the fragment file name's bytes (no terminators,
    // no separator), then the 32-character hashes of the material, light and scene
    // signatures; 32 upper-case hexadecimal digits.
    std::string ComputeItsHash() const;

    std::string vertexShaderFile;    // for example "main_vertex.glsl"
    std::string fragmentShaderFile;  // for example "main_smooth_fragment.glsl"
    KivSceneSignature sceneSignature;
    KivMaterialSignature materialSignature;
    KivLightSignature lightSignature;
};

// signature.ComputeItsHash().
std::string ComputeShaderSignatureHash(const KivShaderSignature& signature);
