#pragma once
// One material of the scene as the renderers read it. Materials are numbered by their
// place in the material list: the material id of a triangle indexes it.

#include <string>

#include "engine/rendercore/source/datasources/TulIDataSource.h"

class TulIMaterialDataSource : public TulIDataSource {
  public:
    // Text form of the key of the material's texture for a texture purpose (0 to 31);
    // empty when the material has no such map or the map is disabled.
    virtual std::string GetTextureMapKey(int purpose) const = 0;
    virtual bool HasTransparency() const = 0;
};
