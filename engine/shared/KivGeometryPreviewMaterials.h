#pragma once
// The materials of a 3D-print (geometry) preview: for each display-list material a copy
// that shows the host's override material for it, where the host gives one, with the scene
// material's bump, opacity and normal maps and its transparency.
//
// The copies are owned by shared pointers and borrow nothing from the host's records.
// Host thread only.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "engine/rendercore/source/datasources/TulIMaterialDataSourceList.h"

struct KivMaterial;
struct RenderState;

// The scene material behind entry index when that entry is one of the scene's material
// data sources; null for an index out of range or an entry of another kind.
const KivMaterial* GetKivMaterialFromMaterialDataSource(
    const boost::shared_ptr<const TulIMaterialDataSourceList>& list, int index);

// Appends the preview copy of material index; nothing without a render state. Otherwise
// exactly one entry per call: a material that can be found neither in the list nor among
// the overrides is shown as a fresh default material.
void AddGeometryPreviewMaterialToMaterialVector(
    std::vector<boost::shared_ptr<const KivMaterial>>& list, int index, const RenderState* state,
    const boost::shared_ptr<const TulIMaterialDataSourceList>& materials);
