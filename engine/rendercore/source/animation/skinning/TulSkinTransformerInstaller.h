#pragma once
// One process-wide slot for the skin transformer of the mesh being drawn, so that routines
// far below the drawing call (triangle normals, picking, clip-plane sections, edges, ray
// tests) deform their vertices without having the transformer passed down: they ask
// InstalledSkinTransformer() and, when it answers, pass vertices through TransformPosition.
//
// A TulSkinTransformerInstaller fills the slot for its scope. Installers do not stack: one
// that clears on destruction leaves the slot empty, also inside an outer installer's scope.
// The slot is written on the rendering thread only, never while a worker loop reads it.

#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"

extern boost::shared_ptr<TulSkinTransformer> gCurrentlyInstalledSkinTransformer;

class TulSkinTransformerInstaller {
  public:
    // When the slot is empty and install is true, builds a transformer for mesh (throwing
    // what its constructor throws, the slot unchanged) and keeps it installed if active.
    // Empties the slot on destruction when install is true, whatever was installed.
    TulSkinTransformerInstaller(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
                                int streamFlags, bool install);
    // Installs an existing active transformer, replacing the slot's occupant, and then
    // empties the slot on destruction. Does nothing for install false, a null or an
    // inactive transformer.
    TulSkinTransformerInstaller(const boost::shared_ptr<TulSkinTransformer>& transformer,
                                bool install);
    ~TulSkinTransformerInstaller();
    TulSkinTransformerInstaller(const TulSkinTransformerInstaller&) = delete;
    TulSkinTransformerInstaller& operator=(const TulSkinTransformerInstaller&) = delete;

  private:
    bool mClearOnDestruction = false;
};

// The transformer in the slot, or null.
TulSkinTransformer* InstalledSkinTransformer();
