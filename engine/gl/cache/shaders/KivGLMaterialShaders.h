#pragma once
// The seven surface shaders of one material, as the shader cacher last set them up: three
// lighting variants (soft shadows, no shadows, hard shadows), the shadow-buffer shader, the
// unlit shader, the paint-mask shader and untextured lighting. Each slot holds the signature
// of its program and, once the slot has been asked for, a weak reference to the program: the
// shader cacher builds a slot's program on its first use (KivGLShaderCacher::MaterialShader),
// so that a frame compiles only the programs it draws with. The shader cacher's shader cache
// owns the programs; a slot whose program could not be made, or was released with the cache,
// reads as expired until the set is set up again. Users lock a slot per use.

#include <array>
#include <cstddef>
#include <optional>

#include <boost/weak_ptr.hpp>

#include "engine/rendercore/source/signatures/KivShaderSignature.h"

class KivCgSurfaceShader;

enum class KivMaterialShaderSlot {
    SoftShadow,
    NoShadow,
    HardShadow,
    ShadowCaster,
    Unlit,
    PaintMask,
    LightingOnly,
};
inline constexpr std::size_t kKivMaterialShaderSlots = 7;

class KivGLMaterialShaders {
  public:
    virtual ~KivGLMaterialShaders() = default;

    void Clear() { *this = KivGLMaterialShaders(); }

    // The slot's program is to be built from signature on its first use.
    void SetUp(KivMaterialShaderSlot slot, const KivShaderSignature& signature) {
        Entry& entry = At(slot);
        entry.signature = signature;
        entry.asked = false;
        entry.program.reset();
    }
    // Set up and not yet asked for.
    bool Pending(KivMaterialShaderSlot slot) const {
        const Entry& entry = At(slot);
        return entry.signature.has_value() && !entry.asked;
    }
    const std::optional<KivShaderSignature>& Signature(KivMaterialShaderSlot slot) const {
        return At(slot).signature;
    }
    // The program as built at the slot's first use; empty before it, or when none was made.
    const boost::weak_ptr<KivCgSurfaceShader>& Program(KivMaterialShaderSlot slot) const {
        return At(slot).program;
    }
    void Built(KivMaterialShaderSlot slot, const boost::weak_ptr<KivCgSurfaceShader>& program) {
        Entry& entry = At(slot);
        entry.asked = true;
        entry.program = program;
    }

    // Every slot reads as expired, as when the cache released the programs: also the slots
    // not yet asked for, which are not built until the set is set up again.
    void Expire() {
        for (Entry KivGLMaterialShaders::*member : kSlotMembers) {
            Entry& entry = this->*member;
            entry.asked = true;
            entry.program.reset();
        }
    }

  private:
    struct Entry {
        std::optional<KivShaderSignature> signature;
        bool asked = false;
        boost::weak_ptr<KivCgSurfaceShader> program;
    };
    Entry& At(KivMaterialShaderSlot slot) {
        return this->*kSlotMembers[static_cast<std::size_t>(slot)];
    }
    const Entry& At(KivMaterialShaderSlot slot) const {
        return this->*kSlotMembers[static_cast<std::size_t>(slot)];
    }

    Entry fSoftShadowShader;
    Entry fNoShadowShader;
    Entry fHardShadowShader;
    Entry fShadowCasterShader;
    Entry fUnlitShader;
    Entry fPaintMaskShader;
    Entry fLightingOnlyShader;

    // The members in KivMaterialShaderSlot order.
    static constexpr std::array<Entry KivGLMaterialShaders::*, kKivMaterialShaderSlots>
        kSlotMembers = {
            &KivGLMaterialShaders::fSoftShadowShader,  &KivGLMaterialShaders::fNoShadowShader,
            &KivGLMaterialShaders::fHardShadowShader,  &KivGLMaterialShaders::fShadowCasterShader,
            &KivGLMaterialShaders::fUnlitShader,       &KivGLMaterialShaders::fPaintMaskShader,
            &KivGLMaterialShaders::fLightingOnlyShader};
};
