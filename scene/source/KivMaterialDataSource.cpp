/*
 * Derives a map's texture key from the wrapped material, checking the purpose before it indexes
 * the map array.
 */
#include "scene/source/KivMaterialDataSource.h"

#include "scene/source/KivMakeStdString.h"
#include "scene/source/KivMaterial.h"

std::string KivMaterialDataSourceImplementation::GetTextureMapKey(int purpose) const {
    if (mMaterial == nullptr || purpose < 0 || purpose >= KivTexturePurpose::SlotCount) return {};
    const KivTextureMatProp& map = mMaterial->maps[purpose];
    // Layer id 0 is valid and yields "0".
    if (map.path[0] == 0 || map.layerID < 0) return {};
    return MakeStdStringFrom<int>(map.layerID);
}
