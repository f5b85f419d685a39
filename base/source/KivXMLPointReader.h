#pragma once
// Reads a 3D point from an XML element: the first child element of the given name, with
// the attributes "X", "Y" and "Z". Used by the on-canvas controls' style sheets and by the
// foundation's XML value readers.

#include "base/math/GmlVector.h"

class TiXmlElement;

// False when name or parent is null or parent has no child element of that name;
// otherwise out = (X, Y, Z, 1), each coordinate read as a double and 0 when missing or
// not a number, and true.
bool Get3DPointFromXMLElement(gml::Vector<4, float, gml::Simd>& out, const char* name,
                              TiXmlElement* parent);
