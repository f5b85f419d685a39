// Example signatures generate their shader once through the shader cache (textured ones
// the textured shader), a signature whose source cannot be found generates nothing and
// is not kept, and clearing the cache leaves handed-out shaders invalid.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "engine/rendercore/example/shaders/TulExampleShader.h"
#include "engine/rendercore/example/shaders/TulExampleShaderSources.h"
#include "engine/rendercore/example/shaders/TulExampleTexturedShader.h"
#include "engine/rendercore/source/shaders/TulExampleShaderSignature.h"
#include "engine/rendercore/source/shaders/TulShaderCache.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

// Gives each test a GL context, a shader cache of its own and the sample sources as provider, and
// puts the previous provider back afterwards.
class ExampleShaders : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        // The old provider has to be read before the next line replaces it, or the tear-down would
        // restore the sample provider.
        mPreviousProvider = gShaderProviderCallbackPtr;
        KivSetShaderSourceProvider(ShaderProviderFunction);
    }
    void TearDown() override {
        mCache.ClearCache();
        // GL keeps a deleted program alive while it is current, so unbinding lets go of one that
        // was still in use when the cache was cleared.
        glUseProgram(0);
        KivSetShaderSourceProvider(mPreviousProvider);
    }

    // The three numbers are the same for all callers, so two signatures made here differ just by
    // the names and the textured flag.
    static TulAbstractShaderSignature Signature(const char* vertex, const char* fragment,
                                                bool textured) {
        return TulAbstractShaderSignature(
            TulExampleShaderSignature{vertex, fragment, {0.0f, 0.0f, 1.0f}, textured});
    }

    TulShaderCache mCache;
    KivResourceProviderCallback mPreviousProvider = nullptr;
};

TEST_F(ExampleShaders, EqualSignaturesLoadOnceAndTexturedOnesGiveTheTexturedShader) {
    const auto plain =
        mCache.GetShader(Signature("sample_vertex.glsl", "sample_fragment_2.glsl", false));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->IsValid());
    EXPECT_NE(boost::dynamic_pointer_cast<TulExampleShader>(plain), nullptr);
    // This signature is built anew from equal values, so getting the same shader back shows that
    // the cache compares contents and not the identity of the signature object.
    const auto again =
        mCache.GetShader(Signature("sample_vertex.glsl", "sample_fragment_2.glsl", false));
    EXPECT_EQ(again, plain);
    EXPECT_EQ(mCache.Size(), 1u);

    const auto textured = mCache.GetShader(
        Signature("sample_vertex_textured.glsl", "sample_fragment_textured.glsl", true));
    ASSERT_NE(textured, nullptr);
    const auto texturedShader = boost::dynamic_pointer_cast<TulExampleTexturedShader>(textured);
    ASSERT_NE(texturedShader, nullptr);
    // Zero stands for a parameter that is not there; the same value comes back below once the
    // program is gone.
    EXPECT_NE(texturedShader->GetParameter("iDiffuseTexture"), 0);
    EXPECT_EQ(mCache.Size(), 2u);

    // The uniforms the switchers feed exist in the linked program ("modelViewIT" feeds a
    // normal this fragment stage does not read, so the linker may drop it).
    const auto example = boost::dynamic_pointer_cast<TulExampleShader>(plain);
    for (const char* uniform : {"iColorIntensity", "modelViewProj"})
        EXPECT_NE(example->GetParameter(uniform), 0) << uniform;

    // plain and example still own the shader, so the object outlives the clearing, but it is no
    // longer valid and its parameters are gone. Holders must therefore check IsValid or ask the
    // cache again.
    mCache.ClearCache();
    EXPECT_FALSE(plain->IsValid());
    EXPECT_EQ(example->GetParameter("iColorIntensity"), 0);
    const auto rebuilt =
        mCache.GetShader(Signature("sample_vertex.glsl", "sample_fragment_2.glsl", false));
    ASSERT_NE(rebuilt, nullptr);
    // plain is still held, so the new shader cannot have been given the old one's address and the
    // comparison is reliable.
    EXPECT_NE(rebuilt, plain);
    ExpectNoGLError();
}

TEST_F(ExampleShaders, MissingSourceGeneratesNothingAndIsNotKept) {
    // Asking twice shows that a failure stays a failure: the second request must not find a
    // half-built entry left by the first.
    for (int request = 0; request < 2; ++request) {
        // One request lacks the fragment source and the other the vertex source, so either stage
        // missing alone is enough to give null.
        EXPECT_EQ(mCache.GetShader(Signature("sample_vertex.glsl", "default_fragment.glsl", false)),
                  nullptr);
        EXPECT_EQ(mCache.GetShader(Signature("no_such_vertex.glsl", "sample_fragment.glsl", false)),
                  nullptr);
    }
    EXPECT_EQ(mCache.Size(), 0u);
}

TEST_F(ExampleShaders, ResetInputDropsTheDrawInputs) {
    auto shader = boost::dynamic_pointer_cast<TulExampleShader>(
        mCache.GetShader(Signature("sample_vertex.glsl", "sample_fragment_2.glsl", false)));
    ASSERT_NE(shader, nullptr);
    const auto matrix = boost::make_shared<const gml::Matrix4f>(gml::Matrix4f::Identity());
    // A value other than zero is set first, so that the zero read after ResetInput proves a
    // change.
    shader->SetColorIntensity(0.5f);
    shader->SetModelViewProjectionMatrix(matrix);
    shader->ResetInput();
    EXPECT_EQ(shader->ColorIntensity(), 0.0f);

    auto textured = boost::dynamic_pointer_cast<TulExampleTexturedShader>(mCache.GetShader(
        Signature("sample_vertex_textured.glsl", "sample_fragment_textured.glsl", true)));
    ASSERT_NE(textured, nullptr);
    // The number need not name a real texture, since the reset replaces it with kInvalidGLName
    // before Activate runs.
    textured->SetTexture(7);
    textured->ResetInput();
    EXPECT_EQ(textured->Texture(), kInvalidGLName);
    // Activation without inputs binds no texture and passes no matrix, and raises no error.
    textured->Activate();
    shader->Activate();
    ExpectNoGLError();
}

}  // namespace
