/*
 * Stores materials so that the order of AddMaterial calls fixes their ids, and Clear restarts the
 * numbering at 0.
 */
#include "engine/rendercore/source/datasources/TulIMaterialDataSourceList.h"

int TulIMaterialDataSourceList::GetGroundPlaneMaterialIndex() const {
    return kNoGroundPlaneMaterial;
}

void TulIMaterialDataSourceList::Clear() {
    mMaterials.clear();
}

void TulIMaterialDataSourceList::AddMaterial(
    const boost::shared_ptr<const TulIMaterialDataSource>& material) {
    mMaterials.push_back(material);
}

// The result can expire once the list drops the material, so lock it before use.
boost::weak_ptr<const TulIMaterialDataSource> TulIMaterialDataSourceList::GetMaterial(int i) const {
    if (i < 0 || i >= Size()) return {};
    return mMaterials[static_cast<std::size_t>(i)];
}

int TulIMaterialDataSourceList::Size() const {
    return static_cast<int>(mMaterials.size());
}
