// Graph documents through a provider of our own: what a good document builds, and for a
// bad one the code, element, line and values that the reader reports, with nothing thrown.
#include "engine/multipassgraph/KivMultiPassGraph.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

#include "base/source/KivLog.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivRenderStyle.h"

namespace {

// Keyed by the name the reader asks for. Held at namespace scope because ServeDocument is handed
// over as a plain function and has no fixture to reach; SetUp empties it, so no document leaks
// from one test into the next.
std::map<std::string, std::string> gDocuments;
// Grows with each captured row and is not emptied by Read, so a test that searches it after a
// second read has to clear it first.
std::string gXMLLog;

// Answers 0 for a known name and -43 for an unknown one; the absent.xml test looks for that same
// number in the log. The copy is always terminated, but a document longer than the buffer would
// arrive cut with a 0 result, so keep the test documents short.
int16_t ServeDocument(const char* name, char* buffer, int32_t size) {
    const auto found = gDocuments.find(name);
    if (found == gDocuments.end()) return -43;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", found->second.c_str());
    return 0;
}

// Formats like printf and appends the row without adding a separator, so line breaks in gXMLLog
// are those of the logged formats. A single row is cut at 4095 characters.
void CaptureXMLLog(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gXMLLog += text;
}

class MultiPassGraphTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gDocuments.clear();
        gXMLLog.clear();
        // The log hook is a global that outlives the test, so its old value is kept here and put
        // back in TearDown.
        fSavedLog = writeXMLlog;
        writeXMLlog = CaptureXMLLog;
        KivSetShaderSourceProvider(ServeDocument);
    }
    void TearDown() override {
        // Unhooks the provider so that later tests in the same program do not get documents from
        // this map.
        KivSetShaderSourceProvider(nullptr);
        writeXMLlog = fSavedLog;
    }
    // Reads the document through a fresh graph bound to fMaster.
    KivMultiPassGraph& Read(const std::string& text, bool expected) {
        // Each document replaces the last one under the same name, which is why log rows name
        // g.xml whatever the test.
        gDocuments["g.xml"] = text;
        // Replacing fGraph destroys the graph of the previous call, so a reference returned by an
        // earlier Read must not be used after this. fMaster, in contrast, stays the same object
        // for all reads of one test.
        fGraph = std::make_unique<KivMultiPassGraph>(&fMaster);
        // The captured log is printed when the result is not the expected one, which shows the
        // reader's own reason for it.
        EXPECT_EQ(fGraph->InitializeFromXMLfile("g.xml"), expected) << gXMLLog;
        return *fGraph;
    }

    // Declared before fGraph so that it is destroyed after it: the graph is built with a pointer
    // to this object.
    KivMasterRenderer fMaster;
    std::unique_ptr<KivMultiPassGraph> fGraph;
    KivLogFunction fSavedLog = nullptr;
};

// A kernel, a node on it and the output node fed by it, around the given extra elements.
std::string Wrap(const std::string& kernels, const std::string& nodes,
                 const std::string& connects) {
    return "<graph>\n" + kernels + nodes + connects + "</graph>\n";
}
const std::string kSceneKernel = "<kernel name=\"scene\"><shader type=\"standard\"/></kernel>\n";
const std::string kSceneNodes =
    "<node name=\"a\" kernel=\"scene\"/>\n<node name=\"marvanePixels\"/>\n";
const std::string kToPixels =
    "<connect fromNode=\"a\" toNode=\"marvanePixels\" fromOutput=\"result\" toInput=\"in\"/>\n";

// One document that must fail, with the exception fields it must fail with. An absent or overlong
// attribute leaves extra empty; a rejected value is normally repeated there.
struct BadDocument {
    const char* what;
    std::string text;
    int32_t code;
    // The tag of the element at fault, such as "connect", and not the name attribute of a graph
    // node.
    const char* node;
    int32_t line;
    // The attribute or child element concerned. The shader that names one program twice is the odd
    // one, as its fault lies in several attributes together: it reports ShaderNames.
    const char* item;
    const char* extra;
};

TEST_F(MultiPassGraphTest, BadDocumentsReportCodeElementAndLine) {
    // One character more than fits; AttributeOf255CharactersFitsAnd256DoNot covers the limit from
    // both sides.
    const std::string longName(256, 'n');
    const BadDocument cases[] = {
        {"no graph", "<other/>", kKivMPChildMissing, "", 0, "graph", ""},
        {"kernel without name",
         Wrap("<kernel><shader type=\"standard\"/></kernel>\n", kSceneNodes, ""),
         kKivMPAttributeMissing, "kernel", 2, "name", ""},
        {"kernel without shader", Wrap("<kernel name=\"k\">\n</kernel>\n", "", ""),
         kKivMPChildMissing, "kernel", 2, "shader", ""},
        {"shader without type", Wrap("<kernel name=\"k\">\n<shader/></kernel>\n", "", ""),
         kKivMPAttributeMissing, "shader", 3, "type", ""},
        {"unknown kind", Wrap("<kernel name=\"k\"><shader type=\"wobble\"/></kernel>\n", "", ""),
         kKivMPValueRejected, "shader", 2, "type", "wobble"},
        {"custom shader naming one program twice",
         Wrap("<kernel name=\"k\"><shader type=\"custom\" vertexFileName=\"a.glsl\" "
              "fragmentFileName=\"A.GLSL\" api=\"glsl\"/></kernel>\n",
              "", ""),
         kKivMPValueRejected, "shader", 2, "ShaderNames", "AreTheSame"},
        {"unknown api",
         Wrap("<kernel name=\"k\"><shader type=\"custom\" vertexFileName=\"v\" "
              "fragmentFileName=\"f\" "
              "api=\"hlsl\"/></kernel>\n",
              "", ""),
         kKivMPValueRejected, "shader", 2, "api", "hlsl"},
        {"negative slot",
         Wrap("<kernel name=\"k\"><shader type=\"image\"/>\n<image_input name=\"i\" "
              "sampler2Dbind=\"s\" "
              "sampler2Dslot=\"-1\"/></kernel>\n",
              "", ""),
         kKivMPValueRejected, "image_input", 3, "sampler2Dslot", "-1"},
        {"huge slot",
         Wrap("<kernel name=\"k\"><shader type=\"image\"/>\n<image_input name=\"i\" "
              "sampler2Dbind=\"s\" "
              "sampler2Dslot=\"4294967297\"/></kernel>\n",
              "", ""),
         kKivMPValueRejected, "image_input", 3, "sampler2Dslot", "4294967297"},
        {"unknown precision",
         Wrap("<kernel name=\"k\"><shader type=\"image\"/><image_input name=\"i\" "
              "sampler2Dbind=\"s\" "
              "precision=\"HALF\"/></kernel>\n",
              "", ""),
         kKivMPValueRejected, "image_input", 2, "precision", "HALF"},
        {"input name of 256 characters",
         Wrap("<kernel name=\"k\"><shader type=\"image\"/><image_input name=\"" + longName +
                  "\" sampler2Dbind=\"s\"/></kernel>\n",
              "", ""),
         kKivMPValueTooLong, "image_input", 2, "name", ""},
        {"work node without kernel", Wrap(kSceneKernel, "<node name=\"b\"/>\n", ""),
         kKivMPAttributeMissing, "node", 3, "kernel", ""},
        {"node on an unknown kernel",
         Wrap(kSceneKernel, "<node name=\"b\" kernel=\"nope\"/>\n", ""), kKivMPValueRejected,
         "node", 3, "kernel", "nope"},
        {"parameter of unknown type",
         Wrap(kSceneKernel,
              "<node name=\"b\" kernel=\"scene\"><evaluateParameters>\n<parameter key=\"x\" "
              "type=\"bool\" "
              "value=\"1\"/></evaluateParameters></node>\n",
              ""),
         kKivMPValueRejected, "parameter", 4, "type", "bool"},
        {"parameter without value",
         Wrap(kSceneKernel,
              "<node name=\"b\" kernel=\"scene\"><evaluateParameters><parameter key=\"x\" "
              "type=\"int\"/></evaluateParameters></node>\n",
              ""),
         kKivMPAttributeMissing, "parameter", 3, "value", ""},
        {"render settings without faces",
         Wrap(kSceneKernel,
              "<node name=\"b\" kernel=\"scene\"><evaluateParameters><parameter key=\"s\" "
              "type=\"render_settings\"/></evaluateParameters></node>\n",
              ""),
         kKivMPChildMissing, "parameter", 3, "faces", ""},
        {"unknown face style",
         Wrap(kSceneKernel,
              "<node name=\"b\" kernel=\"scene\"><evaluateParameters><parameter key=\"s\" "
              "type=\"render_settings\"><faces>\n<face_style>k3DStyleWobbly</face_style></faces>"
              "</parameter></evaluateParameters></node>\n",
              ""),
         kKivMPValueRejected, "face_style", 4, "face_style", "k3DStyleWobbly"},
        {"connection from an unknown node",
         Wrap(kSceneKernel, kSceneNodes,
              "<connect fromNode=\"z\" toNode=\"a\" fromOutput=\"result\" toInput=\"in\"/>\n"),
         kKivMPValueRejected, "connect", 5, "fromNode", "z"},
        {"connection without toInput",
         Wrap(kSceneKernel, kSceneNodes,
              "<connect fromNode=\"a\" toNode=\"marvanePixels\" fromOutput=\"result\"/>\n"),
         kKivMPAttributeMissing, "connect", 5, "toInput", ""},
        {"node feeding itself",
         Wrap(kSceneKernel, kSceneNodes,
              "<connect fromNode=\"a\" toNode=\"A\" fromOutput=\"result\" toInput=\"in\"/>\n"),
         kKivMPValueRejected, "connect", 5, "toNode", "A"},
        {"cycle of three",
         Wrap(kSceneKernel,
              "<node name=\"a\" kernel=\"scene\"/><node name=\"b\" kernel=\"scene\"/>\n"
              "<node name=\"c\" kernel=\"scene\"/><node name=\"marvanePixels\"/>\n",
              "<connect fromNode=\"a\" toNode=\"b\" fromOutput=\"result\" toInput=\"in\"/>\n"
              "<connect fromNode=\"b\" toNode=\"c\" fromOutput=\"result\" toInput=\"in\"/>\n" +
                  kToPixels +
                  "<connect fromNode=\"c\" toNode=\"a\" fromOutput=\"result\" toInput=\"in\"/>\n"),
         kKivMPValueRejected, "connect", 8, "toNode", "a"},
        {"output node with a kernel",
         Wrap(kSceneKernel, "<node name=\"marvanePixels\" kernel=\"scene\"/>\n", ""),
         kKivMPChildMissing, "graph", 1, "marvanePixels", "root Element Missing"},
    };
    for (const BadDocument& bad : cases) {
        // Names the case in a failure message; the checks below are the same lines for each
        // document.
        SCOPED_TRACE(bad.what);
        KivMultiPassGraph& graph = Read(bad.text, false);
        // A failed read must not leave an output node behind, even where the document had a good
        // one before the fault.
        EXPECT_EQ(graph.OutputNode(), nullptr);
        // Stops here if no error was kept, because the next line follows the optional.
        ASSERT_TRUE(graph.ReadError().has_value());
        // Refers into the graph held by fGraph, so it is good until the next Read, which comes
        // with the next case.
        const KivMultiPassException& e = *graph.ReadError();
        EXPECT_EQ(e.code, bad.code);
        EXPECT_STREQ(e.node, bad.node);
        EXPECT_EQ(e.line, bad.line);
        EXPECT_STREQ(e.item, bad.item);
        EXPECT_STREQ(e.extra, bad.extra);
    }
}

TEST_F(MultiPassGraphTest, ProviderAndSyntaxFailuresAreLoggedAndAnswerFalse) {
    // Built by hand, because Read would store a document under the name and the provider would
    // find it.
    KivMultiPassGraph missing(&fMaster);
    EXPECT_FALSE(missing.InitializeFromXMLfile("absent.xml"));
    // The provider's result goes into the row unchanged: -43 is what ServeDocument returns for an
    // unknown name.
    EXPECT_NE(gXMLLog.find("ERROR while reading XML file 'absent.xml', error code -43!"),
              std::string::npos);

    // Drops the row about absent.xml so that the searches below see the syntax error alone.
    gXMLLog.clear();
    Read("<graph>\n<kernel name=\"k\">\n<shader type=\"standard\">\n</graph>\n", false);
    // ReadError is for faults in a well-formed document. Text that does not parse shows in the
    // false result and the log, not here.
    EXPECT_FALSE(fGraph->ReadError().has_value());
    // The parser's own row, not one more.
    EXPECT_NE(gXMLLog.find("XML Syntax Error in g.xml:"), std::string::npos) << gXMLLog;
    EXPECT_NE(gXMLLog.find("at line 4\n"), std::string::npos) << gXMLLog;
}

TEST_F(MultiPassGraphTest, RejectedValueIsLoggedWithElementAndLine) {
    Read(Wrap(kSceneKernel, "<node name=\"b\" kernel=\"nope\"/>\n", ""), false);
    // One search for the whole text, so the order of its parts, the tabs and the line breaks are
    // checked along with the words.
    EXPECT_NE(
        gXMLLog.find(
            "ERROR!!!!:      Attribute 'kernel' in node 'node' (line 3) must not have a value "
            "of 'nope'!\n\tNode Name: node\n\tNode line in XML file: 3\n\tAttribute name: "
            "kernel\n\tBad Value nope\n"),
        std::string::npos)
        << gXMLLog;
}

TEST_F(MultiPassGraphTest, GoodDocumentWiresNodesKernelsAndTargets) {
    // Names are repeated on purpose: two kernels "scene", two nodes "a" and two output nodes, to
    // pin down which one is taken. Attribute values vary in case and must still match. The tag
    // "Kernel" must not match: its shader type "wobble" would fail the read if that element were
    // looked at.
    const std::string text =
        "<graph>\n"
        "<kernel name=\"scene\"><shader type=\"Default\"/></kernel>\n"
        "<kernel name=\"ink\"><shader type=\"CUSTOM\" vertexFileName=\"ink.glsl\" "
        "fragmentFileName=\"ink.glsl\" "
        "fragmentShaderName=\"shade\"/>\n"
        "  <parameter key=\"ignored\"/>\n"
        "  <image_input name=\"colour\" sampler2Dbind=\"rt\" sampler2Dslot=\"3\" "
        "precision=\"float16\"/>\n"
        "  <image_input name=\"depth\" sampler2Dbind=\"RT\" sampler2Dslot=\"1\" "
        "precision=\"FLOAT32\"/>\n"
        "</kernel>\n"
        "<kernel name=\"scene\"><shader type=\"depth\"/></kernel>\n"
        "<Kernel name=\"ignored\"><shader type=\"wobble\"/></Kernel>\n"
        "<node name=\"a\" kernel=\"SCENE\"><evaluateParameters>\n"
        "  <parameter key=\"width\" type=\"int\" value=\"12px\"/>\n"
        "  <parameter key=\"gain\" type=\"Float\" value=\"2.5e1\"/>\n"
        "  <parameter key=\"number\" value=\"42\"/>\n"
        "  <parameter key=\"look\" type=\"render_settings\"><faces><render_faces>yes</render_faces>"
        "<render_shadows>0</render_shadows><face_style>k3DStyleDepthNoColor</face_style></faces></"
        "parameter>\n"
        "</evaluateParameters></node>\n"
        "<node name=\"a\" kernel=\"scene\"/>\n"
        "<node name=\"lines\" kernel=\"ink\"/>\n"
        "<node name=\"marvanePixels\"/>\n"
        "<node name=\"marvanePixels\"/>\n"
        "<connect fromNode=\"a\" toNode=\"lines\" fromOutput=\"result\" toInput=\"colour\"/>\n"
        "<connect fromNode=\"a\" toNode=\"lines\" fromOutput=\"result\" toInput=\"DEPTH\"/>\n"
        "<connect fromNode=\"lines\" toNode=\"marvanePixels\" fromOutput=\"result\" "
        "toInput=\"in\"/>\n"
        "</graph>\n";
    KivMultiPassGraph& graph = Read(text, true);
    // Both kernels named "scene" are kept beside "ink", while the capitalised Kernel element adds
    // nothing.
    ASSERT_EQ(graph.Kernels().size(), 3u);
    const KivKernel& ink = graph.Kernels()[1];
    EXPECT_EQ(ink.kind, kKivKernelCustom);
    // The document names no vertex entry point, so it becomes "main". With "shade" for the
    // fragment stage the two programs differ, and the same file may serve for both.
    EXPECT_STREQ(ink.vertexShaderName, "main");
    EXPECT_STREQ(ink.fragmentShaderName, "shade");
    EXPECT_EQ(ink.api, kKivShadingGLSL);  // none given
    EXPECT_EQ(ink.master, &fMaster);
    ASSERT_EQ(ink.imageInputs.size(), 2u);
    EXPECT_EQ(ink.imageInputs[0].precision, kKivMPFloat16);

    // In document order: the two nodes "a" at 0 and 1, "lines" at 2, the output nodes at 3 and 4.
    // The indexes below rely on this.
    ASSERT_EQ(graph.WorkNodes().size(), 5u);
    std::vector<KivWorkNode>& nodes = graph.WorkNodes();
    // The node asks for "SCENE", which matches kernels 0 and 2; the pointer must be to 0.
    EXPECT_EQ(nodes[0].kernel, &graph.Kernels()[0]) << "the first kernel of a name wins";
    EXPECT_EQ(graph.OutputNode(), &nodes[3]) << "the first output node";
    EXPECT_NE(
        gXMLLog.find("More than one root node found in a graph, will use the first one (named "
                     "'marvanePixels')"),
        std::string::npos);
    // Connections bind the last node of a name.
    ASSERT_EQ(nodes[2].inputs.size(), 2u);
    // The second "a", at index 1. Node 0 therefore ends up with no outputs, and node 1 with both
    // connections to "lines".
    EXPECT_EQ(nodes[2].inputs[0]->fromNode, &nodes[1]);
    EXPECT_TRUE(nodes[0].outputs.empty());
    EXPECT_EQ(nodes[1].outputs.size(), 2u);
    // ... the second output node among them, so the first, which is the output, gets none.
    EXPECT_TRUE(graph.OutputNode()->inputs.empty());
    ASSERT_EQ(nodes[4].inputs.size(), 1u);
    EXPECT_EQ(nodes[4].inputs[0]->fromNode, &nodes[2]);

    // These belong to the first "a"; the second one has no evaluateParameters of its own.
    const std::vector<KivActualParameter>& p = nodes[0].parameters;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].type, kKivMPInt);
    // "12px" is read as far as it is a number and the rest is dropped, without an error.
    EXPECT_EQ(p[0].value.i, 12);
    EXPECT_EQ(p[1].type, kKivMPFloat);
    EXPECT_FLOAT_EQ(p[1].value.f, 25.0f);
    // A parameter without a type is text, even when it looks like a number, so 42 stays the string
    // "42".
    EXPECT_EQ(p[2].type, kKivMPString);
    EXPECT_STREQ(p[2].value.s, "42");
    // Must hold before going on, because the settings pointer is followed next.
    ASSERT_EQ(p[3].type, kKivMPRenderSettings);
    const KivRenderSettings& look = *p[3].value.settings;
    EXPECT_EQ(look.facesOn, 1) << "yes leaves the default";
    // An explicit 0 does switch off, in contrast to the unreadable "yes" above.
    EXPECT_EQ(look.shadowsOn, 0);
    EXPECT_EQ(look.faceStyle, KivFaceStyle::DepthNoColor);

    // One target for both inputs, four slots, the first registration's precision.
    ASSERT_EQ(fMaster.RenderTargets().size(), 1u);
    // The inputs bind "rt" and "RT", which are the same target because case is ignored.
    const KivGLRenderTarget& target = fMaster.RenderTargets()[0];
    EXPECT_STREQ(target.name, "rt");
    // The inputs ask for slots 3 and 1. Slots count from zero, so the highest one needs 3 + 1 = 4.
    EXPECT_EQ(target.slots, 4);
    // The later FLOAT32 registration does not change the float16 set by the first.
    EXPECT_EQ(target.precision, kKivMPFloat16);
    // The document gives no size, so this is what a newly registered target starts with.
    EXPECT_EQ(target.width, 512);
    EXPECT_EQ(target.height, 512);
    // Reading a document just records the target; no texture has been made for it yet.
    EXPECT_EQ(target.colorTexture, kKivMPNoGLName);
}

TEST_F(MultiPassGraphTest, AttributeOf255CharactersFitsAnd256DoNot) {
    // With the closing zero, 255 characters take 256 bytes and 256 take 257.
    for (const int length : {255, 256}) {
        const std::string name(static_cast<size_t>(length), 'q');
        // There are no connections in this document, so the read at 255 also shows that an output
        // node without inputs is accepted.
        KivMultiPassGraph& graph = Read(
            Wrap(kSceneKernel,
                 "<node name=\"" + name + "\" kernel=\"scene\"/><node name=\"marvanePixels\"/>",
                 ""),
            length == 255);
        if (length == 255) {
            // The whole name is compared, so a silent cut by one character would show.
            EXPECT_EQ(std::string(graph.WorkNodes()[0].name), name);
        } else {
            EXPECT_EQ(graph.ReadError()->code, kKivMPValueTooLong);
        }
    }
}

TEST_F(MultiPassGraphTest, SwitchTextsAndFaceStyles) {
    TiXmlDocument document;
    document.Parse("<s><a>0</a><b>yes</b><c>10</c><d>false</d><e>TRUE</e><f></f></s>");
    const TiXmlElement* s = document.FirstChildElement("s");
    // Where both columns agree the text decides: "0" and "false" switch off, "10" switches on.
    // Where they differ the text is not understood, is empty or is absent, and the default comes
    // through. "TRUE" is one of these.
    const struct {
        const char* tag;
        uint8_t withDefaultOn;
        uint8_t withDefaultOff;
    } switches[] = {{"a", 0, 0}, {"b", 1, 0}, {"c", 1, 1},     {"d", 0, 0},
                    {"e", 1, 0}, {"f", 1, 0}, {"absent", 1, 0}};
    for (const auto& sw : switches) {
        // For "absent" the lookup gives a null element, which the getter must take and answer with
        // the default.
        EXPECT_EQ(GetBooleanValueFromTextElement(s->FirstChildElement(sw.tag), 1), sw.withDefaultOn)
            << sw.tag;
        EXPECT_EQ(GetBooleanValueFromTextElement(s->FirstChildElement(sw.tag), 0),
                  sw.withDefaultOff)
            << sw.tag;
    }

    // "xx k3DStyleNormals" shows that the style name is looked for within the text and need not
    // start it. An empty text falls back to Smooth.
    const struct {
        const char* text;
        uint64_t style;
    } styles[] = {{"k3DStyleDepth", KivFaceStyle::DepthMap},
                  {"xx k3DStyleNormals", KivFaceStyle::Normals},
                  {"k3DStyleAllWhite", KivFaceStyle::AllWhite},
                  {"k3DDiffuseLightingOnly", KivFaceStyle::LightingOnly},
                  {"k3DStyleUnlitTexture", KivFaceStyle::Smooth},
                  {"", KivFaceStyle::Smooth}};
    for (const auto& style : styles) {
        TiXmlDocument d;
        d.Parse(("<parameter><faces><face_style>" + std::string(style.text) +
                 "</face_style></faces></parameter>")
                    .c_str());
        // The settings are stored by fMaster, so the pointer does not depend on the document,
        // which goes away with this turn of the loop.
        const KivRenderSettings* settings =
            fMaster.RegisterAndParseRenderSettingsThrow(d.FirstChildElement());
        EXPECT_EQ(settings->faceStyle, style.style) << style.text;
        // The unlit texture style also maps to Smooth, so this flag is what tells it from the
        // plain fallback.
        EXPECT_EQ(settings->unlitTextureVisible, std::string(style.text) == "k3DStyleUnlitTexture")
            << style.text;
    }
}

TEST_F(MultiPassGraphTest, StoredSettingsKeepTheirAddressesPastSixteen) {
    TiXmlDocument d;
    d.Parse("<parameter><faces><render_shadows>0</render_shadows></faces></parameter>");
    // The pointers are gathered first and followed after the last registration, so storage that
    // moved its elements while growing would be caught.
    std::vector<KivRenderSettings*> stored;
    for (int i = 0; i < 40; ++i)
        stored.push_back(fMaster.RegisterAndParseRenderSettingsThrow(d.FirstChildElement()));
    for (KivRenderSettings* settings : stored) {
        EXPECT_EQ(settings->shadowsOn, 0);
        // The document does not mention faces, so this 1 is a default. Together with the shadows
        // at 0 it tells a real entry from zeroed memory.
        EXPECT_EQ(settings->facesOn, 1);
    }
    // The same element is registered 40 times and gives 40 entries: equal settings are not merged.
    EXPECT_EQ(fMaster.StoredSettingsCount(), 40u);
}

TEST_F(MultiPassGraphTest, AGetterFirstEmptiesItsBuffer) {
    TiXmlDocument d;
    d.Parse("<e a=\"abcd\"/>");
    const TiXmlElement* e = d.FirstChildElement();
    // Starts with other text, so that a getter that left the buffer alone on failure would be
    // noticed.
    char buffer[5] = "xyz";
    EXPECT_EQ(GetStringFromAttribute(e, "missing", buffer, sizeof buffer), kKivMPAttributeMissing);
    EXPECT_STREQ(buffer, "");
    // "abcd" needs five bytes with its closing zero. With four the getter reports the length and
    // leaves an empty string, not a cut "abc".
    EXPECT_EQ(GetStringFromAttribute(e, "a", buffer, 4), kKivMPValueTooLong);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetStringFromAttribute(e, "a", buffer, 5), 0);
    EXPECT_STREQ(buffer, "abcd");
    // A null element has its own code, distinct from an attribute that is missing on a real
    // element.
    EXPECT_EQ(GetStringFromAttribute(nullptr, "a", buffer, 5), kKivMPNoElement);
    try {
        GetStringFromAttributeThrow(nullptr, "a", buffer, 5);
        ADD_FAILURE() << "no throw";
    } catch (const KivMultiPassException& thrown) {
        EXPECT_EQ(thrown.code, kKivMPNoElement);
        // Without an element there is no line to report, hence -1; the attribute's name is still
        // passed on in item.
        EXPECT_EQ(thrown.line, -1);
        EXPECT_STREQ(thrown.item, "a");
    }
}

}  // namespace
