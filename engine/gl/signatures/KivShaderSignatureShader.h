#pragma once
// What lets a KivShaderSignature stand in the render core's shader cache: wrapped in a
// TulAbstractShaderSignature, it hashes itself (ComputeShaderSignatureHash, beside the
// signature) and generates its surface shader with the function below, which the
// generated-shader code defines. Include this header where a KivShaderSignature is wrapped.

#include <boost/shared_ptr.hpp>

#include "engine/gl/signatures/KivShaderSignature.h"
#include "engine/rendercore/source/shaders/TulAbstractShaderSignature.h"

class TulIShader;

// The surface shader for the signature; empty when it cannot be built.
boost::shared_ptr<TulIShader> GenerateShader(const KivShaderSignature& signature);
