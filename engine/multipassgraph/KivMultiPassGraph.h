#pragma once
// A multi-pass render graph read from an XML document that the host supplies by name
// through the shader-source provider: kernels (what to draw, with which shader), work
// nodes (a kernel with parameter values), connections (one node's output into an input
// of another) and the output node "marvanePixels", which stands for the host's pixels.
//
// Reading registers with the master renderer the render targets and render settings the
// graph needs. It never throws: a failure is logged to the XML log and answers false, and
// the graph keeps what was read up to it, without an output node. A graph whose
// connections would make a cycle, a node feeding itself included, is refused.
//
// Lists are filled in document order and never grow once pointers into them are taken;
// nodes, connections and kernels point at each other for the graph's life. The master
// renderer is borrowed and must outlive the graph. Host rendering thread only.

#include <optional>
#include <vector>

#include "engine/multipassgraph/KivKernel.h"
#include "engine/multipassgraph/KivMultiPassException.h"
#include "engine/multipassgraph/KivMultiPassGraphNode.h"
#include "state/source/KivHostCallbacks.h"

class KivMasterRenderer;
class TiXmlElement;

inline constexpr char kKivMPOutputNodeName[] = "marvanePixels";

class KivMultiPassGraph {
  public:
    // The document is at most this long, its terminator included.
    static constexpr int kDocumentBytes = 65536;
    // A render target has slots 0 to this; each is 512 rows of its texture.
    static constexpr int kHighestSlot = 15;
    static constexpr size_t kListRoom = 256;

    // Takes the shader-source provider installed now.
    explicit KivMultiPassGraph(KivMasterRenderer* master);
    ~KivMultiPassGraph();
    KivMultiPassGraph(const KivMultiPassGraph&) = delete;
    KivMultiPassGraph& operator=(const KivMultiPassGraph&) = delete;

    // Fetches, parses and builds the graph; true when it has an output node. Once per graph.
    bool InitializeFromXMLfile(const char* name);
    // Renders the master renderer's current tile by pulling from the output node. errorCode
    // is 0 on success; 3 without an output node, when the render targets cannot be
    // prepared, or for an exception that is not an integer; a thrown integer as it is.
    // Kernels that fail are logged and the evaluation goes on, but the pass then reports
    // the first failure's code. The engine's framebuffer and viewport are restored.
    void Engage(int& errorCode);
    // Deletes every kernel's GLSL program.
    void ReleaseGPUResources();

    KivWorkNode* OutputNode() const { return fOutputNode; }
    std::vector<KivWorkNode>& WorkNodes() { return fWorkNodes; }
    std::vector<KivKernel>& Kernels() { return fKernels; }
    std::vector<KivMultiPassGraphNodeConnection>& Connections() { return fConnections; }
    KivMasterRenderer* Master() const { return fMaster; }
    // The content error of the last read, if it ended with one.
    const std::optional<KivMultiPassException>& ReadError() const { return fReadError; }

  private:
    bool ReadDocument(const char* name, std::vector<char>& text) const;
    void Build(const TiXmlElement* graph);
    void ReadKernel(const TiXmlElement* element);
    void ReadCustomShader(const TiXmlElement* shader, KivKernel& kernel);
    void ReadImageInput(const TiXmlElement* element, KivKernel& kernel);
    void ReadNode(const TiXmlElement* element);
    void ReadConnection(const TiXmlElement* element);
    bool Reaches(size_t from, size_t to) const;
    void LinkConnections();
    void FindOutputNodeAndRegisterTargets();
    size_t LastNodeNamed(const char* name) const;
    size_t IndexOf(const KivMultiPassGraphNode* node) const;

    KivMasterRenderer* fMaster = nullptr;
    KivResourceProviderCallback fProvider = nullptr;
    std::vector<KivWorkNode> fWorkNodes;
    std::vector<KivKernel> fKernels;
    std::vector<KivMultiPassGraphNodeConnection> fConnections;
    KivWorkNode* fOutputNode = nullptr;
    std::optional<KivMultiPassException> fReadError;
};
