/*
 * Keeps a tool path's commands in order, turning raw pointers into owned entries and walking them
 * for a visitor.
 */
#include "engine/print/KivPrinterCode.h"

#include <utility>

#include "engine/print/KivPrinterCodeTraverser.h"

long KivPrinterCode::AddCommand(KivPrinterCodeCommand* command) {
    std::unique_ptr<KivPrinterCodeCommand> owned(command);  // freed if the list cannot grow
    fCommands.push_back(std::move(owned));
    return static_cast<long>(fCommands.size()) - 1;
}

long KivPrinterCode::InsertCommandAtPos(unsigned long position, KivPrinterCodeCommand* command) {
    // Tested before ownership is taken, so a refused command is not deleted. With 3 entries,
    // position 3 appends and 4 is refused.
    if (position > fCommands.size()) return kRefused;
    std::unique_ptr<KivPrinterCodeCommand> owned(command);
    fCommands.insert(fCommands.begin() + static_cast<std::ptrdiff_t>(position), std::move(owned));
    return static_cast<long>(position);
}

// The visitor must not be null, nor add or clear commands during the walk, which would invalidate
// the loop's iterators.
bool KivPrinterCode::TraverseCode(KivPrinterCodeTraverser* traverser) {
    traverser->BeginTraverse();
    for (const std::unique_ptr<KivPrinterCodeCommand>& command : fCommands)
        if (command != nullptr) command->ProcessTraverser(traverser);
    traverser->EndTraverse();
    return true;
}
