/*
 * Keeps one texture per background view in step with the render state's image count. A caching
 * call returns at once while the sequence is current; otherwise it drops the old views, finds one
 * texture key in the display list and loads each view under that key. The run succeeds as a whole
 * or leaves the sequence empty, and the recache flag is cleared only after the last view has
 * loaded.
 */
#include "engine/gl/cache/KivGLCachedBackground.h"

#include <boost/make_shared.hpp>

#include "base/source/KivLog.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "state/source/RenderState.h"

namespace {

// The host's view request: view index of count views, one row of them.
struct ViewRequest {
    int32_t values[4];
};

// With 3 views, view 1 gives {3, 1, 1, 1}: three columns, one row, column 1, one view.
ViewRequest RequestForView(int32_t count, int32_t view) {
    return ViewRequest{{count, 1, view, 1}};
}

}  // namespace

KivGLCachedBackground::~KivGLCachedBackground() {
    DropSequence();
}

void KivGLCachedBackground::CacheBackgroundImages() {
    if (fEngine == nullptr) return;
    const RenderState* state = fEngine->BoundRenderState();
    if (state == nullptr) return;
    const int32_t count = state->backgroundImageCount;
    // The count is compared as 64-bit, so a negative count matches no size. A count of 0 is not
    // treated as current, because the sequence is then empty.
    if (!fSequence.empty() && static_cast<int64_t>(fSequence.size()) == count && !fNeedsRecache)
        return;
    // This also sets the recache flag, so each early return below leaves the next call to try
    // again.
    ReleaseCachedTextureSequences();
    writelog("Caching background images...\n");
    if (count == 0) {
        writelog("No images to cache!\n");
        return;
    }
    // Tested before the cast to size_t below, which would turn a negative count into a huge
    // reservation.
    if (count < 0 || count > kMaximumViews) return;

    KivMarvaneTextureKey key;
    if (!KivGetBackgroundImageTextureKey(key, fEngine->BoundDisplayList())) return;
    fSequence.reserve(static_cast<size_t>(count));
    for (int32_t view = 0; view < count; ++view) {
        fSequence.push_back(boost::make_shared<TulGLCachedTexture>());
        if (!CacheSingleBackgroundImage(fSequence.back(), key, view)) {
            // The next call starts over with every view; none of this run stays.
            DropSequence();
            return;
        }
    }
    fNeedsRecache = false;
    writelog("Caching background images finished OK\n");
}

bool KivGLCachedBackground::CacheSingleBackgroundImage(
    const boost::shared_ptr<TulGLCachedTexture>& texture, const KivMarvaneTextureKey& key,
    int32_t view) {
    if (texture == nullptr || fEngine == nullptr) return false;
    const RenderState* state = fEngine->BoundRenderState();
    if (state == nullptr) return false;
    texture->SetEnabled(true);
    texture->SetGLID(kInvalidGLName);
    texture->SetTexturePurpose(kPurpose);
    texture->SetTextureKey(TulAbstractTextureKey(key));
    texture->SetScalingToPowerOfTwo(true);
    KivColor colour = texture->LightColour();
    ViewRequest request = RequestForView(state->backgroundImageCount, view);
    return texture->CacheTextureFromMarvane(fEngine->HardwareSupportFlags(), true, false, &colour,
                                            false, false, state->textureRequestFlag != 0,
                                            request.values, false);
}

// Leaves both flags alone. Holders of a copied sequence share these records, so they see them
// emptied as well.
void KivGLCachedBackground::DropSequence() {
    for (const boost::shared_ptr<TulGLCachedTexture>& texture : fSequence) {
        texture->DeallocateGLTexture(true);
        texture->SetEnabled(false);
        texture->DestroyPreservedPixelsCache();
        texture->Reset();
    }
    fSequence.clear();
}

void KivGLCachedBackground::ReleaseCachedTextureSequences() {
    DropSequence();
    fNeedsRecache = true;
    fEnabled = true;
}
