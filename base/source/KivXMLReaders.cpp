/*
 * Finds a named child element, queries its attributes through TinyXML and converts what it reads
 * to the caller's type. The scalar number and Boolean readers share the path through ReadNumber,
 * where a missing attribute is a failure, while the colour and double point readers use
 * ComponentOrZero, where it counts as 0. Outputs are written only after the last test that can
 * fail, so a caller may preset a default and ignore the result.
 */
#include "base/source/KivXMLReaders.h"

#include <tinyxml.h>

#include <cstring>
#include <optional>
#include <type_traits>

#include "base/math/GmlVector.h"
#include "base/source/KivXMLPointReader.h"

namespace {

const TiXmlElement* NamedChild(TiXmlNode* node, const char* name) {
    if (node == nullptr || name == nullptr) return nullptr;
    // ToElement gives null for a node of another kind, the document itself included, so callers
    // pass the root element rather than the document.
    const TiXmlElement* parent = node->ToElement();
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}

// A typed attribute: nothing when it is missing, 0 when it does not start with a number.
template <typename Number>
std::optional<Number> QueryNumber(const TiXmlElement& element, const char* attribute) {
    Number value = 0;
    int result;
    // The integer query stops at the first character that cannot continue an integer: "1.9" gives
    // 1 here, where the double query gives 1.9.
    if constexpr (std::is_same_v<Number, double>)
        result = element.QueryDoubleAttribute(attribute, &value);
    else
        result = element.QueryIntAttribute(attribute, &value);
    if (result == TIXML_NO_ATTRIBUTE) return std::nullopt;
    return result == TIXML_SUCCESS ? value : Number{0};
}

// Number is the type the text is parsed as and Out the type stored, so a float is parsed as a
// double and then narrowed.
template <typename Number, typename Out>
bool ReadNumber(TiXmlNode* node, const char* name, const char* attribute, Out& out) {
    const TiXmlElement* child = NamedChild(node, name);
    if (child == nullptr) return false;
    const std::optional<Number> value = QueryNumber<Number>(*child, attribute);
    if (!value) return false;
    out = static_cast<Out>(*value);
    return true;
}

double ComponentOrZero(const TiXmlElement& element, const char* attribute) {
    return QueryNumber<double>(element, attribute).value_or(0.0);
}

}  // namespace

bool KivGetFloatFromXML(TiXmlNode* node, const char* name, float& out) {
    return ReadNumber<double>(node, name, "value", out);
}

bool KivGetDoubleFromXML(TiXmlNode* node, const char* name, double& out) {
    return ReadNumber<double>(node, name, "value", out);
}

bool KivGetIntegerFromXML(TiXmlNode* node, const char* name, int& out) {
    return ReadNumber<int>(node, name, "value", out);
}

bool KivGetIntegerFromXML(TiXmlNode* node, const char* name, unsigned int& out) {
    // Parsed as signed and then converted modulo 2^32, so "-1" is stored as 4294967295.
    return ReadNumber<int>(node, name, "value", out);
}

bool KivGetBooleanFromXML(TiXmlNode* node, const char* name, unsigned char& out) {
    int flag = 0;
    if (!ReadNumber<int>(node, name, "flag", flag)) return false;
    // Compared rather than cast, because 256 cast to an unsigned char would become 0, which means
    // false.
    out = flag != 0 ? 1 : 0;
    return true;
}

bool KivGetStringFromXML(TiXmlNode* node, const char* name, char* out, int size) {
    const TiXmlElement* child = NamedChild(node, name);
    // Sizes below 2 must go before the length test: there, a size of 0 or less would turn into a
    // huge unsigned limit and let a value of nearly any length through.
    if (child == nullptr || out == nullptr || size < 2) return false;
    const char* value = child->Attribute("value");
    if (value == nullptr) return false;
    const size_t length = std::strlen(value);
    if (length > static_cast<size_t>(size) - 1) return false;
    std::memcpy(out, value, length + 1);
    return true;
}

bool KivGetRGBFromXML(TiXmlNode* node, const char* name, KivColor& out) {
    const TiXmlElement* child = NamedChild(node, name);
    if (child == nullptr) return false;
    out.red = static_cast<float>(ComponentOrZero(*child, "R"));
    out.green = static_cast<float>(ComponentOrZero(*child, "G"));
    out.blue = static_cast<float>(ComponentOrZero(*child, "B"));
    return true;
}

bool KivGet3DPointDoubleFromXML(TiXmlNode* node, const char* name, double* out) {
    const TiXmlElement* child = NamedChild(node, name);
    if (child == nullptr || out == nullptr) return false;
    out[0] = ComponentOrZero(*child, "X");
    out[1] = ComponentOrZero(*child, "Y");
    out[2] = ComponentOrZero(*child, "Z");
    return true;
}

bool KivGet3DPointFromXML(TiXmlNode* node, const char* name, float (&out)[3]) {
    if (node == nullptr || name == nullptr) return false;
    gml::Vector<4, float, gml::Simd> point;
    if (!Get3DPointFromXMLElement(point, name, node->ToElement())) return false;
    out[0] = point.x();
    out[1] = point.y();
    out[2] = point.z();
    return true;
}
