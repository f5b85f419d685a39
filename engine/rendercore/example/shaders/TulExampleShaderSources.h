#pragma once
// The sample GLSL sources of the render core's examples, served by name in place of the
// host's resource provider, so that the examples draw without the host's shader
// resources. Five sources (GLSL 1.20: attributes, varyings, gl_FragColor):
//   "sample_vertex.glsl"            position through "modelViewProj", the normal through
//                                   "modelViewIT" into the varying "vertOut_vNormal"
//   "sample_fragment.glsl"          the uniform "constantColor"
//   "sample_fragment_2.glsl"        FIXED_COLOR × "iColorIntensity", opaque; the macro
//                                   comes from the example generator's define prefix
//   "sample_vertex_textured.glsl"   as "sample_vertex.glsl", plus "kiv_uv" into "vertOut_UV"
//   "sample_fragment_textured.glsl" the rgb of "iDiffuseTexture" at "vertOut_UV", opaque
//
// Installing the provider replaces the process-wide shader source provider; nothing puts
// the previous one back, so whoever installs it and later needs the host's sources must
// restore that provider. Texts are built on first request and kept for the process.
// GL thread only (the text map is not locked).

#include <cstdint>

// The result for a name that is not one of the five sources, or a request that cannot
// be answered (no name, no buffer, no room for the terminator).
inline constexpr int16_t kTulExampleShaderSourceUnknown = -1;

// Copies at most size − 1 characters of the named source into buffer and ends them with
// a NUL; 0 on success. An unknown name leaves buffer unchanged and reports
// kTulExampleShaderSourceUnknown, so that no cache takes it for an empty source.
int16_t ShaderProviderFunction(const char* name, char* buffer, int32_t size);
