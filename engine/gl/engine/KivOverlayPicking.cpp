/*
 * Keeps the header that lists the pickable controls and judges whether a pass got its texts.
 * BeginPass has to run before the drawing, since PassWhole compares against the count it notes.
 */
#include "engine/gl/engine/KivOverlayPicking.h"

#include <cstring>

#include "base/source/KivAlloc.h"
#include "opengl_core/shadersources/KivShaderCodeCache.h"
#include "state/source/KivCanvasControlStateArray.h"

void KivOverlayPicking::HeaderDelete::operator()(KivCanvasControlStateArray* header) const {
    // The entries go first, because their address is stored in the header.
    if (header->entries != nullptr) KivMemoryFree(header->entries);
    KivMemoryFree(header);
}

KivOverlayPicking::KivOverlayPicking() = default;
KivOverlayPicking::~KivOverlayPicking() = default;

void KivOverlayPicking::AllocateHeader() {
    if (fCanvasControlStates != nullptr) return;
    void* block = KIV_ALLOC(sizeof(KivCanvasControlStateArray), false);
    if (block == nullptr) return;
    // Zeroing gives a count of 0 and a null entries pointer, which HeaderDelete relies on.
    std::memset(block, 0, sizeof(KivCanvasControlStateArray));
    fCanvasControlStates.reset(static_cast<KivCanvasControlStateArray*>(block));
}

void KivOverlayPicking::BeginPass(bool faceIDPass) {
    // Only the count is reset; the entries block stays allocated.
    if (faceIDPass && fCanvasControlStates != nullptr) fCanvasControlStates->count = 0;
    fFailedTextReadsAtPassStart = ShaderCodeCacheSingleton()->FailedReads();
}

bool KivOverlayPicking::PassWhole() const {
    // If the count was 5 at the start and one read fails, 6 differs from 5 and the pass is not
    // whole.
    return ShaderCodeCacheSingleton()->FailedReads() == fFailedTextReadsAtPassStart;
}
