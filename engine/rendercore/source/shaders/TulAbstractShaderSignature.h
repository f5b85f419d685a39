#pragma once
// A shader signature of any type: a small value that describes one shader variant
// completely (its GLSL files, features and constants). The render core never knows the
// concrete types; a signature type T joins by providing two free functions, found by
// argument-dependent lookup where the wrapper is instantiated:
//   std::string ComputeShaderSignatureHash(const T&);  // names the shader in the cache
//   boost::shared_ptr<TulIShader> GenerateShader(const T&);  // empty on failure
//
// The wrapper owns one heap copy of the signature, or none (the empty signature, whose
// hash is empty and which generates nothing); copies are deep, and changing the original
// after wrapping never reaches the wrapper. Threads: one at a time.

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <type_traits>

class TulIShader;

namespace tul_shader_signature_detail {
// Outside the model class, so that the signature type's free functions are found by
// argument-dependent lookup rather than hidden by the model's own members.
template <class T>
std::string Hash(const T& signature) {
    return ComputeShaderSignatureHash(signature);
}
template <class T>
boost::shared_ptr<TulIShader> Generate(const T& signature) {
    return GenerateShader(signature);
}
}  // namespace tul_shader_signature_detail

class TulAbstractShaderSignature {
  public:
    class ShaderSigConcept {
      public:
        virtual ~ShaderSigConcept() = default;
        virtual std::unique_ptr<ShaderSigConcept> clone() const = 0;
        // Equal hash strings, byte for byte.
        virtual bool IsEqual(const ShaderSigConcept& other) const {
            return ComputeHash() == other.ComputeHash();
        }
        virtual std::string ComputeHash() const = 0;
        virtual boost::shared_ptr<TulIShader> GenerateShader() const = 0;
    };

    template <class T>
    class ShaderSigModel final : public ShaderSigConcept {
      public:
        explicit ShaderSigModel(const T& signature) : mSignature(signature) {}

        std::unique_ptr<ShaderSigConcept> clone() const override {
            return std::make_unique<ShaderSigModel>(mSignature);
        }
        std::string ComputeHash() const override {
            return tul_shader_signature_detail::Hash(mSignature);
        }
        boost::shared_ptr<TulIShader> GenerateShader() const override {
            return tul_shader_signature_detail::Generate(mSignature);
        }

        const T& Signature() const { return mSignature; }

      private:
        T mSignature;
    };

    TulAbstractShaderSignature() = default;
    template <class T>
    requires(!std::is_same_v<
             std::remove_cvref_t<T>,
             TulAbstractShaderSignature>) explicit TulAbstractShaderSignature(const T& signature)
        : mConcept(std::make_unique<ShaderSigModel<T>>(signature)) {}
    TulAbstractShaderSignature(const TulAbstractShaderSignature& other)
        : mConcept(other.mConcept ? other.mConcept->clone() : nullptr) {}
    TulAbstractShaderSignature& operator=(const TulAbstractShaderSignature& other) {
        if (this != &other) mConcept = other.mConcept ? other.mConcept->clone() : nullptr;
        return *this;
    }
    TulAbstractShaderSignature(TulAbstractShaderSignature&&) noexcept = default;
    TulAbstractShaderSignature& operator=(TulAbstractShaderSignature&&) noexcept = default;
    virtual ~TulAbstractShaderSignature() = default;

    bool IsEmpty() const { return mConcept == nullptr; }
    const ShaderSigConcept* Concept() const { return mConcept.get(); }
    // The wrapped signature when it is of type T, else null.
    template <class T>
    const T* SignatureAs() const {
        const auto* model = dynamic_cast<const ShaderSigModel<T>*>(mConcept.get());
        return model != nullptr ? &model->Signature() : nullptr;
    }

    // Empty for the empty signature.
    std::string ComputeHash() const { return mConcept ? mConcept->ComputeHash() : std::string(); }
    // Whatever the generator throws passes through; empty for the empty signature.
    boost::shared_ptr<TulIShader> GenerateShader() const {
        return mConcept ? mConcept->GenerateShader() : boost::shared_ptr<TulIShader>();
    }
    // Two empty signatures are equal; an empty and a full one are not.
    bool IsEqual(const TulAbstractShaderSignature& other) const {
        if (!mConcept || !other.mConcept) return !mConcept && !other.mConcept;
        return mConcept->IsEqual(*other.mConcept);
    }

  private:
    std::unique_ptr<ShaderSigConcept> mConcept;
};
