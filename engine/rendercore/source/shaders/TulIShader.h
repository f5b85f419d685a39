#pragma once
// The base of every shader object: the copy of the signature it was made from and whether
// it owns a usable GPU object. Shader objects are held by boost::shared_ptr; the shader
// cache owns them and everyone else borrows. Threads: the GL thread.

#include "engine/rendercore/source/shaders/TulAbstractShaderSignature.h"

class TulIShader {
  public:
    explicit TulIShader(const TulAbstractShaderSignature& signature) : mSignature(signature) {}
    TulIShader(const TulIShader&) = delete;
    TulIShader& operator=(const TulIShader&) = delete;

    // Releases the GPU object and clears the validity flag.
    virtual void DeallocateShaderObject() = 0;
    virtual void Activate() = 0;
    virtual ~TulIShader() = default;

    bool IsValid() const { return mValid; }
    const TulAbstractShaderSignature& Signature() const { return mSignature; }

  protected:
    // Derived classes set it while they own a usable GPU object.
    bool mValid = false;
    TulAbstractShaderSignature mSignature;
};
