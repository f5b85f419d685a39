#pragma once
// A small table of RGBA colours looked up by integer code: the mesh-repair colours, one per
// repair vertex type, which the GL scene renderer builds from its colour scheme. Copies
// share one colour array. Codes outside the table read as transparent black and are
// ignored when written.

#include <memory>

#include "base/math/GmlVector.h"

class TulColorLookupTable {
  public:
    // count colours, all (0, 0, 0, 0); a count below 1 gives an empty table.
    explicit TulColorLookupTable(int count);
    virtual ~TulColorLookupTable() = default;

    void AssignColor(int i, const gml::Vector4f& colour);
    gml::Vector4f ColorLookup(int i) const;
    int Count() const { return mCount; }

  private:
    std::shared_ptr<gml::Vector4f[]> mColors;  // 16-byte aligned
    int mCount = 0;
};
