#pragma once
// The GPU resource cacher's keeper of compiled surface shaders. It builds shader signatures,
// asks its shader cache for the matching program (generating it on a miss, so equal
// signatures share one program and a program is compiled only the first time its signature
// occurs) and keeps quick-access weak pointers: seven shaders per material, each built on its
// first use (a frame draws with few of them), and one per special purpose (normals, depth,
// face IDs, constant colour, environment backgrounds, shadow catchers, widgets, the geometry
// preview, the 3D-scan preview, untextured lighting).
//
// Ownership: the shader cache inside owns every program; every pointer handed out is weak,
// so destroying the cache (DestroyCache, or the cacher) releases every program at once and
// every pointer expires with it. A signature whose sources cannot be loaded, or whose GLSL
// does not build, yields an empty pointer; nothing here throws or logs. The special-purpose
// getters activate their program as a side effect where stated. GL thread only, with the
// engine's context current.

#include <array>
#include <set>
#include <string>
#include <vector>

#include <boost/weak_ptr.hpp>

#include "engine/gl/cache/shaders/KivGLMaterialShaders.h"
#include "engine/gl/cache/shaders/TulPerMaterialTextureContributionMap.h"
#include "engine/rendercore/source/datasources/TulIMaterialDataSourceList.h"
#include "engine/rendercore/source/shaders/TulShaderCache.h"
#include "engine/rendercore/source/signatures/KivLightTally.h"
#include "engine/rendercore/source/signatures/KivShaderSignature.h"
#include "engine/rendercore/source/signatures/KivShaderSignatureShader.h"
#include "state/source/KivImageType.h"

class KivCgSurfaceShader;

// The GLSL files of the engine's surface shaders.
namespace kiv_shader_files {
inline constexpr const char* kMainVertex = "main_vertex.glsl";
inline constexpr const char* kMainSmoothFragment = "main_smooth_fragment.glsl";
inline constexpr const char* kMainUnlitFragment = "main_unlit_fragment.glsl";
inline constexpr const char* kShadowCasterVertex = "main_shadow_caster_vertex.glsl";
inline constexpr const char* kShadowCasterFragment = "main_shadow_caster_fragment.glsl";
inline constexpr const char* kPaintMaskVertex = "paint_mask_vertex.glsl";
inline constexpr const char* kPaintMaskFragment = "paint_mask_fragment.glsl";
inline constexpr const char* kShadowCatcherFragment = "main_invisible_shadow_catcher_fragment.glsl";
inline constexpr const char* kNormalsVertex = "main_normals_vertex.glsl";
inline constexpr const char* kNormalsFragment = "main_normals_fragment.glsl";
inline constexpr const char* kDepthVertex = "main_depth_vertex.glsl";
inline constexpr const char* kDepthFragment = "main_depth_fragment.glsl";
inline constexpr const char* kFaceIDFragment = "main_faceid_fragment.glsl";
inline constexpr const char* kConstantColorFragment = "main_constant_color_fragment.glsl";
inline constexpr const char* kVertexColorFragment = "main_vertexcolor_fragment.glsl";
inline constexpr const char* kAxisWidgetVertex = "axis_widget_vertex.glsl";
inline constexpr const char* kAxisWidgetFragment = "axis_widget_fragment.glsl";
inline constexpr const char* kEnvironmentVertex = "environment_vertex.glsl";
inline constexpr const char* kEnvironmentFlatFragment = "environment_fragment_flat.glsl";
inline constexpr const char* kEnvironmentSphereFragment = "environment_fragment_sphere.glsl";
}  // namespace kiv_shader_files

class KivGLShaderCacher {
  public:
    using ShaderPointer = boost::weak_ptr<KivCgSurfaceShader>;

    // Empty: no programs, no sets, skinning off, a zero light tally. Installs the surface
    // shader generator of the shader cache.
    KivGLShaderCacher(const boost::weak_ptr<const TulIMaterialDataSourceList>& materials,
                      const std::string& name);
    virtual ~KivGLShaderCacher();
    KivGLShaderCacher(const KivGLShaderCacher&) = delete;
    KivGLShaderCacher& operator=(const KivGLShaderCacher&) = delete;

    // Releases every compiled program and empties the special-purpose pointers (the
    // per-material sets expire with the programs).
    virtual void DestroyCache();
    // Sets up the seven shaders of material index from its texture contributions, each built
    // on its first use (MaterialShader); an index outside the sets is ignored.
    virtual void ReloadMaterialShader(int index,
                                      const TulPerMaterialTextureContributionMap& textures,
                                      bool volumeBumpNoise, bool secondBumpLayer);

    // The shader of the signature, compiled on first request; empty when none can be made
    // or the signature is of another kind. A signature whose sources do not build is not
    // built again until DestroyCache; one whose sources are missing is asked for again.
    ShaderPointer GetShader(const TulAbstractShaderSignature& signature);
    ShaderPointer GetShader(const KivShaderSignature& signature);
    // The programs by signature hash.
    const TulShaderCache& ShaderCache() const { return fShaderCache; }

    // Main files, alpha premultiply on, the cacher's skinning, the current tally, no maps;
    // plain environment mapping while gForceSimpleEnvironmentMapping… is set.
    KivShaderSignature DefaultShaderSignature() const;
    // The two files, the cacher's skinning, everything else zero.
    KivShaderSignature InstantiateSkinningOnlyShaderSignature(const char* vertexFile,
                                                              const char* fragmentFile) const;
    // The two files, everything else zero.
    static KivShaderSignature FileOnlyShaderSignature(const char* vertexFile,
                                                      const char* fragmentFile);

    void ClearAndResizePerMaterialShadersArray(int materialCount);
    void ClearPerMaterialShaderPointers();
    // index must lie within the sets.
    const KivGLMaterialShaders& GetPerMaterialShaders(int index) const {
        return fPerMaterialShaders[static_cast<std::size_t>(index)];
    }
    int PerMaterialShaderCount() const { return static_cast<int>(fPerMaterialShaders.size()); }
    bool IsEmpty() const { return fPerMaterialShaders.empty(); }

    void EnableGPUVertexSkinning(bool on, int maximumBones);
    bool GPUSkinning() const { return fGPUSkinning; }
    int MaximumBones() const { return fMaximumBones; }
    const boost::weak_ptr<const TulIMaterialDataSourceList>& GetMaterialList() const {
        return fMaterialList;
    }
    // The tally the main shaders are built for.
    void SetCurrentLightTally(const KivLightTally& tally) { fCurrentLightTally = tally; }
    const KivLightTally& CurrentLightTally() const { return fCurrentLightTally; }
    const std::string& Name() const { return fName; }
    // Programs in the shader cache.
    std::size_t CompiledProgramCount() const { return fShaderCache.Size(); }

    // The program of the material's slot, built on the slot's first use after the set was
    // set up; empty when none can be made, the index lies outside the sets, or the program
    // was released with the cache. Running out of memory while building throws
    // std::bad_alloc and leaves the slot unbuilt, to be built again at its next use.
    ShaderPointer MaterialShader(int index, KivMaterialShaderSlot slot);
    // True when every set has a soft-shadow or no-shadow shader (also with no sets), built
    // here where they were not yet asked for.
    bool AllHighQualityShadersCompiled();
    // The shader lives and was built for the cacher's skinning state and bone count.
    bool ShaderMatchesGPUVertexSkinningState(const ShaderPointer& shader) const;

    // Special-purpose shaders.
    ShaderPointer GetLightingOnlyShader();
    ShaderPointer GetGeometryPreviewShader();
    ShaderPointer GetRenderNormalsShader();
    ShaderPointer GetDepthShader();
    ShaderPointer GetMainFaceIDShader();
    ShaderPointer GetConstantColorShader();
    ShaderPointer GetAxisWidgetFaceIDShader();
    ShaderPointer GetAxisWidgetShader();
    ShaderPointer GetAndActivate3DScanPreviewShader();
    ShaderPointer GetShadowCatcherShader(bool hardShadowsOnly);
    // Types 0 (regular) and 2 draw flat, type 1 as a sphere; the others have no shader.
    ShaderPointer GetEnvironmentShader(KivImageType type);

  private:
    // The kept pointer, renewed from signature when it is empty or expired.
    ShaderPointer& Renew(ShaderPointer& kept, const KivShaderSignature& signature, bool& rebuilt);
    // A skinning-only shader kept in kept, renewed when the skinning state changed.
    ShaderPointer& RenewSkinned(ShaderPointer& kept, const char* vertexFile,
                                const char* fragmentFile, bool& rebuilt);

    bool fGPUSkinning = false;
    int fMaximumBones = 0;
    TulShaderCache fShaderCache;
    ShaderPointer fGeometryPreviewShader;
    std::array<ShaderPointer, kKivImageTypeCount> fEnvironmentShaders{};
    ShaderPointer fHardShadowCatcherShader;
    ShaderPointer fSoftShadowCatcherShader;
    ShaderPointer fRenderNormalsShader;
    ShaderPointer fDepthShader;
    ShaderPointer fConstantColorShader;
    ShaderPointer fAxisWidgetShader;
    ShaderPointer fMainFaceIDShader;
    ShaderPointer fAxisWidgetFaceIDShader;
    ShaderPointer f3DScanPreviewShader;
    ShaderPointer fLightingOnlyShader;
    KivLightTally fCurrentLightTally;
    boost::weak_ptr<const TulIMaterialDataSourceList> fMaterialList;
    std::vector<KivGLMaterialShaders> fPerMaterialShaders;
    std::string fName;
    // Hashes of the signatures whose programs failed to compile or link.
    std::set<std::string> fFailedBuilds;
};
