/*
 * Keeps a texture coordinate, a tangent and a binormal beside each vertex of the base triangle
 * cache and draws the triangles textured. The add methods meet in AppendTexturedTriangle, which
 * lets the base store positions and colours and then fills the same indices of the extra arrays.
 * Drawing asks mSoftwareRasterizer which way to go: the GL path draws from buffers, so PushOntoGPU
 * must follow the last added triangle, while the software path reads the arrays directly. Both
 * paths turn the same blend and bump settings into shader parameters, then choose textures, then
 * send the vertices.
 */
#include "ui/source/gldraw/KivGLTexturedTriangleCache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLTextureUnitState.h"
#include "softraster/KivSimpleRasterizer.h"
#include "softraster/KivSoftwareRasterizerShaderPack.h"
#include "ui/source/gldraw/KivGLCacheUploads.h"

bool gMipMap = false;
const RenderDrawBuffer* gExternalObjectSpaceNormalMap = nullptr;

namespace {

constexpr int kBumpMapUnit = 0;
constexpr int kNormalMapUnit = 1;
// DrawViaGPU turns off the attribute locations from 0 up to and including this one.
constexpr GLuint kLastGenericAttribute = 7;
const gml::Vector4f kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// Stored as tangent or binormal when the caller gives none, so a slot never keeps an older
// triangle's direction.
const gml::Vector3f kNoDirection(0.0f, 0.0f, 0.0f);

template <typename T>
std::unique_ptr<T[]> TryNewArray(std::size_t count) {
    // A byte size beyond the ptrdiff_t range gives null before new is asked, so callers handle an
    // impossible size and a lack of memory in the same way.
    if (count > std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T)) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// Reads a packed array of three floats per corner: corner 2 takes f[6], f[7] and f[8].
gml::Vector3f ThreeFloats(const float* f, int corner) {
    return gml::Vector3f(f[3 * corner], f[3 * corner + 1], f[3 * corner + 2]);
}

gml::Vector4f WithWOne(const gml::Vector3f& v) {
    return gml::Vector4f(v.x(), v.y(), v.z(), 1.0f);
}

// Uniform setters of the cache's program: a name the program lacks is skipped.
class ProgramUniforms {
  public:
    // The glUniform calls write to the program in use, not to mProgram, so the program must be
    // activated before any setter is called.
    explicit ProgramUniforms(unsigned program) : mProgram(program) {}
    void Sampler(const char* name, int unit) const {
        // glGetUniformLocation answers -1 for a name that is not an active uniform, which also
        // covers one that is declared but unused. One set of calls can therefore serve programs
        // that use only some of the names.
        if (const GLint at = Location(name); at >= 0) glUniform1i(at, unit);
    }
    void Vector(const char* name, const gml::Vector4f& v) const {
        if (const GLint at = Location(name); at >= 0) glUniform4fv(at, 1, v.data());
    }
    void Matrix(const char* name, const gml::Matrix4f& m) const {
        // GL_FALSE means no transposing: the matrix is stored by columns, which is the order GL
        // expects.
        if (const GLint at = Location(name); at >= 0) glUniformMatrix4fv(at, 1, GL_FALSE, m.data());
    }

  private:
    GLint Location(const char* name) const { return glGetUniformLocation(mProgram, name); }
    unsigned mProgram;
};

float Switch(bool on) {
    return on ? 1.0f : 0.0f;
}

// The two blend switches of a mode; (0, 0) for mode 0 and any unknown value.
std::pair<float, float> BlendSwitches(GLTexturedTriangleBlendMode mode) {
    return {Switch(mode == kTexturedBlendFirstSwitch), Switch(mode == kTexturedBlendAlphaMask)};
}

// Mipmaps of the 2D texture bound on the active unit, so that a mipmap filter samples
// its image rather than an incomplete chain.
void GenerateMipmapsOfBoundTexture(KivRTextureUnitState& unit) {
    // GL answers for the active texture unit, so the caller must have made the unit it passes the
    // active one.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // Binding 0 means that ActivateTextures found no texture to draw with, so there is no image to
    // build a chain from.
    if (bound != 0) unit.GenerateMipMap();
}

}  // namespace

// Holds a new set of the three arrays until it is known to be complete. If a later step fails, its
// destructor frees the set and the cache keeps its old arrays.
struct GLTexturedTriangleCache::ExtraArrays {
    std::unique_ptr<gml::Vector2f[]> uvs;
    std::unique_ptr<gml::Vector3f[]> tangents;
    std::unique_ptr<gml::Vector3f[]> binormals;

    bool Complete() const { return uvs != nullptr && tangents != nullptr && binormals != nullptr; }
};

// The base part is built first, so mCapacity already has its starting value here and the extra
// arrays cover every slot from the beginning. Unlike later growth, a failed allocation here
// throws.
GLTexturedTriangleCache::GLTexturedTriangleCache() {
    mUVs = std::make_unique<gml::Vector2f[]>(mCapacity);
    mTangents = std::make_unique<gml::Vector3f[]>(mCapacity);
    mBinormals = std::make_unique<gml::Vector3f[]>(mCapacity);
}

GLTexturedTriangleCache::ExtraArrays GLTexturedTriangleCache::GrownExtraArrays(
    std::size_t newCapacity) const {
    ExtraArrays grown{TryNewArray<gml::Vector2f>(newCapacity),
                      TryNewArray<gml::Vector3f>(newCapacity),
                      TryNewArray<gml::Vector3f>(newCapacity)};
    // One missing array voids the set: the arrays that were allocated are freed on return, and the
    // caller sees an incomplete result.
    if (!grown.Complete()) return ExtraArrays{};
    // Only filled slots are copied, and no more than fit: with 9 vertices and a new capacity of 6,
    // the first 6 are kept.
    const std::size_t used = std::min(mVertexCount, newCapacity);
    if (mUVs != nullptr) std::copy_n(mUVs.get(), used, grown.uvs.get());
    if (mTangents != nullptr) std::copy_n(mTangents.get(), used, grown.tangents.get());
    if (mBinormals != nullptr) std::copy_n(mBinormals.get(), used, grown.binormals.get());
    return grown;
}

// Only moves pointers, so it cannot fail halfway; the old arrays are freed as they are replaced.
void GLTexturedTriangleCache::Install(ExtraArrays&& arrays) {
    mUVs = std::move(arrays.uvs);
    mTangents = std::move(arrays.tangents);
    mBinormals = std::move(arrays.binormals);
}

bool GLTexturedTriangleCache::ReallocateForSize(std::size_t newCapacity) {
    // The cache never shrinks here. A request equal to the capacity still goes on, which also
    // restores extra arrays that DeallocateUVBuffer has dropped.
    if (newCapacity < mCapacity) return true;
    // All arrays grow or none: the extra ones are made first, and a base growth that throws
    // drops them again.
    ExtraArrays grown = GrownExtraArrays(newCapacity);
    if (!grown.Complete()) return false;
    // When the base refuses, the grown set is dropped and the old extra arrays still match the old
    // capacity. Installing them before this call would lose that match.
    if (!GLTriangleCache::ReallocateForSize(newCapacity)) return false;
    Install(std::move(grown));
    return true;
}

// Leaves mCapacity and the base arrays alone, so newCapacity must be at least mCapacity for every
// vertex slot to keep its uv, tangent and binormal.
bool GLTexturedTriangleCache::ReallocateUVBuffer(std::size_t newCapacity) {
    ExtraArrays grown = GrownExtraArrays(newCapacity);
    if (!grown.Complete()) return false;
    Install(std::move(grown));
    return true;
}

// From here until the arrays are allocated again, AppendTexturedTriangle refuses triangles and
// software drawing returns without drawing.
void GLTexturedTriangleCache::DeallocateUVBuffer() {
    mUVs.reset();
    mTangents.reset();
    mBinormals.reset();
}

void GLTexturedTriangleCache::AssignTextureID(unsigned texture) {
    // A refused name leaves the previous texture in place. To glIsTexture, a name from
    // glGenTextures that has never been bound is not a texture yet, so it is refused too.
    if (mSoftwareRasterizer != nullptr || glIsTexture(texture) == GL_TRUE) mTextureID = texture;
    // A caller that wants nearest sampling must ask for it after assigning the texture, not
    // before.
    mNearestSampling = false;
}

void GLTexturedTriangleCache::AssignBlendMode(GLTexturedTriangleBlendMode mode,
                                              bool useVertexColors, bool ignoreTextureAlpha) {
    mBlendMode = mode;
    mUseVertexColors = useVertexColors;
    mIgnoreTextureAlpha = ignoreTextureAlpha;
}

void GLTexturedTriangleCache::AssignSoftwareRenderShader(KivSoftwareRasterizerShaderPack* pack,
                                                         const KivSoftwareTextureList* textures) {
    mSoftwareShaderPack = pack;
    mSoftwareTextures = textures;
}

bool GLTexturedTriangleCache::AppendTexturedTriangle(const gml::Vector4f* corners,
                                                     const gml::Vector4f* colours,
                                                     const gml::Vector2f uvs[3],
                                                     const float* tangents,
                                                     const float* binormals) {
    // Checked before the base stores anything, since a triangle added without its extra arrays
    // would leave vertices that have no uv.
    if (mUVs == nullptr || mTangents == nullptr || mBinormals == nullptr) return false;
    const gml::Vector4f* c = colours;
    const gml::Vector4f white[3] = {kWhite, kWhite, kWhite};
    if (c == nullptr) c = white;
    const uint8_t tag = 0;
    if (!AppendTriangle(corners[0], corners[1], corners[2], c[0], c[1], c[2], tag)) return false;
    // The base has moved the count on by three: with 6 vertices before, it is now 9 and the new
    // corners are at 6, 7 and 8. The extra arrays are touched only after the append, because
    // growth through ReallocateForSize replaces them.
    const std::size_t first = mVertexCount - 3;
    for (int k = 0; k < 3; ++k) {
        mUVs[first + k] = uvs[k];
        mTangents[first + k] = tangents != nullptr ? ThreeFloats(tangents, k) : kNoDirection;
        mBinormals[first + k] = binormals != nullptr ? ThreeFloats(binormals, k) : kNoDirection;
    }
    return true;
}

void GLTexturedTriangleCache::AddTexturedQuad(const gml::Vector4f corners[4],
                                              const gml::Vector4f uvs[4]) {
    if (corners == nullptr || uvs == nullptr) return;
    auto uv = [uvs](int k) { return gml::Vector2f(uvs[k].x(), uvs[k].y()); };
    const gml::Vector4f first[3] = {corners[0], corners[1], corners[2]};
    const gml::Vector2f firstUVs[3] = {uv(0), uv(1), uv(2)};
    AppendTexturedTriangle(first, nullptr, firstUVs, nullptr, nullptr);
    // Corners 0 and 2 are stored a second time, because the cache draws a plain triangle list
    // without indices; a quad takes six vertices.
    const gml::Vector4f second[3] = {corners[0], corners[2], corners[3]};
    const gml::Vector2f secondUVs[3] = {uv(0), uv(2), uv(3)};
    AppendTexturedTriangle(second, nullptr, secondUVs, nullptr, nullptr);
}

void GLTexturedTriangleCache::AddTexturedTriangle(const gml::Vector4f corners[3],
                                                  const float uvs[6],
                                                  const gml::Vector4f colours[3],
                                                  const float tangents[9],
                                                  const float binormals[9]) {
    if (corners == nullptr || uvs == nullptr) return;
    // The six floats are u, v pairs in corner order: corner 1 takes uvs[2] and uvs[3].
    const gml::Vector2f cornerUVs[3] = {gml::Vector2f(uvs[0], uvs[1]),
                                        gml::Vector2f(uvs[2], uvs[3]),
                                        gml::Vector2f(uvs[4], uvs[5])};
    AppendTexturedTriangle(corners, colours, cornerUVs, tangents, binormals);
}

void GLTexturedTriangleCache::PushOntoGPU() {
    GLTriangleCache::PushOntoGPU();
    // Software drawing reads the arrays from memory and needs no buffers. An empty cache leaves
    // the three extra streams as they were, which is harmless because DrawViaGPU returns at zero
    // vertices.
    if (mSoftwareRasterizer != nullptr || mVertexCount == 0) return;
    const int count = static_cast<int>(mVertexCount);
    KivUploadCacheStream(mUVStream, kKivStreamTexCoord, mUVs.get(), 2, count);
    KivUploadCacheStream(mTangentStream, kKivStreamTangent, mTangents.get(), 3, count);
    KivUploadCacheStream(mBinormalStream, kKivStreamBinormal, mBinormals.get(), 3, count);
}

void GLTexturedTriangleCache::ReleaseGPUResources() {
    GLTriangleCache::ReleaseGPUResources();
    mUVStream.KillGLBuffer();
    mTangentStream.KillGLBuffer();
    mBinormalStream.KillGLBuffer();
}

void GLTexturedTriangleCache::DrawTexturedTriangles() const {
    if (mSoftwareRasterizer != nullptr)
        DrawViaSoftware();
    else
        DrawViaGPU();
}

// Sets the program's parameters and textures, binds the five streams, draws, and then undoes the
// attribute and default-shader texture state.
void GLTexturedTriangleCache::DrawViaGPU() const {
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    KivUnbindCacheArrayBuffers();
    if (mVertexCount == 0) return;
    ActivateCustomShader();
    ActivateTextures();
    for (const AttributeStreamState* stream :
         {&mPositionStream, &mColorStream, &mUVStream, &mTangentStream, &mBinormalStream})
        stream->BindStreamGLBuffer();
    glActiveTexture(GL_TEXTURE0);
    glDrawArrays(GL_TRIANGLES, 0, DrawableVertexCount());
    KIV_CHECK_GL();
    KivUnbindCacheArrayBuffers();
    // All eight locations are turned off, whichever ones the streams used, so that a later draw
    // with another vertex layout does not read through a leftover array.
    for (GLuint location = 0; location <= kLastGenericAttribute; ++location)
        glDisableVertexAttribArray(location);
    KIV_CHECK_GL();
    // Undoes the texture switch that ActivateTextures may have turned on in the default shader;
    // otherwise later untextured drawing with that shader would still be textured.
    KivDisableTextureForDefaultShader();
}

void GLTexturedTriangleCache::ActivateCustomShader() const {
    // Without a program of its own the cache draws with whichever one is current, and none of the
    // parameters below are sent.
    if (mShaderID == kInvalidGLName) return;
    KivActivateShader(mShaderID);
    const ProgramUniforms uniforms(mShaderID);
    const BumpMapUVRenderingParams& bump = mBumpParams;
    // Bump rendering comes first: when both flags are set, the object-space map is not used.
    // ActivateCustomShaderSoftware and ActivateTexturesSoftware must keep to the same order of
    // cases.
    if (bump.fEnabled) {
        uniforms.Sampler("bumpMap", kBumpMapUnit);
        uniforms.Sampler("normalMap", kNormalMapUnit);
        uniforms.Vector("bumpFloats",
                        gml::Vector4f(Switch(bump.fUseBaseNormalMap), bump.fBumpStrength,
                                      bump.fBumpStepU, bump.fBumpStepV));
        uniforms.Matrix("bump_gradient_texture_matrix", bump.fBumpGradientTextureMatrix);
        uniforms.Matrix("normal_map_texture_matrix", bump.fNormalMapTextureMatrix);
    } else if (bump.fObjectSpaceNormalMap) {
        // The object-space map is read from unit 1, where ActivateTextures binds fNormalTexture.
        uniforms.Sampler("objectSpaceNormalMap", kNormalMapUnit);
        uniforms.Matrix("objectSpaceNormalMapTextureMatrix", gml::Matrix4f::Identity());
    } else {
        // The plain texture goes through the same sampler name as a bump map, because
        // ActivateTextures binds it to unit 0 as well.
        uniforms.Sampler("bumpMap", kBumpMapUnit);
        uniforms.Vector("bumpFloats",
                        gml::Vector4f(0.0f, bump.fBumpStrength, bump.fBumpStepU, bump.fBumpStepV));
        uniforms.Matrix("bump_gradient_texture_matrix", bump.fBumpGradientTextureMatrix);
        // Only the colour part of mBaseColor is sent; its alpha is replaced by 1. The software
        // path passes the alpha on unchanged.
        uniforms.Vector("iBaseColor",
                        gml::Vector4f(mBaseColor.x(), mBaseColor.y(), mBaseColor.z(), 1.0f));
        const auto [first, second] = BlendSwitches(mBlendMode);
        // The four parts are the two mode switches, vertex colours and ignored texture alpha.
        // Alpha-mask mode with vertex colours and texture alpha in use gives (0, 1, 1, 0).
        uniforms.Vector("iBlendMode", gml::Vector4f(first, second, Switch(mUseVertexColors),
                                                    Switch(mIgnoreTextureAlpha)));
    }
    KIV_CHECK_GL();
}

void GLTexturedTriangleCache::ActivateTextures() const {
    if (mSoftwareRasterizer != nullptr) return;
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    KivRTextureUnitState& unit0 = *gl->TextureUnit(kBumpMapUnit);
    glActiveTexture(GL_TEXTURE0);
    const bool maps = mBumpParams.fEnabled || mBumpParams.fObjectSpaceNormalMap;
    if (maps) {
        unit0.Bind2DTexture(static_cast<int32_t>(mBumpParams.fBumpTexture));
        unit0.Set2DTextureUnitState(kKivFilterLinear, kKivWrapRepeat);
        KivRTextureUnitState& unit1 = *gl->TextureUnit(kNormalMapUnit);
        unit1.Bind2DTexture(static_cast<int32_t>(mBumpParams.fNormalTexture));
        unit1.Set2DTextureUnitState(kKivFilterLinear, kKivWrapRepeat);
        // Back to unit 0, because the mipmap step below reads the binding of the active unit.
        glActiveTexture(GL_TEXTURE0);
    } else if (mTextureID != kInvalidGLName) {
        // The default shader has to be told to sample a texture; any other program needs only the
        // binding.
        if (DefaultShaderIsActive())
            KivEnableTextureForDefaultShader(mTextureID);
        else
            unit0.Bind2DTexture(static_cast<int32_t>(mTextureID));
        unit0.Set2DTextureUnitState(kKivFilterLinear, kKivWrapRepeat);
    } else {
        // Clears the unit, so that a texture left by an earlier draw is not sampled by this one.
        unit0.Bind2DTexture(0);
    }
    // This choice replaces the linear filter set on unit 0 above, for a bump map as well as a
    // plain texture; unit 1 stays linear. Nearest sampling wins over mipmaps, and then no chain is
    // generated.
    int32_t filter = gMipMap ? kKivFilterTrilinear : kKivFilterLinear;
    if (mNearestSampling) filter = kKivFilterNearest;
    if (filter == kKivFilterTrilinear) GenerateMipmapsOfBoundTexture(unit0);
    unit0.Set2DTextureUnitState(filter, kKivWrapRepeat);
}

// Feeds the triangles to the rasterizer one polygon at a time. The shader pack stays attached
// afterwards, so its owner must keep it alive for as long as the rasterizer may use it.
void GLTexturedTriangleCache::DrawViaSoftware() const {
    KivSimpleRasterizer* rasterizer = mSoftwareRasterizer;
    if (rasterizer == nullptr || mVertices == nullptr || mUVs == nullptr ||
        mSoftwareShaderPack == nullptr)
        return;
    rasterizer->AttachShaderPack(mSoftwareShaderPack);
    ActivateCustomShaderSoftware();
    ActivateTexturesSoftware();
    // Leftover vertices that make no full triangle are ignored: a count of 8 draws the first 6.
    const std::size_t whole = mVertexCount - mVertexCount % 3;
    for (std::size_t first = 0; first < whole; first += 3) {
        rasterizer->BeginPolygon();
        for (std::size_t v = first; v < first + 3; ++v) {
            rasterizer->AddUVW0(gml::Vector4f(mUVs[v].x(), mUVs[v].y(), 1.0f, 1.0f));
            if (mTangents != nullptr) rasterizer->AddUVW1(WithWOne(mTangents[v]));
            if (mBinormals != nullptr) rasterizer->AddUVW2(WithWOne(mBinormals[v]));
            if (mColors != nullptr) rasterizer->AddColor(mColors[v]);
            rasterizer->AddVertex(mVertices[v]);
        }
        rasterizer->EndPolygon();
    }
}

void GLTexturedTriangleCache::ActivateCustomShaderSoftware() const {
    const BumpMapUVRenderingParams& bump = mBumpParams;
    // A plain textured draw carries the smaller set of interpolants; vertex colours, a tangent
    // frame or either kind of map needs them all.
    const bool allInterpolants =
        mUseVertexColors || bump.fUseTangentFrame || bump.fEnabled || bump.fObjectSpaceNormalMap;
    mSoftwareRasterizer->SetNumberOfInterpolants(
        allInterpolants ? KivSimpleRasterizer::kAllInterpolants
                        : KivSimpleRasterizer::kPositionTexOpacityInterpolants);
    KivSimpleRasterizerShaderParameters& p = *mSoftwareShaderPack->ModifyShaderParameters();
    p.fBumpParameters = gml::Vector4f(Switch(bump.fUseBaseNormalMap), bump.fBumpStrength,
                                      bump.fBumpStepU, bump.fBumpStepV);
    p.fNormalMapTextureMatrix = bump.fNormalMapTextureMatrix;
    p.fBumpMapTextureMatrix = bump.fBumpGradientTextureMatrix;
    p.fUseTangentFrame = bump.fUseTangentFrame;
    const auto [first, second] = BlendSwitches(mBlendMode);
    // The fourth switch stays 0 here, where the GL uniform carries the ignored texture alpha; the
    // software shader gets that flag through fIgnoreTextureAlpha.
    p.fModeSwitches = gml::Vector4f(first, second, Switch(mUseVertexColors), 0.0f);
    p.fBaseColor = mBaseColor;
    p.fUseVertexColors = mUseVertexColors;
    p.fIgnoreTextureAlpha = mIgnoreTextureAlpha;
}

void GLTexturedTriangleCache::ActivateTexturesSoftware() const {
    KivSimpleRasterizerShaderParameters& p = *mSoftwareShaderPack->ModifyShaderParameters();
    // The pack outlives a single draw, so pointers set for an earlier one are cleared first and a
    // sampler not assigned below has no texture.
    for (KivSimpleRasterizerTextureSampler& sampler : p.fTextureSamplers)
        sampler.SetTexture(nullptr);
    auto cached = [this](uint32_t index) -> const RenderDrawBuffer* {
        // An index past the end gives null, so an unset mTextureID ends as a sampler without a
        // texture instead of a read outside the list.
        if (mSoftwareTextures == nullptr || index >= mSoftwareTextures->Count()) return nullptr;
        return mSoftwareTextures->PreservedPixels(index);
    };
    if (mBumpParams.fEnabled) {
        p.fTextureSamplers[kBumpMapUnit].SetTexture(cached(mBumpParams.fBumpTexture));
        p.fTextureSamplers[kNormalMapUnit].SetTexture(cached(mBumpParams.fNormalTexture));
    } else if (mBumpParams.fObjectSpaceNormalMap) {
        // Software drawing takes this map from the global and puts it in sampler 0, whereas the GL
        // path reads fNormalTexture from unit 1.
        p.fTextureSamplers[0].SetTexture(gExternalObjectSpaceNormalMap);
    } else {
        p.fTextureSamplers[0].SetTexture(cached(mTextureID));
    }
}
