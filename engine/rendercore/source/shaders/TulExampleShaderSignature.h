#pragma once
// The signature of the example shaders: two GLSL files, a fixed colour written into the
// define prefix and whether the shader samples a texture. The shaders themselves and their
// generator belong to the examples.

#include <boost/shared_ptr.hpp>
#include <string>

class TulIShader;

struct TulExampleShaderSignature {
    std::string vertexShaderFile;
    std::string fragmentShaderFile;
    float fixedColor[3] = {0.0f, 0.0f, 0.0f};  // red, green, blue
    bool textured = false;
};

// MD5 of the vertex file name's bytes, the fragment file name's bytes, the 12 bytes of the
// colour as stored and the textured byte; 32 upper-case hexadecimal digits.
std::string ComputeShaderSignatureHash(const TulExampleShaderSignature& signature);
// "#define FIXED_COLOR vec3(r, g, b)\n" with five decimals each, whatever the locale.
std::string TulExampleShaderDefinePrefix(const TulExampleShaderSignature& signature);
// Defined with the example shaders.
boost::shared_ptr<TulIShader> GenerateShader(const TulExampleShaderSignature& signature);
