#pragma once
// The nodes and connections of a multi-pass graph. A work node runs a kernel with its
// parameters; the output node, named "marvanePixels" and without a kernel, stands for the
// host's pixels. A connection feeds one node's output into an input of another.
//
// Nodes and connections point at each other and at kernels, all held in the graph's
// lists; the pointers are borrowed and valid as long as the graph.

#include <cstdint>
#include <vector>

#include "engine/multipassgraph/KivKernel.h"
#include "engine/multipassgraph/KivMultiPassRecords.h"

struct KivMultiPassGraphNodeConnection;

enum KivMPNodeKind : int32_t { kKivMPWorkNode = 2 };

class KivMultiPassGraphNode {
  public:
    virtual ~KivMultiPassGraphNode() = default;

    char name[kKivMPNameBytes] = {};
    int32_t kind = kKivMPWorkNode;
    std::vector<KivMultiPassGraphNodeConnection*> inputs;   // toNode is this node
    std::vector<KivMultiPassGraphNodeConnection*> outputs;  // fromNode is this node
};

class KivWorkNode : public KivMultiPassGraphNode {
  public:
    // Evaluates the inputs, then renders every output: into the render-target slot the
    // consumer's input names, or into the bound framebuffer for the output node.
    void EvaluateAllOutputs();
    // Brings every input connection up to date and rebuilds evaluatedParameters: the input
    // results keyed by their input names, then the node's own parameters. The number of
    // input connections.
    int EvaluateInputs();
    // Executes the kernel for the named output; true when the output is "result".
    bool EvaluateOutput(const char* name);

    std::vector<KivGLKernelResult> results;
    std::vector<KivActualParameter> parameters;  // as read from the document
    std::vector<KivActualParameter> evaluatedParameters;
    KivKernel* kernel = nullptr;  // null for the output node
};

struct KivMultiPassGraphNodeConnection {
    KivMultiPassGraphNode* toNode = nullptr;
    char toInput[kKivMPNameBytes] = {};
    KivMultiPassGraphNode* fromNode = nullptr;
    char fromOutput[kKivMPNameBytes] = {};
    KivGLKernelResult* result = nullptr;  // null until evaluated in the current pass
    int32_t line = 0;                     // of the connect element
};
