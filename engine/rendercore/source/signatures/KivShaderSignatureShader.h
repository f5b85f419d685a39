#pragma once
// What lets a KivShaderSignature stand in the render core's shader cache: wrapped in a
// TulAbstractShaderSignature, it hashes itself (ComputeShaderSignatureHash, beside the
// signature) and generates its surface shader through GenerateShader below. The surface
// shader and its source generator live in a layer above this one, so GenerateShader
// forwards to a generator that the upper layer installs; until one is installed it builds
// nothing. Include this header where a KivShaderSignature is wrapped. GL thread only.

#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/shaders/TulAbstractShaderSignature.h"
#include "engine/rendercore/source/signatures/KivShaderSignature.h"

class TulIShader;

using KivSurfaceShaderGenerator = boost::shared_ptr<TulIShader> (*)(const KivShaderSignature&);

// Replaces the generator (null removes it).
void KivSetSurfaceShaderGenerator(KivSurfaceShaderGenerator generator);
KivSurfaceShaderGenerator KivInstalledSurfaceShaderGenerator();

// The surface shader for the signature from the installed generator; empty when it cannot
// be built or no generator is installed.
boost::shared_ptr<TulIShader> GenerateShader(const KivShaderSignature& signature);
