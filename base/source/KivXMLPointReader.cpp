/*
 * Builds a homogeneous point from the first matching child element, and writes the output only
 * once that child is found, so a false result leaves the caller's value as it was.
 */
#include "base/source/KivXMLPointReader.h"

#include <tinyxml.h>

namespace {

double CoordinateOrZero(const TiXmlElement& element, const char* attribute) {
    double value = 0.0;
    // A missing attribute and one without a number both fail the query.
    return element.QueryDoubleAttribute(attribute, &value) == TIXML_SUCCESS ? value : 0.0;
}

}  // namespace

bool Get3DPointFromXMLElement(gml::Vector<4, float, gml::Simd>& out, const char* name,
                              TiXmlElement* parent) {
    if (name == nullptr || parent == nullptr) return false;
    const TiXmlElement* point = parent->FirstChildElement(name);
    if (point == nullptr) return false;
    out = gml::Vector<4, float, gml::Simd>(CoordinateOrZero(*point, "X"),
                                           CoordinateOrZero(*point, "Y"),
                                           CoordinateOrZero(*point, "Z"), 1.0);
    return true;
}
