/*
 * Holds the handle tables of a surface shader and the passes for matrices, bones and material
 * textures. Lookups fill the tables from the linked program, and the passes then read a handle
 * from them and hand it to the base class with a value. A cached flag joins the two halves:
 * resetting the inputs clears it, and the next full lookup sets it again. Bone data goes another
 * way, asking for raw locations at each call. Sampler changes run through one bind helper and one
 * release helper.
 */
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/math/KivCameraOrbit.h"
#include "base/source/KivLog.h"
#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/shaders/TulDummySamplerTextures.h"
#include "engine/rendercore/source/signatures/KivShaderSignatureShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureUnitState.h"

namespace {

// Below this determinant magnitude a matrix counts as singular and its inverse is passed as
// the identity.
constexpr float kSingularDeterminant = 1e-12f;

// The inverse is the adjugate divided by the determinant. A uniform scale of 0.01 has determinant
// 1e-6 and is still inverted.
gml::Matrix4f InverseOrIdentity(const gml::Matrix4f& m) {
    float determinant = 0.0f;
    gml::Matrix4f adjugate = gml::Adjugate(m, determinant);
    // Written as a negated comparison so that a NaN determinant also ends in the identity; a plain
    // "less than" test would let it through.
    if (!(std::fabs(determinant) > kSingularDeterminant)) return gml::Matrix4f::Identity();
    const float reciprocal = 1.0f / determinant;
    for (auto& column : adjugate.col)
        column *= reciprocal;
    return adjugate;
}

// The order matches the rows array in PassBoneMatricesForAnimatedModels, which pairs name and data
// by index.
constexpr const char* kBoneRowNames[3] = {"row1_bone_matrices", "row2_bone_matrices",
                                          "row3_bone_matrices"};
constexpr const char* kBoneQuaternionName = "quaternion_direction_rotations";
constexpr const char* kBoneCountName = "kiv_bonecount";

// Guards the index into mPurposes for callers that hand in an arbitrary purpose.
bool PurposeInRange(int purpose) {
    return purpose >= 0 && purpose < kKivTextureMapPurposeCount;
}

}  // namespace

void ShadowTextureSetup() {
    RCONTEXT()->TextureUnit()->Set2DTextureUnitState(kKivFilterNearest, kKivWrapClampToEdge);
    KIV_CHECK_GL();
}

// Sets only the filter and wrap state. Trilinear filtering reads the smaller levels, so the
// texture needs its full mipmap chain before it is sampled.
void SetupAutoMIP() {
    writelog("Setting up MipMaps for this texture unit!...\n");
    RCONTEXT()->TextureUnit()->Set2DTextureUnitState(kKivFilterTrilinear, kKivWrapRepeat);
    writelog("Generating MipMaps!...\n");
    writelog("MipMap setup complete! \n");
}

KivCgSurfaceShader::KivCgSurfaceShader(const KivShaderSignature& signature, unsigned int program)
    : TulIGLSLShader(TulAbstractShaderSignature(signature), program), mSignature(signature) {
    // A virtual call in a constructor runs this class's version, never that of a further derived
    // class. No handle is looked up yet, so passes through the tables do nothing until a lookup
    // has run.
    reset();
}

void KivCgSurfaceShader::reset() {
    TulIGLSLShader::reset();
    mHandles.fill(0);
    mPurposes.fill(PurposeHandles{});
    for (auto& block : mInfiniteLights)
        block.reset();
    for (auto& block : mSpotLights)
        block.reset();
    for (auto& block : mPointLights)
        block.reset();
    // Comes last and clears the cached flag, so the zeroed tables are filled again by the next
    // CacheCgParameterHandlers.
    ResetInput();
}

// Starts from a default-built input state and carries over the three inputs that outlast a
// material switch. A new input field is therefore reset unless it is copied here as well.
void KivCgSurfaceShader::ResetInput() {
    KivCgSurfaceShaderInputs fresh;
    fresh.lightList = mInputs.lightList;
    std::copy(std::begin(mInputs.ambientFactor), std::end(mInputs.ambientFactor),
              std::begin(fresh.ambientFactor));
    fresh.imageBasedLight = mInputs.imageBasedLight;
    mInputs = fresh;
    // The handle values themselves stay in the tables; only the next CacheCgParameterHandlers
    // replaces them.
    mHandlesCached = false;
}

int KivCgSurfaceShader::LookUp(KivSurfaceUniform uniform) {
    const int handle = GetParameter(KivSurfaceUniformName(uniform));
    mHandles[static_cast<std::size_t>(uniform)] = handle;
    // The base class keeps its own copy of this handle, and PassCurrentOpenGLMatrices reads that
    // copy, so both must change together.
    if (uniform == KivSurfaceUniform::ModelViewProj) SetModelViewProjection(handle);
    return handle;
}

void KivCgSurfaceShader::LookUpUniforms(std::initializer_list<KivSurfaceUniform> uniforms) {
    for (KivSurfaceUniform uniform : uniforms)
        LookUp(uniform);
}

// The matrix and range handles of the purpose keep their earlier values, as does the sampler
// handle when the purpose has no sampler name.
void KivCgSurfaceShader::LookUpPurposeSampler(int purpose) {
    if (!PurposeInRange(purpose)) return;
    const KivPurposeUniformNames names = KivPurposeUniformNamesOf(purpose);
    if (names.sampler != nullptr)
        mPurposes[static_cast<std::size_t>(purpose)].sampler = GetParameter(names.sampler);
}

// Does no range check, so the caller must pass a valid purpose. All three handles are replaced,
// and a missing name gives 0.
void KivCgSurfaceShader::LookUpPurpose(int purpose) {
    const KivPurposeUniformNames names = KivPurposeUniformNamesOf(purpose);
    PurposeHandles& handles = mPurposes[static_cast<std::size_t>(purpose)];
    handles.sampler = names.sampler != nullptr ? GetParameter(names.sampler) : 0;
    handles.matrix = names.matrix != nullptr ? GetParameter(names.matrix) : 0;
    handles.range = names.range != nullptr ? GetParameter(names.range) : 0;
}

void KivCgSurfaceShader::LookUpLightBlocks() {
    const KivLightTally& tally = mSignature.lightSignature.tally;
    const auto blocks = [](int16_t count) {
        // The block arrays have a fixed size, so the tally is clamped before it bounds an index:
        // 40 lights give 32 lookups, and -1 gives none. Blocks past the tally are not touched.
        return std::clamp<int>(count, 0, kKivMaxLightsPerKind);
    };
    for (int i = 0; i < blocks(tally.infiniteLights); ++i)
        mInfiniteLights[static_cast<std::size_t>(i)].LookUp(*this, i);
    for (int i = 0; i < blocks(tally.spotLights); ++i)
        mSpotLights[static_cast<std::size_t>(i)].LookUp(*this, i);
    for (int i = 0; i < blocks(tally.pointLights); ++i)
        mPointLights[static_cast<std::size_t>(i)].LookUp(*this, i);
}

void KivCgSurfaceShader::CacheCgParameterHandlers() {
    if (!IsValid()) {
        writelog("CacheCgParameterHandlers: Shader Is Invalid, bailing !\n");
        return;
    }
    if (mHandlesCached) return;
    writelog("Caching Shader Parameter Handlers!");
    for (int purpose = 0; purpose < kKivTextureMapPurposeCount; ++purpose) {
        mPurposes[static_cast<std::size_t>(purpose)] = PurposeHandles{};
        // A purpose without a map in the signature keeps the zero handles set just above, so later
        // passes for it do nothing and its names are never asked for.
        if (mSignature.materialSignature.textureMaps[purpose] != 0) LookUpPurpose(purpose);
    }
    // The environment pass binds the environment whatever the material's own maps are.
    LookUpPurpose(KivSphereEnvironmentMap);
    // Relies on the enumerators running from 0 to the count without gaps, since the same number
    // indexes mHandles.
    for (std::size_t i = 0; i < kKivSurfaceUniformCount; ++i)
        LookUp(static_cast<KivSurfaceUniform>(i));
    LookUpLightBlocks();
    // Set only after every table is filled; the early return above trusts it.
    mHandlesCached = true;
}

// An out-of-range purpose yields 0, the same answer as an absent sampler, so callers need no check
// of their own.
int KivCgSurfaceShader::PurposeSamplerHandle(int purpose) const {
    return PurposeInRange(purpose) ? mPurposes[static_cast<std::size_t>(purpose)].sampler : 0;
}

int KivCgSurfaceShader::PurposeMatrixHandle(int purpose) const {
    return PurposeInRange(purpose) ? mPurposes[static_cast<std::size_t>(purpose)].matrix : 0;
}

int KivCgSurfaceShader::PurposeRangeHandle(int purpose) const {
    return PurposeInRange(purpose) ? mPurposes[static_cast<std::size_t>(purpose)].range : 0;
}

void KivCgSurfaceShader::Pass1f(KivSurfaceUniform uniform, float x) const {
    PassParameter1f(Handle(uniform), x);
}

void KivCgSurfaceShader::Pass2f(KivSurfaceUniform uniform, float x, float y) const {
    PassParameter2f(Handle(uniform), x, y);
}

void KivCgSurfaceShader::Pass4f(KivSurfaceUniform uniform, float x, float y, float z,
                                float w) const {
    PassParameter4f(Handle(uniform), x, y, z, w);
}

void KivCgSurfaceShader::Pass4fv(KivSurfaceUniform uniform, const float* v) const {
    PassParameter4fv(Handle(uniform), v);
}

void KivCgSurfaceShader::PassMatrix(KivSurfaceUniform uniform, const gml::Matrix4f& m) const {
    PassParameterMatrixSSE(Handle(uniform), &m);
}

void KivCgSurfaceShader::ApplyColourRule(float (&rgb)[3]) const {
    if (!mInputs.monochrome) return;
    // Takes the largest component, not a weighted brightness: (0.2, 0.7, 0.4) becomes (0.7, 0.7,
    // 0.7).
    const float m = std::max({rgb[0], rgb[1], rgb[2]});
    rgb[0] = rgb[1] = rgb[2] = m;
}

bool KivCgSurfaceShader::BindSampler(int handle, unsigned int texture, bool is3D) {
    if (handle == 0 || texture == kInvalidGLName) return false;
    return ActivateGLSLTexture(handle, texture, is3D, false);
}

void KivCgSurfaceShader::ReleaseSampler(int handle, bool is3D) {
    if (handle == 0) return;
    // The real texture is let go first, then the dummy takes its place. The dummy must match the
    // sampler's type, 2D or 3D, and as it goes through BindSampler, an invalid dummy name is not
    // bound.
    DeactivateGLSLTexture(handle);
    const unsigned dummy = TulDummySamplerTexture(is3D ? GL_TEXTURE_3D : GL_TEXTURE_2D);
    BindSampler(handle, dummy, is3D);
}

// Takes the matrices from the GL state at the moment of the call, so they must be set before it,
// and the call repeated after they change.
void KivCgSurfaceShader::PassCurrentOpenGLMatrices() {
    if (!IsValid()) return;
    KIV_CHECK_GL();
    PassGLStateMatrix(ModelViewProjectionHandle(), kTulModelViewProjectionMatrix,
                      kTulMatrixIdentityTransform);
    PassGLStateMatrix(Handle(KivSurfaceUniform::ModelView), kTulModelViewMatrix,
                      kTulMatrixIdentityTransform);
    if (Handle(KivSurfaceUniform::NormalMultiplier) != 0) {
        // With flipNormals set, -1 in all three components turns each normal around.
        const float sign = mInputs.flipNormals ? -1.0f : 1.0f;
        PassParameter3f(LookUp(KivSurfaceUniform::NormalMultiplier), sign, sign, sign);
    }
    // Normals need the inverse transpose to stay perpendicular to a surface under uneven scaling:
    // a scale of (2, 1, 1) acts on them as (0.5, 1, 1).
    PassGLStateMatrix(Handle(KivSurfaceUniform::ModelViewIT), kTulModelViewMatrix,
                      kTulMatrixInverseTranspose);
    PassGLStateMatrix(Handle(KivSurfaceUniform::FModelViewIT), kTulModelViewMatrix,
                      kTulMatrixInverseTranspose);
    PassGLStateMatrix(Handle(KivSurfaceUniform::FModelViewInverted), kTulModelViewMatrix,
                      kTulMatrixInverse);
    // Without a matrix nothing is passed, and the uniform keeps its last value.
    if (mInputs.worldToUV != nullptr) PassMatrix(KivSurfaceUniform::WorldToUV, *mInputs.worldToUV);
    PassGLStateMatrix(Handle(KivSurfaceUniform::InverseMVPMatrix), kTulModelViewProjectionMatrix,
                      kTulMatrixInverse);
}

void KivCgSurfaceShader::PassCameraSpecificMatrices(
    const boost::shared_ptr<const TulCamera>& camera, const gml::Matrix4f* modelView,
    const KivBoundingBox* box, const KivUnitProperties* units) {
    if (!IsValid()) return;
    if (modelView == nullptr && !camera) return;
    // An override wins over the camera, which may then be empty; with neither, the return above
    // leaves all the uniforms as they were.
    const gml::Matrix4f view = modelView != nullptr ? *modelView : camera->GetModelViewMatrixSSE();
    PassMatrix(KivSurfaceUniform::ModelViewCamera, view);
    PassMatrix(KivSurfaceUniform::FModelViewCamera, view);
    const gml::Matrix4f eyeToWorld = InverseOrIdentity(view);
    PassMatrix(KivSurfaceUniform::EyeToWorldMatrix, eyeToWorld);
    // The inverse above is needed in any case, but the box matrix is worked out only for programs
    // that use it.
    if (Handle(KivSurfaceUniform::EyeToNormalizedBBOXMatrix) == 0) return;
    // Callers without a scene box (the special-purpose shading and the shadow catchers) get
    // the identity rather than a box that does not exist.
    if (box == nullptr) {
        PassMatrix(KivSurfaceUniform::EyeToNormalizedBBOXMatrix, gml::Matrix4f::Identity());
        return;
    }
    gml::Matrix4f worldToBox;
    CalculateWorldToNormalizedUnitBBOXMatrix(worldToBox, box, units);
    // With column vectors the right factor acts first: eye space to world space, then world space
    // to the unit box.
    PassMatrix(KivSurfaceUniform::EyeToNormalizedBBOXMatrix, worldToBox * eyeToWorld);
}

// Works with raw locations, where 0 is valid and a negative value means absent, unlike the handles
// elsewhere in this class. glUniform calls write to the program in use, so this shader must be
// active.
void KivCgSurfaceShader::PassBoneMatricesForAnimatedModels(const KivBoneMatricesGPUStream& stream) {
    if (!IsValid()) return;
    const GLint countLocation = GetGLSLParameterHandle(kBoneCountName);
    if (stream.boneCount >= 1) {
        const float* const rows[3] = {stream.firstRows, stream.secondRows, stream.thirdRows};
        for (int r = 0; r < 3; ++r) {
            const GLint location = GetGLSLParameterHandle(kBoneRowNames[r]);
            // Each row array must hold four floats per bone, so 50 bones need 200 floats. An
            // absent uniform or a null array skips that row alone.
            if (location >= 0 && rows[r] != nullptr)
                glUniform4fv(location, stream.boneCount, rows[r]);
        }
        const GLint quaternions = GetGLSLParameterHandle(kBoneQuaternionName);
        if (quaternions >= 0 && stream.quaternions != nullptr)
            glUniform4fv(quaternions, stream.boneCount, stream.quaternions);
        if (countLocation >= 0) glUniform1i(countLocation, stream.boneCount);
    } else if (countLocation >= 0) {
        // Without bones only the count is written; the bone arrays in the program keep their old
        // contents.
        glUniform1i(countLocation, 0);
    }
    KIV_CHECK_GL();
}

void KivCgSurfaceShader::ActivateMaterialTexture(unsigned int texture, int purpose) {
    if (!IsValid()) return;
    // The result is dropped on purpose of the contract: an absent sampler or the no-object name
    // leaves the earlier binding in place.
    BindSampler(PurposeSamplerHandle(purpose), texture, false);
}

void KivCgSurfaceShader::DeactivateMaterialTexture(int purpose) {
    if (!IsValid()) return;
    ReleaseSampler(PurposeSamplerHandle(purpose), false);
}

void KivCgSurfaceShader::ActivateBlurredTextures(unsigned int minShininess,
                                                 unsigned int maxShininess,
                                                 unsigned int discreteShininess3D) {
    // The three bindings are independent, so one that is refused does not stop the others. The
    // last texture must be a 3D one, as the flag selects its target.
    if (!IsValid()) return;
    BindSampler(Handle(KivSurfaceUniform::MinShininessTex), minShininess, false);
    BindSampler(Handle(KivSurfaceUniform::MaxShininessTex), maxShininess, false);
    BindSampler(Handle(KivSurfaceUniform::DiscreteShininess3DTex), discreteShininess3D, true);
}
