#pragma once
// The volume programs of every volume style: the main programs and the clip-plane programs
// indexed [colour mode 0..2][transfer function 0..1][shading gradient 0..1], the simple
// clip-plane program of the cut's avatar, and the two programs chosen for the section at
// hand.
//
// Owns shared references to the programs; Release deallocates their GL objects in the
// current context. Host thread only, the engine's context current. Errors: a program whose
// source the host does not give, or whose GLSL does not build, is left unusable and built
// again by the next BuildMissing; nothing throws but std::bad_alloc.

#include <array>
#include <boost/shared_ptr.hpp>

class KivCgVolumeShader;
struct KivRenderSettings;

class KivGLVolumeShaderTables {
  public:
    KivGLVolumeShaderTables();
    ~KivGLVolumeShaderTables();
    KivGLVolumeShaderTables(const KivGLVolumeShaderTables&) = delete;
    KivGLVolumeShaderTables& operator=(const KivGLVolumeShaderTables&) = delete;

    // A program that GL linked; a source that could not be loaded gives none, GLSL that does
    // not build the no-object name.
    static bool Usable(const boost::shared_ptr<KivCgVolumeShader>& shader);

    // Builds every program of both tables and the simple clip-plane program still unusable.
    void BuildMissing();
    // The main and clip-plane programs of the settings' volume style (the plain ones for a
    // surface shown as a volume), falling back to the default signature; whether the main
    // program is usable.
    bool Select(const KivRenderSettings& settings, bool volumeFromSurface);
    void Release();

    const boost::shared_ptr<KivCgVolumeShader>& CurrentMain() const { return fCurrentMain; }
    const boost::shared_ptr<KivCgVolumeShader>& CurrentClipPlane() const {
        return fCurrentClipPlane;
    }
    const boost::shared_ptr<KivCgVolumeShader>& SimpleClipPlane() const {
        return fSimpleClipPlaneShader;
    }

  private:
    using ShaderTable =
        std::array<std::array<std::array<boost::shared_ptr<KivCgVolumeShader>, 2>, 2>, 3>;

    ShaderTable fMainShaders{};
    ShaderTable fClipPlaneShaders{};
    bool fShaderTablesBuilt = false;  // every program of both tables was built
    boost::shared_ptr<KivCgVolumeShader> fSimpleClipPlaneShader;
    boost::shared_ptr<KivCgVolumeShader> fCurrentMain;
    boost::shared_ptr<KivCgVolumeShader> fCurrentClipPlane;
};
