// The generator of the example signature (declared with the signature): the two named
// sources behind the define prefix, linked into a TulExampleTexturedShader when the
// signature is textured and a TulExampleShader otherwise.

#include "engine/rendercore/source/shaders/TulExampleShaderSignature.h"

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "engine/rendercore/example/shaders/TulExampleShader.h"
#include "engine/rendercore/example/shaders/TulExampleTexturedShader.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/shadersources/KivShaderLoading.h"

boost::shared_ptr<TulIShader> GenerateShader(const TulExampleShaderSignature& signature) {
    const std::string prefix = TulExampleShaderDefinePrefix(signature);
    std::string vertexSource;
    std::string fragmentSource;
    if (KivLoadShaderChainWithDefinePrefix(vertexSource, prefix, {signature.vertexShaderFile}) != 0)
        return {};
    if (KivLoadShaderChainWithDefinePrefix(fragmentSource, prefix,
                                           {signature.fragmentShaderFile}) != 0)
        return {};
    AttachGLSLVersionSpecificationToShaderString(vertexSource);
    AttachGLSLVersionSpecificationToShaderString(fragmentSource);
    // A failed build leaves the shader invalid, which the shader cache refuses to keep.
    const unsigned program = CreateGLSLProgram(vertexSource, fragmentSource);
    const TulAbstractShaderSignature wrapped(signature);
    if (signature.textured) return boost::make_shared<TulExampleTexturedShader>(wrapped, program);
    return boost::make_shared<TulExampleShader>(wrapped, program);
}
