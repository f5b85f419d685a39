/*
 * Tests the shader cache with a signature type whose generator compiles real programs from a small
 * in-memory source table and counts its runs. A request carries a wrapped signature to the cache,
 * which looks it up by hash and on a miss runs the generator; that in turn loads its text through
 * the global source provider callback. The fixture installs its own provider and restores the
 * earlier one afterwards, so the order of SetUp and TearDown matters to other tests. The closing
 * tests need no GL and cover copying, comparing and hashing of signatures.
 */
#include "engine/rendercore/source/shaders/TulShaderCache.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/rendercore/source/shaders/TulExampleShaderSignature.h"
#include "engine/rendercore/source/shaders/TulIGLSLShader.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/shadersources/KivShaderLoading.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

// Must differ from 0, which the provider returns on success.
constexpr int16_t kNotFound = -43;

// Built on first use and kept for the whole run, so the reference stays valid. The broken fragment
// loads without trouble and fails only when compiled, which separates the two kinds of failure.
const std::map<std::string, std::string>& CacheTestSources() {
    static const std::map<std::string, std::string> sources = {
        {"cache_test_vertex.glsl",
         "attribute vec4 kiv_position;\nvoid main() { gl_Position = kiv_position; }\n"},
        {"cache_test_fragment.glsl", "void main() { gl_FragColor = vec4(1.0); }\n"},
        {"cache_test_broken_fragment.glsl", "void main() { this is not GLSL }\n"},
    };
    return sources;
}

// A null name is looked up as the empty string, which the table does not hold, so it ends as not
// found. At most size bytes are copied and no terminating zero is added.
int16_t ServeCacheTestSources(const char* name, char* buffer, int32_t size) {
    const auto found = CacheTestSources().find(name != nullptr ? name : "");
    if (found == CacheTestSources().end()) return kNotFound;
    std::memcpy(buffer, found->second.data(),
                std::min(found->second.size(), static_cast<size_t>(size)));
    return 0;
}

class PlainGLSLShader : public TulIGLSLShader {
  public:
    using TulIGLSLShader::TulIGLSLShader;
};

// A signature whose generator builds a real program from two named sources and counts
// its runs; it wraps whatever program the build gave, failed or not.
struct CountingSignature {
    std::string vertexFile;
    std::string fragmentFile;
    // Points at the test's counter, so copies of the signature inside wrappers still count in one
    // place. It may be null only where the signature is hashed and never generated.
    int* generated = nullptr;
    bool throws = false;
};

// Only the file names enter the hash. Signatures that differ in generated or throws are therefore
// equal to the cache, which lets a lookup pass a null counter.
std::string ComputeShaderSignatureHash(const CountingSignature& signature) {
    return signature.vertexFile + "|" + signature.fragmentFile;
}

boost::shared_ptr<TulIShader> GenerateShader(const CountingSignature& signature) {
    // Counts before anything can fail, so failed and throwing runs show up too.
    ++*signature.generated;
    if (signature.throws) throw std::runtime_error("generator failed");
    std::string vertex, fragment;
    // A load failure gives an empty pointer, while a failed build further down gives a shader
    // object that is not valid. The cache has to recognise both.
    if (KivLoadShaderChainWithDefinePrefix(vertex, "", {signature.vertexFile}) != 0 ||
        KivLoadShaderChainWithDefinePrefix(fragment, "", {signature.fragmentFile}) != 0)
        return {};
    AttachGLSLVersionSpecificationToShaderString(vertex);
    AttachGLSLVersionSpecificationToShaderString(fragment);
    const unsigned program = CreateGLSLProgram(vertex, fragment);
    return boost::make_shared<PlainGLSLShader>(TulAbstractShaderSignature(signature), program);
}

class ShaderCacheTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        mPrevious = gShaderProviderCallbackPtr;
        KivSetShaderSourceProvider(ServeCacheTestSources);
    }
    void TearDown() override {
        // Deletes the cached programs while the GL context is still there.
        mCache.ClearCache();
        KivSetShaderSourceProvider(mPrevious);
    }

    // Wraps a new signature on each call, so two requests can meet in the cache only through equal
    // hashes, not through a shared object.
    TulAbstractShaderSignature Signature(const char* fragment, bool throws = false) {
        return TulAbstractShaderSignature(
            CountingSignature{"cache_test_vertex.glsl", fragment, &mGenerated, throws});
    }

    KivResourceProviderCallback mPrevious = nullptr;
    TulShaderCache mCache;
    int mGenerated = 0;
};

TEST_F(ShaderCacheTest, EqualSignaturesShareOneShaderBuiltOnce) {
    const auto first = mCache.GetShader(Signature("cache_test_fragment.glsl"));
    const auto second = mCache.GetShader(Signature("cache_test_fragment.glsl"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsValid());
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(mGenerated, 1);
    // The key is the plain hash of the unwrapped signature, so the wrapper must pass that string
    // on unchanged.
    EXPECT_EQ(mCache.Find(ComputeShaderSignatureHash(CountingSignature{
                  "cache_test_vertex.glsl", "cache_test_fragment.glsl", nullptr, false})),
              first);
}

TEST_F(ShaderCacheTest, FailuresAreReportedAndRetriedNeverCached) {
    struct Case {
        const char* fragment;
        bool throws;
    };
    // An unknown source name, a program that fails to build (kInvalidGLName), a throw.
    for (const Case c :
         {Case{"no_such_fragment.glsl", false}, Case{"cache_test_broken_fragment.glsl", false},
          Case{"cache_test_fragment.glsl", true}}) {
        SCOPED_TRACE(c.fragment);
        mGenerated = 0;
        EXPECT_FALSE(mCache.GetShader(Signature(c.fragment, c.throws)));
        // The second request tells a retry from a remembered failure: the count reaches 2 only if
        // the generator ran again. In the throwing case the exception must also stay inside
        // GetShader.
        EXPECT_FALSE(mCache.GetShader(Signature(c.fragment, c.throws)));
        EXPECT_EQ(mGenerated, 2);
        EXPECT_EQ(mCache.Size(), 0u);
    }
}

TEST_F(ShaderCacheTest, ClearingInvalidatesSharedShadersAndRebuildsOnRequest) {
    const auto shader = mCache.GetShader(Signature("cache_test_fragment.glsl"));
    ASSERT_TRUE(shader);
    // Read before the clear, because the shader gives up its program there.
    const unsigned program = static_cast<const TulIGLSLShader&>(*shader).Program();
    mCache.ClearCache();
    // The test's pointer keeps the object alive, but clearing the cache takes the program away
    // from every holder.
    EXPECT_FALSE(shader->IsValid());
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    const auto rebuilt = mCache.GetShader(Signature("cache_test_fragment.glsl"));
    ASSERT_TRUE(rebuilt);
    // The old shader is still held here, so the new one cannot reuse its address and the
    // comparison is meaningful.
    EXPECT_NE(rebuilt.get(), shader.get());
    EXPECT_EQ(mGenerated, 2);
}

TEST(ShaderSignatureTest, WrapperCopiesDeeplyAndComparesByHash) {
    int generated = 0;
    CountingSignature original{"a.glsl", "b.glsl", &generated, false};
    const TulAbstractShaderSignature wrapped(original);
    // Changed after wrapping: the wrapper must go on hashing to a.glsl|b.glsl, while a new wrapper
    // of the original hashes to a.glsl|changed.glsl and compares unequal.
    original.fragmentFile = "changed.glsl";
    const TulAbstractShaderSignature copy = wrapped;
    EXPECT_EQ(copy.ComputeHash(), "a.glsl|b.glsl");
    EXPECT_TRUE(copy.IsEqual(wrapped));
    EXPECT_FALSE(copy.IsEqual(TulAbstractShaderSignature(original)));

    // A wrapper without a signature can still be copied and compared, and generating from it
    // yields an empty pointer instead of failing.
    const TulAbstractShaderSignature empty;
    const TulAbstractShaderSignature emptyCopy = empty;
    EXPECT_TRUE(emptyCopy.IsEmpty());
    EXPECT_TRUE(emptyCopy.IsEqual(empty));
    EXPECT_FALSE(emptyCopy.GenerateShader());
}

TEST(ExampleShaderSignatureTest, HashCoversEveryFieldAndPrefixHasFiveDecimals) {
    TulExampleShaderSignature a{"v.glsl", "f.glsl", {1.0f, 0.5f, 0.25f}, false};
    TulExampleShaderSignature b = a;
    EXPECT_EQ(ComputeShaderSignatureHash(a), ComputeShaderSignatureHash(b));
    EXPECT_EQ(ComputeShaderSignatureHash(a).size(), 32u);
    b.textured = true;
    EXPECT_NE(ComputeShaderSignatureHash(a), ComputeShaderSignatureHash(b));
    // Starts again from a, so the next inequality is due to the colour alone.
    b = a;
    b.fixedColor[2] = 0.26f;
    EXPECT_NE(ComputeShaderSignatureHash(a), ComputeShaderSignatureHash(b));
    // Fixed five decimals write 0.5 as 0.50000 and keep a decimal point in 1.00000, so the text is
    // a float literal in GLSL.
    EXPECT_EQ(TulExampleShaderDefinePrefix(a),
              "#define FIXED_COLOR vec3(1.00000, 0.50000, 0.25000)\n");
}

}  // namespace
