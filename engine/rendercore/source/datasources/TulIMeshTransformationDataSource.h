#pragma once
// The placement of one mesh: its object-to-world matrix, for column vectors (a point p
// maps to M·p, the translation in the last column).

#include "base/math/GmlMatrix.h"
#include "engine/rendercore/source/datasources/TulIDataSource.h"

class TulIMeshTransformationDataSource : public TulIDataSource {
  public:
    virtual gml::Matrix4f GetMeshMatrix() const = 0;
};
