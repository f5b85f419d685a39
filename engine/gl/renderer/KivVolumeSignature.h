#pragma once
// The name of one volume program: the vertex and fragment resources and three switches
// (colour mode, transfer function, gradient shading) that become a prefix of #define lines
// in front of both sources. The volume renderer builds every variant once and picks one per
// drawn section; the render core's shader cache knows the signature through the two free
// functions below (found by argument-dependent lookup). A plain value; GenerateShader needs
// the engine's GL context current and the host's resource provider installed.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

class KivCgVolumeShader;

inline constexpr const char* kKivVolumeVertexSource = "volume_vertex.glsl";
inline constexpr const char* kKivVolumeMainFragmentSource = "volume_main_fragment.glsl";
inline constexpr const char* kKivVolumeClipPlaneFragmentSource = "volume_clipplane_fragment.glsl";
inline constexpr const char* kKivVolumeSimpleClipPlaneFragmentSource =
    "volume_simple_clipplane_fragment.glsl";

// How a volume program colours a sample.
enum KivVolumeColorMode : int32_t {
    kKivVolumeColorFromVolumeColor = 0,  // USE_VOLUME_COLOR
    kKivVolumeColorPlain = 1,            // no define
    kKivVolumeColorGradientSolid = 2,    // USE_VOLUME_GRADIENT_SOLID_RENDERING
};
inline constexpr int kKivVolumeColorModes = 3;

struct KivVolumeSignature {
    std::string vertexFile = kKivVolumeVertexSource;
    std::string fragmentFile = kKivVolumeMainFragmentSource;
    int32_t colorMode = kKivVolumeColorFromVolumeColor;
    int32_t transferFunction = 0;  // 0 or 1
    int32_t shadingGradient = 0;   // 0 or 1

    // 32 upper-case hexadecimal digits of the MD5 digest over the two names' characters,
    // then the three switches as 4 little-endian bytes each, then 4 zero bytes.
    std::string ComputeHash() const;
};

std::string ComputeShaderSignatureHash(const KivVolumeSignature& signature);
// One "#define NAME\n\r" line per set switch, in the order colour, transfer function,
// shading gradient; colour mode 1 adds none, so (1, 0, 0) gives the empty prefix.
std::string GenerateKivVolumeShaderPrefixString(const KivVolumeSignature& signature);
// A new shader for a copy of the signature; empty when a source cannot be loaded. A source
// that does not compile or link gives a shader around the no-object name, which is not
// valid and whose uniforms are all absent.
boost::shared_ptr<KivCgVolumeShader> GenerateShader(const KivVolumeSignature& signature);
