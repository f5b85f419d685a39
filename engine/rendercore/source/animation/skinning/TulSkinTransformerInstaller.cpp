/*
 * Fills and empties the single process-wide slot that InstalledSkinTransformer reads, tying its
 * content to an installer's lifetime. The slot shares ownership of the transformer, while readers
 * get a bare pointer that they must not keep past the installer's scope.
 */
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"

#include <boost/make_shared.hpp>

boost::shared_ptr<TulSkinTransformer> gCurrentlyInstalledSkinTransformer;

TulSkinTransformerInstaller::TulSkinTransformerInstaller(
    const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh, int streamFlags,
    bool install)
    : mClearOnDestruction(install) {
    if (gCurrentlyInstalledSkinTransformer != nullptr || !install) return;
    auto transformer = boost::make_shared<TulSkinTransformer>(mesh, streamFlags);
    if (transformer->TransformerActive()) gCurrentlyInstalledSkinTransformer = transformer;
}

TulSkinTransformerInstaller::TulSkinTransformerInstaller(
    const boost::shared_ptr<TulSkinTransformer>& transformer, bool install) {
    // mClearOnDestruction keeps its default false here, so an installer that refuses its
    // transformer leaves an outer installer's occupant in place on destruction too.
    if (!install || transformer == nullptr || !transformer->TransformerActive()) return;
    mClearOnDestruction = true;
    gCurrentlyInstalledSkinTransformer = transformer;
}

TulSkinTransformerInstaller::~TulSkinTransformerInstaller() {
    if (mClearOnDestruction) gCurrentlyInstalledSkinTransformer.reset();
}

TulSkinTransformer* InstalledSkinTransformer() {
    return gCurrentlyInstalledSkinTransformer.get();
}
