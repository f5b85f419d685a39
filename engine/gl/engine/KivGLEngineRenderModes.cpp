/*
 * Gives the host the list of render modes that suits the detected OpenGL tier, as parallel arrays
 * in the render record where one row index describes one mode. ReportRenderModes allocates the
 * arrays and ReleaseRenderModes frees them; a non-null renderModeNames marks the list as present
 * for both. The row count is also kept in the engine's ledger.
 */
#include "engine/gl/engine/KivGLEngine.h"

#include <algorithm>
#include <cwchar>

#include "base/source/KivLog.h"
#include "engine/gl/engine/KivRenderModeTables.h"
#include "state/source/RenderRecord.h"

namespace {

// The minimal tier is tested first: a card that detection put there keeps its table even
// after OpenGL was refused.
KivRenderModeTable TableOfTier(const KivHardwareSupportFlags& supports) {
    if (supports.fMinimalOpenGL) return KivMinimalOpenGLRenderModes();
    if (supports.fNoOpenGL) return KivNoOpenGLRenderModes();
    return KivFullOpenGLRenderModes();
}

// Every key is plain ASCII, so each wide character becomes one UTF-16 unit.
char16_t* CopyKeyToUTF16(const wchar_t* key) {
    // The extra unit holds the terminator. The caller owns the copy and must free it with
    // delete[].
    const size_t length = std::wcslen(key);
    char16_t* copy = new char16_t[length + 1];
    std::transform(key, key + length, copy, [](wchar_t c) { return static_cast<char16_t>(c); });
    copy[length] = u'\0';
    return copy;
}

}  // namespace

// Needs a frame record and a context manager, as neither is tested here.
void KivGLEngine::ReportRenderModes() {
    RenderRecord& record = *fFrame.fRecord;
    if (record.renderModeNames != nullptr) {
        writelog("+++ Render Mode list already reported to Marvane, skipping this step. \n");
        return;
    }
    const KivRenderModeTable table = TableOfTier(fGLContextManager->Supports());
    const int count = static_cast<int>(table.names.size());
    writelog("+++ Reporting %d rendermodes to Marvane... \n", count);
    // ReleaseRenderModes loops over this count, so it must match the length of the names array.
    fLedger.fRenderModeCount = count;
    // The trailing parentheses null every entry, so a row not yet filled is harmless to delete[].
    record.renderModeNames = new char16_t*[count]();
    record.renderModeCapabilities = new uint64_t[count];
    record.renderModeStyles = new uint64_t[count];
    for (int row = 0; row < count; ++row) {
        record.renderModeNames[row] = CopyKeyToUTF16(table.names[row]);
        record.renderModeCapabilities[row] = table.bitfields[row];
        record.renderModeStyles[row] = table.styles[row];
    }
    record.renderModeCount = static_cast<uint16_t>(count);
    writelog("+++ %d rendermodes reported OK. \n", count);
}

void KivGLEngine::ReleaseRenderModes() {
    if (fFrame.fRecord == nullptr || fFrame.fRecord->renderModeNames == nullptr) return;
    RenderRecord& record = *fFrame.fRecord;
    writelog("Deleting Rendermode bitfields and strings..\n");
    // The strings go first, while the array that holds their addresses still exists.
    for (int row = 0; row < fLedger.fRenderModeCount; ++row) {
        delete[] record.renderModeNames[row];
        record.renderModeNames[row] = nullptr;
    }
    delete[] record.renderModeNames;
    delete[] record.renderModeCapabilities;
    delete[] record.renderModeStyles;
    // Clearing the names lets a later ReportRenderModes build the list afresh.
    record.renderModeNames = nullptr;
    record.renderModeCapabilities = nullptr;
    record.renderModeStyles = nullptr;
}
