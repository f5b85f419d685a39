#pragma once
// A printer's tool path as the host hangs it on a mesh (KivMesh::toolPath): the print
// settings for which the host generated it and the ordered list of its commands. The code
// owns its commands from AddCommand or InsertCommandAtPos until Clear or its destruction;
// the host owns the code. The engine only walks it, on the host's thread, during a
// ray-traced first pass.

#include <memory>
#include <vector>

#include "engine/print/KivPrinterCodeCommand.h"
#include "state/source/KivPrintSettings.h"

class KivPrinterCodeTraverser;

class KivPrinterCode {
  public:
    // The answer of InsertCommandAtPos for a place past the end.
    static constexpr long kRefused = -1;

    KivPrinterCode() = default;
    virtual ~KivPrinterCode() = default;
    KivPrinterCode(const KivPrinterCode&) = delete;
    KivPrinterCode& operator=(const KivPrinterCode&) = delete;

    // Deletes every command and empties the list; its capacity stays.
    void Clear() { fCommands.clear(); }
    // Takes command and returns its index.
    long AddCommand(KivPrinterCodeCommand* command);
    // Takes command and inserts it before the entry at position (at the end for position ==
    // count), returning position. A position past the end takes nothing and answers
    // kRefused: the command stays the caller's.
    long InsertCommandAtPos(unsigned long position, KivPrinterCodeCommand* command);
    // BeginTraverse, every command in order (null entries skipped), EndTraverse; the
    // visitor's answers do not stop the walk. Always true.
    bool TraverseCode(KivPrinterCodeTraverser* traverser);

    const std::vector<std::unique_ptr<KivPrinterCodeCommand>>& Commands() const {
        return fCommands;
    }

    // Filled by the host; zero until then.
    KivPrintSettings fPrintSettings{};

  private:
    std::vector<std::unique_ptr<KivPrinterCodeCommand>> fCommands;
};
