/*
 * Supplies the base command's dispatch and copy, which classes derived through
 * KivPrinterCodeCommandOf override.
 */
#include "engine/print/KivPrinterCodeCommand.h"

#include "engine/print/KivPrinterCodeTraverser.h"

bool KivPrinterCodeCommand::ProcessTraverser(KivPrinterCodeTraverser* traverser) {
    return traverser->OnCommand(this);
}

KivPrinterCodeCommand* KivPrinterCodeCommand::Duplicate() const {
    return new KivPrinterCodeCommand(*this);
}
