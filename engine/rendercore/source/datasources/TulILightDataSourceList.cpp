/*
 * Keeps lights in an ordered vector that takes null and repeated entries as given; readers get a
 * separate vector of const pointers.
 */
#include "engine/rendercore/source/datasources/TulILightDataSourceList.h"

void TulILightDataSourceList::Clear() {
    mLights.clear();
}

void TulILightDataSourceList::AddLight(const boost::shared_ptr<TulILightDataSource>& light) {
    mLights.push_back(light);
}

std::vector<boost::shared_ptr<const TulILightDataSource>>
TulILightDataSourceList::LightDataSourceList() const {
    return {mLights.begin(), mLights.end()};
}
