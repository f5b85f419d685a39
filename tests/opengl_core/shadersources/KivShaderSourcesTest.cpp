// The shader source cache, include expansion and the loaders, against a provider whose
// texts and call counts the tests control. The cache is process-wide and never forgets,
// so every test uses names of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "opengl_core/shadersources/KivShaderCodeCache.h"
#include "opengl_core/shadersources/KivShaderIncludes.h"
#include "opengl_core/shadersources/KivShaderLoading.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"

namespace {

constexpr int16_t kUnknownResource = -43;

// The texts a test offers, and how often each name was asked for.
std::map<std::string, std::string> gOffered;
std::map<std::string, int> gAsked;

int16_t TableProvider(const char* name, char* buffer, int32_t size) {
    ++gAsked[name];
    const auto found = gOffered.find(name);
    if (found == gOffered.end()) return kUnknownResource;
    std::memcpy(buffer, found->second.data(), std::min<std::size_t>(found->second.size(), size));
    return 0;
}

class ShaderSources : public ::testing::Test {
  protected:
    void SetUp() override {
        gOffered.clear();
        gAsked.clear();
        KivSetShaderSourceProvider(TableProvider);
    }
    void TearDown() override { KivSetShaderSourceProvider(nullptr); }
};

TEST_F(ShaderSources, LoadedFileIsFramedByNewlinesBehindThePrefix) {
    gOffered["frame_a.glsl"] = "void main() {}";
    std::string out = "kept";
    EXPECT_EQ(KivLoadShader(out, "frame_a.glsl"), 0);
    EXPECT_EQ(out, "kept\n\nvoid main() {}\n");

    std::string prefixed;
    EXPECT_EQ(KivLoadShaderWithDefinePrefix(prefixed, "#define A 1", "frame_a.glsl"), 0);
    EXPECT_EQ(prefixed, "#define A 1\n\nvoid main() {}\n");
}

TEST_F(ShaderSources, IncludedTextStandsBeforeTheFileNamingIt) {
    gOffered["inc_g.glsl"] = "float g;";
    gOffered["inc_f.glsl"] = "//kiv_include \"inc_g.glsl\"\nvoid main() {}";
    std::string out;
    EXPECT_EQ(KivLoadShaderWithDefinePrefix(out, "P", "inc_f.glsl"), 0);
    EXPECT_EQ(out, "P\n\n\nfloat g;\n//kiv_include \"inc_g.glsl\"\nvoid main() {}\n");
}

TEST_F(ShaderSources, CachedNameIsNotAskedAgainWhateverTheProvider) {
    gOffered["cache_once.glsl"] = "x";
    std::string text;
    ASSERT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "cache_once.glsl"), 0);
    ASSERT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "cache_once.glsl"), 0);
    EXPECT_EQ(gAsked["cache_once.glsl"], 1);
    KivSetShaderSourceProvider(nullptr);
    EXPECT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "cache_once.glsl"), 0);
    EXPECT_EQ(text, "x");
}

TEST_F(ShaderSources, FailedFetchIsRetriedAndLoadsOnceOffered) {
    std::string text = "stale";
    KivSetShaderSourceProvider(nullptr);
    EXPECT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "late.glsl"), -1);
    EXPECT_TRUE(text.empty());
    KivSetShaderSourceProvider(TableProvider);
    EXPECT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "late.glsl"), kUnknownResource);
    gOffered["late.glsl"] = "now";
    EXPECT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "late.glsl"), 0);
    EXPECT_EQ(text, "now");
    EXPECT_EQ(gAsked["late.glsl"], 2);
}

// A success that delivers no bytes is an empty text: kept, served from memory afterwards
// and no failed read, even when the host would give another text later.
TEST_F(ShaderSources, TextEndsAtFirstNulAndAnEmptyDeliveryIsCachedAsEmptyText) {
    gOffered["nul.glsl"] = std::string("ab\0cd", 5);
    gOffered["empty.glsl"] = "";
    std::string text = "stale";
    EXPECT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "nul.glsl"), 0);
    EXPECT_EQ(text, "ab");
    const uint64_t failed = ShaderCodeCacheSingleton()->FailedReads();
    EXPECT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "empty.glsl"), 0);
    EXPECT_EQ(text, "");
    gOffered["empty.glsl"] = "later";
    text = "stale";
    EXPECT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "empty.glsl"), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(gAsked["empty.glsl"], 1);
    EXPECT_EQ(ShaderCodeCacheSingleton()->FailedReads(), failed);

    std::string loaded = "kept";
    EXPECT_EQ(KivLoadShader(loaded, "empty.glsl"), 0);
    EXPECT_EQ(loaded, "kept\n\n\n");
}

TEST_F(ShaderSources, ProviderMayFillNoMoreThanTheCapacity) {
    gOffered["huge.glsl"] = std::string(200000, 'x');
    std::string text;
    EXPECT_EQ(ShaderCodeCacheSingleton()->GetShaderCodeString(text, "huge.glsl"), 0);
    EXPECT_EQ(text.size(), static_cast<std::size_t>(kKivShaderReadCapacity));
}

TEST_F(ShaderSources, MissingSecondNameLeavesOutUntouched) {
    gOffered["chain_1.glsl"] = "one";
    std::string out = "before";
    EXPECT_EQ(
        KivLoadShaderChainWithDefinePrefix(out, "P", "chain_1.glsl", "chain_missing.glsl", nullptr),
        kUnknownResource);
    EXPECT_EQ(out, "before");
    EXPECT_EQ(
        KivLoadShaderChainWithDefinePrefix(out, nullptr, std::vector<std::string>{"chain_1.glsl"}),
        0);
    EXPECT_EQ(out, "before\n\none\n");
}

TEST_F(ShaderSources, ListFormStopsAtNullAndReadsAtMost32Names) {
    gOffered["n.glsl"] = "n";
    std::string out;
    EXPECT_EQ(KivLoadShaderChainWithDefinePrefix(out, "", "n.glsl", nullptr, "absent.glsl"), 0);
    EXPECT_EQ(out, "\n\nn\n");
    EXPECT_EQ(gAsked.count("absent.glsl"), 0u);

    std::vector<const char*> names(32, "n.glsl");
    names.push_back("absent.glsl");  // the 33rd, with no null behind it
    out.clear();
    EXPECT_EQ(KivLoadShaderChainFromNameList(out, "", names.data(), names.size()), 0);
    std::string expected = "\n";
    for (int i = 0; i < 32; ++i)
        expected += "\nn\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(gAsked.count("absent.glsl"), 0u);
}

struct IncludeCase {
    const char* label;
    std::string source;
    std::string expected;
};

TEST_F(ShaderSources, IncludeLinesExpandOrStayAsTheyStand) {
    gOffered["twice.glsl"] = "T";
    gOffered[std::string(254, 'a')] = "long";
    const std::string longest = "//kiv_include \"" + std::string(254, 'a') + "\"";
    const std::string tooLong = "//kiv_include \"" + std::string(255, 'a') + "\"";
    const IncludeCase cases[] = {
        {"no include", "body", "\nbody"},
        {"no quote on the line", "//kiv_include twice.glsl\n\"x\"",
         "//kiv_include twice.glsl\n\"x\""},
        {"unclosed quote", "//kiv_include \"twice.glsl\nx\"", "//kiv_include \"twice.glsl\nx\""},
        {"missing file", "//kiv_include \"nowhere.glsl\"", "//kiv_include \"nowhere.glsl\""},
        {"named twice", "a //kiv_include \"twice.glsl\"\n//kiv_include \"twice.glsl\"",
         "\n\nT\n\nT\na //kiv_include \"twice.glsl\"\n//kiv_include \"twice.glsl\""},
        {"254 characters", longest, "\n\nlong\n" + longest},
        {"255 characters", tooLong, tooLong},
    };
    // An included text is itself expanded, so one without includes brings its own "\n".
    for (const IncludeCase& c : cases)
        EXPECT_EQ(ResolveIncludes(c.source, 0), c.expected) << c.label;
}

TEST_F(ShaderSources, SelfInclusionStopsAtDepthEight) {
    const std::string self = "//kiv_include \"self.glsl\"";
    gOffered["self.glsl"] = self;
    // Depths 0 to 7 each put one expansion in front of the text; depth 8 stays as it is.
    std::string expected = self;
    for (int depth = 7; depth >= 0; --depth)
        expected = "\n" + expected + "\n" + self;
    EXPECT_EQ(ResolveIncludes(self, 0), expected);
    EXPECT_EQ(gAsked["self.glsl"], 1);
}

}  // namespace
