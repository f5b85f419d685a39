// Evaluation of a multi-pass graph for one tile: a pull from the output node, depth first
// along each node's inputs in document order. A node renders all its outputs as soon as
// its first consumer asks; a consumer whose connection already holds a result does not ask
// again.

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "engine/multipassgraph/KivIMultiPassEngine.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"

namespace {

// EvaluateOutput refuses any other output name, so a connection whose fromOutput differs runs no
// kernel.
constexpr char kResultOutput[] = "result";
constexpr char kDumpMarker[] = "dump_mp_xml.txt";
// A floor, not a cap: EvaluateAllOutputs reserves more when a node has more outputs than this.
constexpr size_t kResultRoom = 256;

// Counts above 127 are cut so that the terminating NUL still fits in line; the widest rule drawn
// here is 94.
void LogSeparator(char c, int count, const char* after) {
    char line[128];
    count = std::min(count, static_cast<int>(sizeof line) - 1);
    std::memset(line, c, static_cast<size_t>(count));
    line[count] = '\0';
    writeXMLlog("%s%s", line, after);
}

// Both conditions matter: a node that carries the output name but has a kernel is evaluated like
// any other work node.
bool IsOutputNode(const KivWorkNode& node) {
    return node.kernel == nullptr && KivSameName(node.name, kKivMPOutputNodeName);
}

// The engine's evaluation scope (reversed culling, multi-pass in progress) for the guard's
// life.
class ScopedEvaluation {
  public:
    // A null engine is allowed and turns the guard into a no-op, which lets Engage create it
    // before it has checked fMaster.
    explicit ScopedEvaluation(KivIMultiPassEngine* engine) : mEngine(engine) {
        if (mEngine != nullptr) mEngine->MultiPassEvaluationScope(true);
    }
    ~ScopedEvaluation() {
        if (mEngine != nullptr) mEngine->MultiPassEvaluationScope(false);
    }
    // A copy would end the engine's scope a second time, so copying is ruled out.
    ScopedEvaluation(const ScopedEvaluation&) = delete;
    ScopedEvaluation& operator=(const ScopedEvaluation&) = delete;

  private:
    KivIMultiPassEngine* mEngine;
};

}  // namespace

// Runs one pass and reports through errorCode, which is written on every path. No exception leaves
// the evaluation itself: a thrown int becomes the code, anything else becomes kKivErrOutOfMemory.
void KivMultiPassGraph::Engage(int& errorCode) {
    // Declared ahead of the checks so the early returns also close the scope. Being the first
    // local it is destroyed last, after the saved render targets.
    const ScopedEvaluation scope(fMaster != nullptr ? fMaster->Engine() : nullptr);
    errorCode = kKivNoError;
    // InitializeFromXMLfile nulls fOutputNode when it rejects a document's content, so a
    // half-built graph stops here.
    if (fOutputNode == nullptr || fMaster == nullptr) {
        writeXMLlog("ERROR: ROOT NODE IS NULL!");
        errorCode = kKivErrOutOfMemory;
        return;
    }
    writeXMLlog("\n");
    LogSeparator('>', 63, "\n");
    writeXMLlog("Starting multipass XML render pass.... \n");
    const KivMultiPassTargetScope saved(*fMaster);
    if (!fMaster->PrepareRenderTargets()) {
        writeXMLlog("ERROR!!! Cannot initialize render targets, bailing out.\n");
        writeXMLlog("XML render pass canceled.... \n");
        LogSeparator('>', 63, "\n");
        // Nothing was drawn: the tile failed.
        errorCode = kKivErrOutOfMemory;
        return;
    }
    // EvaluateInputs takes a non-null result as already rendered. Pointers left from the previous
    // pass would keep nodes from being drawn again, and would refer to records that
    // results.clear() has since destroyed.
    for (KivMultiPassGraphNodeConnection& connection : fConnections)
        connection.result = nullptr;
    // Must precede the evaluation, since PassError() is read at the end and should reflect this
    // pass alone.
    fMaster->ClearPassError();
    try {
        fOutputNode->EvaluateAllOutputs();
    } catch (int code) {
        errorCode = code;
        writeXMLlog("ERROR!!!!!! Error evaluating multipass graph! Code %d\n", code);
    } catch (...) {
        errorCode = kKivErrOutOfMemory;
        writeXMLlog("ERROR!!!!!! Error evaluating multipass graph! Code UNKNOWN\n");
    }
    // A thrown code takes precedence; failures that kernels merely noted on the master surface
    // only when nothing was thrown.
    if (errorCode == kKivNoError) errorCode = fMaster->PassError();
}

void KivMultiPassGraph::ReleaseGPUResources() {
    for (KivKernel& kernel : fKernels)
        kernel.ReleaseGPUResources();
}

// Pulls the inputs first, then runs the kernel once per outgoing connection, because each consumer
// input has its own render target: a node feeding two inputs is drawn twice. The mutual recursion
// with EvaluateInputs ends because ReadConnection refuses connections that close a cycle.
void KivWorkNode::EvaluateAllOutputs() {
    const int inputCount = EvaluateInputs();
    // The output node draws nothing itself. By now the nodes feeding it have already rendered into
    // the host pixels, so only logging is left.
    if (IsOutputNode(*this)) {
        if (inputCount == 0) {
            writelog("ERROR: No inputs found to marvanePixels node, nothing was evaluated!\n");
        } else {
            writeXMLlog("Evaluated Marvane Pixels! Render Pass is Done!\n");
            LogSeparator('>', 63, "\n\n\n\n");
        }
        return;
    }
    if (kernel == nullptr) return;
    KivMasterRenderer* master = kernel->master;
    // Connections point into the list: it must not move while the pass runs.
    results.clear();
    // At most one record is pushed per output, so this capacity is never outgrown: 3 outputs
    // reserve 256 records, 300 outputs reserve 300.
    results.reserve(std::max(kResultRoom, outputs.size()));
    int counted = 0;
    for (KivMultiPassGraphNodeConnection* connection : outputs) {
        KivWorkNode* consumer = static_cast<KivWorkNode*>(connection->toNode);
        // SetRenderTarget receives this record to fill in. For the output node it keeps its
        // defaults and is not stored.
        KivGLKernelResult record;
        // Optional because only a consumer with a kernel needs a target switch. It lives inside
        // the loop body so that the switch covers one draw and also ends when a continue leaves
        // the iteration.
        std::optional<KivMultiPassTargetScope> slot;
        if (consumer->kernel != nullptr) {
            const KivKernelImageInput* input =
                consumer->kernel->GetKernelInputByName(connection->toInput);
            // The output is skipped with connection->result still null, so the consumer later gets
            // no parameter for this input. No pass error is noted here.
            if (input == nullptr) {
                writeXMLlog(
                    "ERROR: Cannot find a connected kernel input (From Node '%s' to Node '%s', "
                    "Input Field Name: %s)!\n",
                    name, consumer->name, connection->toInput);
                continue;
            }
            writeXMLlog("RENDER TARGET: Setting render target for %s %d\n", input->sampler,
                        input->slot);
            if (master != nullptr) slot.emplace(*master);
            if (master == nullptr || !master->SetRenderTarget(input, &record)) {
                // Without its slot bound the kernel would draw over whatever is bound: skip
                // the output and let the pass report it.
                if (master != nullptr) master->NoteKernelFailure(kKivErrOutOfMemory);
                continue;
            }
        } else if (IsOutputNode(*consumer)) {
            writeXMLlog("RENDER TARGET: Setting render targetDestination Marvane pixels!\n");
            kernel->rendersIntoHostPixels = 1;
        }
        // True means the kernel was run, not that it drew successfully; drawing failures travel
        // through the master's pass error.
        const bool rendered = EvaluateOutput(connection->fromOutput);
        if (rendered && KivAskForCookieFile(kDumpMarker)) {
            writelog(
                "++++++++++++++++++++++++++++++++ DEBUG READBACK "
                "+++++++++++++++++++++++++++++++++++\n");
            writelog(
                "NODE RESULT: Just rendered the node named '%s', viewport rect LR: [%d %d] TB: "
                "[%d %d]\n",
                name, record.area.left, record.area.right, record.area.top, record.area.bottom);
            writelog(
                "++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++"
                "+++++\n");
        }
        if (consumer->kernel != nullptr) {
            if (rendered) {
                results.push_back(record);
                // The address stays valid because the reserve above rules out reallocation. The
                // consumer reads it in EvaluateInputs.
                connection->result = &results.back();
            }
            slot.reset();
        }
        // Outputs skipped by a continue are not counted, whereas one that EvaluateOutput refused
        // is.
        ++counted;
    }
    writeXMLlog("\tOutputs total: %d\n", counted);
}

// Rebuilds evaluatedParameters: rendered images first in connection order, then the fixed
// parameters from the document. The return value is the number of connections, not of usable
// results; EvaluateAllOutputs uses it to detect an output node with nothing attached.
int KivWorkNode::EvaluateInputs() {
    LogSeparator('=', 81, "\n");
    writeXMLlog("--Evaluating inputs of the node '%s'....\n", name);
    evaluatedParameters.clear();
    for (KivMultiPassGraphNodeConnection* connection : inputs) {
        KivMultiPassGraphNode* from = connection->fromNode;
        writeXMLlog("\tInput -  %s:%s -> %s:%s\n", from->name, connection->fromOutput,
                    connection->toNode->name, connection->toInput);
        // One call serves all of the source's consumers. If A feeds two inputs of this node, the
        // first connection triggers A, which normally fills both results, and the second finds its
        // own ready.
        if (connection->result == nullptr && from->kind == kKivMPWorkNode) {
            LogSeparator('*', 94, "\n");
            writeXMLlog("+ Calling EvaluateAllOutputs() on the node '%s'...\n", from->name);
            static_cast<KivWorkNode*>(from)->EvaluateAllOutputs();
            writeXMLlog("+ EvaluateAllOutputs() on the node '%s' is DONE!\n", from->name);
            LogSeparator('*', 94, "\n");
        }
        // Still null after evaluation is normal for the output node, whose sources drew straight
        // into the host pixels, and also occurs for skipped outputs. Such an input adds no
        // parameter.
        if (connection->result == nullptr) continue;
        const KivGLKernelResult& r = *connection->result;
        writeXMLlog("--Processing input to %s: %d %d %d %d %d\n", connection->toInput,
                    static_cast<int>(r.texture), r.area.left, r.area.top, r.area.right,
                    r.area.bottom);
        KivActualParameter parameter;
        // Copies the full key size whatever the name's length, so toInput must be at least as
        // large as key.
        std::memcpy(parameter.key, connection->toInput, sizeof parameter.key);
        parameter.type = kKivMPKernelResult;
        parameter.value.result = r;
        evaluatedParameters.push_back(parameter);
    }
    writeXMLlog("--Total inputs evaluated - %d\n", static_cast<int>(inputs.size()));
    LogSeparator('=', 81, "\n");
    evaluatedParameters.insert(evaluatedParameters.end(), parameters.begin(), parameters.end());
    return static_cast<int>(inputs.size());
}

bool KivWorkNode::EvaluateOutput(const char* outputName) {
    if (!KivSameName(outputName, kResultOutput)) {
        writelog(
            "ERROR: The only supported output right now is 'result', error while trying to "
            "evaluate output '%s'\n",
            outputName);
        return false;
    }
    if (kernel == nullptr) return false;
    writelog("<<<<<<< EXECUTING KERNEL '%s' OF THE NODE '%s' >>>>>>>> \n", kernel->name, name);
    // The return value is ignored, as Execute returns true for every kind.
    kernel->Execute(evaluatedParameters);
    return true;
}

// Dispatches on the kind read from the document. The custom kind alone is drawn by the kernel's
// own method; the other drawing kinds are delegated to the master and do nothing without one.
bool KivKernel::Execute(const std::vector<KivActualParameter>& parameters) {
    switch (kind) {
        case kKivKernelStandard:
            if (master != nullptr) master->RenderSingleImage(parameters);
            break;
        case kKivKernelAlioscopy:
            if (master != nullptr) master->ComposeAlioscopyImage(parameters);
            break;
        case kKivKernelCustom:
            if (!ExecuteCustomShaderRendering(parameters) && master != nullptr)
                master->NoteKernelFailure(kKivErrOutOfMemory);
            break;
        case kKivKernelImage:
            if (master != nullptr) master->RenderMarvaneIBLTexture();
            break;
        default:  // depth, normals and intensity draw nothing
            break;
    }
    return true;
}

// The first input of that name wins. The pointer refers into imageInputs, so it holds only while
// that vector is unchanged; null means no match.
const KivKernelImageInput* KivKernel::GetKernelInputByName(const char* inputName) const {
    for (const KivKernelImageInput& input : imageInputs)
        if (KivSameName(input.name, inputName)) return &input;
    return nullptr;
}
