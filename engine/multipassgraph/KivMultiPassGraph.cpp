/*
 * Turns an XML document into the kernels, work nodes and connections that the evaluation walks.
 * The text comes from a provider callback, is parsed by TinyXML and is then read in phases:
 * kernels, nodes, connections, links, output node. The three lists refer to one another by raw
 * pointers into vectors, so a list must be complete before addresses into it are taken. Content
 * errors are thrown from the reading methods and caught in InitializeFromXMLfile, which then
 * leaves the graph without an output node.
 */
#include "engine/multipassgraph/KivMultiPassGraph.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/source/KivLog.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"

namespace {

// No vector can have an element at this index, so it is free to mean "not found".
constexpr size_t kNoNode = std::numeric_limits<size_t>::max();
constexpr int kMessageBytes = 512;
constexpr char kDefaultEntryName[] = "main";
// Looked up in kShadingAPIs like a value from the document, so it must stay one of that table's
// texts.
constexpr char kAssumedShadingAPI[] = "glsl";

struct Keyword {
    const char* text;
    int32_t value;
};

// Several texts may share a value: "default" and "standard" select the same kind. A text absent
// from the table makes ReadKernel reject the document.
constexpr Keyword kKernelKinds[] = {
    {"default", kKivKernelStandard},    {"standard", kKivKernelStandard},
    {"depth", kKivKernelDepth},         {"normals", kKivKernelNormals},
    {"intensity", kKivKernelIntensity}, {"alioscopy", kKivKernelAlioscopy},
    {"custom", kKivKernelCustom},       {"image", kKivKernelImage},
};
constexpr Keyword kShadingAPIs[] = {
    {"glsl", kKivShadingGLSL},           {"cg", kKivShadingCg},
    {"nvidiacg", kKivShadingCg},         {"quillet", kKivShadingQuillet},
    {"quillet3D", kKivShadingQuillet3D},
};
constexpr Keyword kPrecisions[] = {
    {"UNSIGNED_BYTE", kKivMPUnsignedByte},
    {"FLOAT16", kKivMPFloat16},
    {"FLOAT32", kKivMPFloat32},
};

// Returns the first matching row, or null, which callers turn into a rejected-value error. The row
// lives in a constant table, so the pointer does not expire.
template <size_t N>
const Keyword* Find(const Keyword (&table)[N], const char* text) {
    for (const Keyword& entry : table)
        if (KivSameName(entry.text, text)) return &entry;
    return nullptr;
}

// Unlike the helper of the same name in the exception code, this one needs a non-null source.
template <size_t N>
void CopyCut(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from);
}

void LogRule() {
    char stars[90];
    std::memset(stars, '*', 89);
    stars[89] = '\0';
    writeXMLlog("%s\n", stars);
}

}  // namespace

KivMultiPassGraph::KivMultiPassGraph(KivMasterRenderer* master)
    : fMaster(master), fProvider(gShaderProviderCallbackPtr) {}

KivMultiPassGraph::~KivMultiPassGraph() = default;

// Fetches the text through the provider, where 0 means success. Without a provider the answer is
// -1 and the read fails like any other provider error.
bool KivMultiPassGraph::ReadDocument(const char* name, std::vector<char>& text) const {
    // A fresh, zeroed buffer per read: nothing of an earlier document can show through.
    text.assign(kDocumentBytes, '\0');
    const int answer = fProvider != nullptr ? fProvider(name, text.data(), kDocumentBytes) : -1;
    // Parse expects a C string, so the last byte is forced to NUL even if the provider filled the
    // whole buffer. That leaves kDocumentBytes - 1 characters for the document.
    text.back() = '\0';
    if (answer == 0) return true;
    writeXMLlog("!!!!!!!! ERROR while reading XML file '%s', error code %d!\n", name, answer);
    return false;
}

// Returns true only when the whole document was accepted. A failed read or a syntax error returns
// before the lists are touched, so the earlier graph stays in place; a content error comes after
// they were cleared and leaves fOutputNode null, which makes Engage refuse to run.
bool KivMultiPassGraph::InitializeFromXMLfile(const char* name) {
    // The name is logged with %s and handed to the provider and to TiXmlDocument, so null is
    // replaced by an empty string.
    if (name == nullptr) name = "";
    fReadError.reset();
    writeXMLlog(
        "**************************\n XML file MULTI PASS STARTING!...\n ******************** "
        "\n\n\n\n");
    writeXMLlog("Initializing from XML file %s...\n", name);
    std::vector<char> text;
    try {
        if (!ReadDocument(name, text)) return false;
        TiXmlDocument document(name);
        document.Parse(text.data());
        if (document.Error()) {
            // The parser counts rows from 1 already.
            char message[kMessageBytes];
            // Cut to 511 characters if the name and the parser's description are long.
            std::snprintf(message, sizeof message,
                          "!!!!!!!! ERROR: XML Syntax Error in %s: %s at line %d\n",
                          document.Value(), document.ErrorDesc(), document.ErrorRow());
            writeXMLlog("%s", message);
            return false;
        }
        // Done only once the text has parsed. The old output node pointer referred into fWorkNodes
        // and must go with it.
        fWorkNodes.clear();
        fKernels.clear();
        fConnections.clear();
        fOutputNode = nullptr;
        // Room to avoid regrowth, not a limit. Pointers into a list are taken only after its own
        // phase has finished, so a document with more entries still ends up with valid pointers.
        fWorkNodes.reserve(kListRoom);
        fKernels.reserve(kListRoom);
        fConnections.reserve(kListRoom);
        const TiXmlElement* graph = document.FirstChildElement("graph");
        if (graph == nullptr) throw KivMultiPassException::At(kKivMPChildMissing, nullptr, "graph");
        Build(graph);
        writeXMLlog("SUCCESS: Initialization from XML complete!\n");
        LogRule();
        LogRule();
        return true;
    } catch (const KivMultiPassException& e) {
        // The lists may hold part of the rejected document; a null output node is what marks them
        // unusable.
        fOutputNode = nullptr;
        fReadError = e;
        LogException(e);
    } catch (...) {
        // Covers whatever is not a reader error, such as a failed allocation. fReadError stays
        // empty, as it was reset on entry.
        fOutputNode = nullptr;
        writeXMLlog(
            "!!!!!!!! ERROR: XML Content Error (code UNKNOWN) , XML file will not be accepted!\n");
    }
    return false;
}

// Goes by element kind rather than document order, so a connect element may stand before the nodes
// it names. The phases may not be swapped: nodes look up kernels, and connections look up nodes,
// while storing their addresses.
void KivMultiPassGraph::Build(const TiXmlElement* graph) {
    for (const TiXmlElement* e = graph->FirstChildElement("kernel"); e != nullptr;
         e = e->NextSiblingElement("kernel"))
        ReadKernel(e);
    for (const TiXmlElement* e = graph->FirstChildElement("node"); e != nullptr;
         e = e->NextSiblingElement("node"))
        ReadNode(e);
    for (const TiXmlElement* e = graph->FirstChildElement("connect"); e != nullptr;
         e = e->NextSiblingElement("connect"))
        ReadConnection(e);
    // Must come before the search for the output node, which walks the input lists filled here.
    LinkConnections();
    FindOutputNodeAndRegisterTargets();
    if (fOutputNode != nullptr) return;
    writeXMLlog("ERROR: Could not find the root node in a graph!\n");
    throw KivMultiPassException::At(kKivMPChildMissing, graph, kKivMPOutputNodeName,
                                    "root Element Missing");
}

// Fills a local kernel and appends it only when complete, so a throw halfway adds nothing to
// fKernels.
void KivMultiPassGraph::ReadKernel(const TiXmlElement* element) {
    KivKernel kernel;
    kernel.master = fMaster;
    const char* name = element->Attribute("name");
    if (name == nullptr) throw KivMultiPassException::At(kKivMPAttributeMissing, element, "name");
    CopyCut(kernel.name, name);  // longer names are cut
    writeXMLlog("Found Kernel %s\n", kernel.name);
    const TiXmlElement* shader = element->FirstChildElement("shader");
    if (shader == nullptr) throw KivMultiPassException::At(kKivMPChildMissing, element, "shader");
    const char* type = shader->Attribute("type");
    if (type == nullptr) throw KivMultiPassException::At(kKivMPAttributeMissing, shader, "type");
    writeXMLlog("\tShader Type %s\n", type);
    const Keyword* kind = Find(kKernelKinds, type);
    if (kind == nullptr) {
        writeXMLlog("ERROR! Shader type unrecognized!");
        throw KivMultiPassException::At(kKivMPValueRejected, shader, "type", type);
    }
    kernel.kind = kind->value;
    // File names, entry names and the API are read for custom shaders alone; on other kinds those
    // attributes are ignored.
    if (kernel.kind == kKivKernelCustom) ReadCustomShader(shader, kernel);
    for (const TiXmlElement* input = element->FirstChildElement("image_input"); input != nullptr;
         input = input->NextSiblingElement("image_input"))
        ReadImageInput(input, kernel);
    fKernels.push_back(std::move(kernel));
}

void KivMultiPassGraph::ReadCustomShader(const TiXmlElement* shader, KivKernel& kernel) {
    // The results of both file name reads are ignored, so a missing file name is not an error at
    // this point.
    GetStringFromAttributeSilent(shader, "vertexFileName", kernel.vertexFileName,
                                 sizeof kernel.vertexFileName);
    GetStringFromAttributeSilent(shader, "fragmentFileName", kernel.fragmentFileName,
                                 sizeof kernel.fragmentFileName);
    // An absent entry name falls back to the default, while one that is present goes through the
    // throwing reader so that a bad value is reported and not replaced.
    const auto entryName = [shader](const char* attribute, char(&out)[kKivMPNameBytes]) {
        if (shader->Attribute(attribute) != nullptr)
            GetStringFromAttributeThrow(shader, attribute, out, sizeof out);
        else
            CopyCut(out, kDefaultEntryName);
    };
    entryName("vertexShaderName", kernel.vertexShaderName);
    entryName("fragmentShaderName", kernel.fragmentShaderName);
    // The two stages must differ in file or in entry name. With "a.glsl" for both files and no
    // entry names, both become "main" and the shader is rejected; naming the fragment entry
    // "shade" is enough to pass.
    if (KivSameName(kernel.vertexFileName, kernel.fragmentFileName) &&
        KivSameName(kernel.vertexShaderName, kernel.fragmentShaderName))
        throw KivMultiPassException::At(kKivMPValueRejected, shader, "ShaderNames", "AreTheSame");
    char api[kKivMPNameBytes];
    if (!GetStringFromAttributeSilent(shader, "api", api, sizeof api)) {
        writeXMLlog("\tWARNING, No Shading API specified, will assume '%s'\n", kAssumedShadingAPI);
        CopyCut(api, kAssumedShadingAPI);
    }
    const Keyword* known = Find(kShadingAPIs, api);
    if (known == nullptr) throw KivMultiPassException::At(kKivMPValueRejected, shader, "api", api);
    kernel.api = known->value;
}

// The name and sampler are required. The slot and precision are optional and keep the defaults of
// KivKernelImageInput when not given.
void KivMultiPassGraph::ReadImageInput(const TiXmlElement* element, KivKernel& kernel) {
    KivKernelImageInput input;
    GetStringFromAttributeThrow(element, "name", input.name, sizeof input.name);
    GetStringFromAttributeThrow(element, "sampler2Dbind", input.sampler, sizeof input.sampler);
    char text[kKivMPNameBytes];
    if (GetStringFromAttributeSilent(element, "sampler2Dslot", text, sizeof text)) {
        // The slot sets the target's slot count and texture height: keep both in range.
        const long long slot = std::strtoll(text, nullptr, 10);
        // Tested at full width, before narrowing. strtoll saturates on overflow, so an oversized
        // number fails here instead of wrapping into the valid range.
        if (slot < 0 || slot > kHighestSlot)
            throw KivMultiPassException::At(kKivMPValueRejected, element, "sampler2Dslot", text);
        input.slot = static_cast<int32_t>(slot);
    }
    if (GetStringFromAttributeSilent(element, "precision", text, sizeof text)) {
        const Keyword* precision = Find(kPrecisions, text);
        if (precision == nullptr)
            throw KivMultiPassException::At(kKivMPValueRejected, element, "precision", text);
        input.precision = precision->value;
    }
    kernel.imageInputs.push_back(input);
}

// Requires the kernels to have been read already, since a kernel is found by name and kept as a
// pointer into fKernels.
void KivMultiPassGraph::ReadNode(const TiXmlElement* element) {
    KivWorkNode node;
    node.kind = kKivMPWorkNode;
    GetStringFromAttributeThrow(element, "name", node.name, sizeof node.name);
    writeXMLlog("Found Work Node %s\n", node.name);
    char kernelName[kKivMPNameBytes];
    if (GetStringFromAttributeSilent(element, "kernel", kernelName, sizeof kernelName)) {
        for (KivKernel& kernel : fKernels)
            if (KivSameName(kernel.name, kernelName)) {
                node.kernel = &kernel;  // the first match
                break;
            }
        if (node.kernel == nullptr) {
            writeXMLlog("Kernel %s not found!\n", kernelName);
            throw KivMultiPassException::At(kKivMPValueRejected, element, "kernel", kernelName);
        }
        writeXMLlog("Attached to kernel %s\n", node.kernel->name);
    } else if (!KivSameName(node.name, kKivMPOutputNodeName)) {
        // Only a node with the output name may lack a kernel; for others there would be nothing to
        // draw.
        writeXMLlog("ERROR: Kernel not specified for custom work node %s!\n", node.name);
        throw KivMultiPassException::At(kKivMPAttributeMissing, element, "kernel");
    }
    // Only the first evaluateParameters element is read. EvaluateInputs appends these values after
    // the rendered images on each evaluation.
    if (const TiXmlElement* parameters = element->FirstChildElement("evaluateParameters"))
        for (const TiXmlElement* p = parameters->FirstChildElement("parameter"); p != nullptr;
             p = p->NextSiblingElement("parameter")) {
            KivActualParameter parameter;
            parameter.ParseActualParameterXMLElementThrow(p, fMaster);
            node.parameters.push_back(parameter);
        }
    fWorkNodes.push_back(std::move(node));
}

// With duplicate names the last node wins, in contrast to kernels, where the first does: for nodes
// A, B, A the name A yields index 2.
size_t KivMultiPassGraph::LastNodeNamed(const char* name) const {
    size_t found = kNoNode;
    for (size_t i = 0; i < fWorkNodes.size(); ++i)
        if (KivSameName(fWorkNodes[i].name, name)) found = i;
    return found;
}

// Pointer subtraction, so the node must be an element of fWorkNodes. Connections meet this because
// ReadConnection takes their ends from that vector.
size_t KivMultiPassGraph::IndexOf(const KivMultiPassGraphNode* node) const {
    return static_cast<size_t>(static_cast<const KivWorkNode*>(node) - fWorkNodes.data());
}

// Whether a path of connections read so far leads from node `from` to node `to`.
bool KivMultiPassGraph::Reaches(size_t from, size_t to) const {
    // Nodes are marked when queued, not when visited, so each enters pending at most once and the
    // search ends.
    std::vector<char> seen(fWorkNodes.size(), 0);
    std::vector<size_t> pending{from};
    seen[from] = 1;
    while (!pending.empty()) {
        const size_t at = pending.back();
        pending.pop_back();
        // Tested before any connection is followed, so a node reaches itself. This is how a
        // connection from a node to itself gets rejected.
        if (at == to) return true;
        // Scans the whole list because the nodes' own input and output lists stay empty until
        // LinkConnections runs.
        for (const KivMultiPassGraphNodeConnection& c : fConnections) {
            const size_t next = IndexOf(c.toNode);
            if (IndexOf(c.fromNode) == at && !seen[next]) {
                seen[next] = 1;
                pending.push_back(next);
            }
        }
    }
    return false;
}

// Resolves both node names and appends the connection only after the cycle test, so fConnections
// stays acyclic at every step. The test needs just the connections read before this one.
void KivMultiPassGraph::ReadConnection(const TiXmlElement* element) {
    KivMultiPassGraphNodeConnection connection;
    char fromName[kKivMPNameBytes];
    char toName[kKivMPNameBytes];
    GetStringFromAttributeThrow(element, "fromNode", fromName, sizeof fromName);
    GetStringFromAttributeThrow(element, "toNode", toName, sizeof toName);
    GetStringFromAttributeThrow(element, "fromOutput", connection.fromOutput,
                                sizeof connection.fromOutput);
    GetStringFromAttributeThrow(element, "toInput", connection.toInput, sizeof connection.toInput);
    const size_t from = LastNodeNamed(fromName);
    const size_t to = LastNodeNamed(toName);
    if (from == kNoNode)
        throw KivMultiPassException::At(kKivMPValueRejected, element, "fromNode", fromName);
    if (to == kNoNode)
        throw KivMultiPassException::At(kKivMPValueRejected, element, "toNode", toName);
    // Evaluation pulls inputs recursively: a connection that closes a loop would never end.
    if (Reaches(to, from)) {
        // With A to B and B to C already read, a connection from C to A finds the path from A to C
        // and ends here.
        writeXMLlog("ERROR: Connection from %s to %s closes a cycle!\n", fromName, toName);
        throw KivMultiPassException::At(kKivMPValueRejected, element, "toNode", toName);
    }
    connection.fromNode = &fWorkNodes[from];
    connection.toNode = &fWorkNodes[to];
    connection.line = element->Row();
    fConnections.push_back(connection);
}

// Runs once fConnections is complete, as the nodes keep addresses of its elements. Appending in
// list order gives each node its inputs in document order, the order in which evaluation pulls
// them.
void KivMultiPassGraph::LinkConnections() {
    for (KivMultiPassGraphNodeConnection& connection : fConnections) {
        connection.toNode->inputs.push_back(&connection);
        connection.fromNode->outputs.push_back(&connection);
    }
}

// Besides choosing the output node, this tells the master which sampler inputs are actually
// connected. Image inputs that no connection feeds are not registered.
void KivMultiPassGraph::FindOutputNodeAndRegisterTargets() {
    fOutputNode = nullptr;
    for (KivWorkNode& node : fWorkNodes) {
        // The same test as IsOutputNode in the evaluation code; the two must agree, or the chosen
        // root would not be treated as the output there.
        if (node.kernel == nullptr && KivSameName(node.name, kKivMPOutputNodeName)) {
            if (fOutputNode == nullptr)
                fOutputNode = &node;
            else
                writeXMLlog(
                    "WARNING: More than one root node found in a graph, will use the first one "
                    "(named '%s')!\n",
                    fOutputNode->name);
        }
        writeXMLlog("----------------------------------------\nNode %s:\n", node.name);
        for (const KivMultiPassGraphNodeConnection* input : node.inputs) {
            writeXMLlog("\tInput -  %s:%s -> %s:%s\n", input->fromNode->name, input->fromOutput,
                        input->toNode->name, input->toInput);
            const KivKernel* kernel = static_cast<const KivWorkNode*>(input->toNode)->kernel;
            // The output node has no kernel and samples nothing, so there is no binding to
            // register for it.
            if (kernel == nullptr || kernel->imageInputs.empty()) continue;
            writeXMLlog(
                " Going through the node's image inputs and report back to the master "
                "renderer...\n");
            // Picks the first input of that name, matching what GetKernelInputByName returns
            // during the pass, so the registered input is the one later rendered to.
            const KivKernelImageInput* bound = nullptr;
            for (const KivKernelImageInput& imageInput : kernel->imageInputs)
                if (KivSameName(imageInput.name, input->toInput)) {
                    bound = &imageInput;
                    break;
                }
            // Registered once per connection, so an input fed twice is reported twice. An
            // unmatched name brings only a warning here and the document is still accepted; the
            // pass then skips that output.
            if (bound != nullptr && fMaster != nullptr)
                fMaster->RegisterSamplerBinding(*bound);
            else if (bound == nullptr)
                writeXMLlog(
                    "WARNING: for this input (%s), no corresponding (%s)-kernel input was found!\n",
                    input->toInput, kernel->name);
        }
        writeXMLlog("\tInputs total: %d\n", static_cast<int>(node.inputs.size()));
        for (const KivMultiPassGraphNodeConnection* output : node.outputs)
            writeXMLlog("\tOutput - %s:%s\n", output->toNode->name, output->toInput);
        writeXMLlog("\tOutputs total: %d\n", static_cast<int>(node.outputs.size()));
    }
}
