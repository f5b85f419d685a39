/*
 * Turns child elements of a TinyXML tree into colours, numbers, flags and points, and appends such
 * values as children again. A reader looks up the first child with the given key and writes its
 * output only once it has found what it requires, so a caller can load over defaults and ignore
 * the result. The forms with a default build on this by storing the fallback first. The writers
 * use the attribute names that the readers look for, so both sides have to change together.
 */
#include "ui/source/widgets/KivWidgetColorScheme.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

// Lies outside 0 to 255, so an R, G or B that is missing or has no readable integer fails the
// range check.
constexpr int kUnread = -1;
constexpr int kOpaque = 255;
constexpr float kChannelScale = 255.0f;

bool InByteRange(int value) {
    return value >= 0 && value <= 255;
}

int ToByte(float component) {
    // Rounds before limiting: 0.5 gives 127.5 and then 128, while 1.2 gives 306 and ends as 255.
    // The long literals match lround's result, since std::clamp needs one type for all three
    // arguments.
    return static_cast<int>(std::clamp(std::lround(component * kChannelScale), 0L, 255L));
}

}  // namespace

bool KivWidgetColorScheme::LoadScheme(const char*) {
    return false;
}

TiXmlElement KivWidgetColorScheme::CreateXMLElement() const {
    return TiXmlElement("test1");
}

TiXmlElement* KivWidgetColorScheme::GetParamGroupXMLElement(const char* groupName,
                                                            const char* documentName) {
    return KivGetParamGroupXMLElement(mProvider, groupName, documentName);
}

TiXmlElement* KivGetParamGroupXMLElement(KivXMLDocProvider* provider, const char* groupName,
                                         const char* documentName) {
    if (provider == nullptr || groupName == nullptr) return nullptr;
    TiXmlDocument* document = provider->GetXMLDoc(documentName);
    if (document == nullptr) return nullptr;
    // The element remains part of the provider's document, so the pointer is good only as long as
    // that document keeps it.
    return document->FirstChildElement(groupName);
}

bool GetColorFromXMLElement(gml::Vector4f& colour, const char* key, const TiXmlElement* parent) {
    if (key == nullptr || parent == nullptr) return false;
    const TiXmlElement* child = parent->FirstChildElement(key);
    if (child == nullptr) return false;
    int red = kUnread, green = kUnread, blue = kUnread, alpha = kUnread;
    child->QueryIntAttribute("R", &red);
    child->QueryIntAttribute("G", &green);
    child->QueryIntAttribute("B", &blue);
    if (child->QueryIntAttribute("A", &alpha) == TIXML_NO_ATTRIBUTE) alpha = kOpaque;
    // Alpha may be negative: the accepted range is -255 to 255.
    if (!InByteRange(red) || !InByteRange(green) || !InByteRange(blue) || alpha < -255 ||
        alpha > 255)
        return false;
    // Dividing by a float avoids integer division: 128 becomes about 0.502. An alpha of -51
    // becomes -0.2, which ToByte would write back as 0.
    colour = gml::Vector4f(red / kChannelScale, green / kChannelScale, blue / kChannelScale,
                           alpha / kChannelScale);
    return true;
}

namespace {

const TiXmlElement* Child(const char* key, const TiXmlElement* parent) {
    if (key == nullptr || parent == nullptr) return nullptr;
    return parent->FirstChildElement(key);
}

// The attribute as a double: 0 for text that is not a number; false when it is missing.
bool ReadNumber(const TiXmlElement* element, const char* attribute, double& value) {
    const char* text = element->Attribute(attribute);
    if (text == nullptr) return false;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // strtod accepts a leading number, so "2.5px" gives 2.5; end equals text only when nothing
    // could be converted.
    value = end == text ? 0.0 : parsed;
    return true;
}

}  // namespace

bool GetFloatValueFromXMLElement(float& value, const char* key, const TiXmlElement* parent) {
    const TiXmlElement* child = Child(key, parent);
    // Read into a local double, so value is replaced only after the attribute has been found.
    double parsed = 0.0;
    if (child == nullptr || !ReadNumber(child, "value", parsed)) return false;
    value = static_cast<float>(parsed);
    return true;
}

bool GetFloatValueFromXMLElementWithDefault(float& value, float fallback, const char* key,
                                            const TiXmlElement* parent) {
    value = fallback;
    return GetFloatValueFromXMLElement(value, key, parent);
}

bool GetDoubleValueFromXMLElement(double& value, const char* key, const TiXmlElement* parent) {
    const TiXmlElement* child = Child(key, parent);
    return child != nullptr && ReadNumber(child, "value", value);
}

bool GetBooleanValueFromXMLElement(bool& flag, const char* key, const TiXmlElement* parent) {
    const TiXmlElement* child = Child(key, parent);
    if (child == nullptr) return false;
    const char* text = child->Attribute("flag");
    if (text == nullptr) return false;
    // Text such as "true" converts to 0 and so clears the flag, while "2" sets it.
    flag = std::strtol(text, nullptr, 10) != 0;
    return true;
}

bool GetBooleanValueFromXMLElementWithDefault(bool& flag, bool fallback, const char* key,
                                              const TiXmlElement* parent) {
    flag = fallback;
    return GetBooleanValueFromXMLElement(flag, key, parent);
}

bool Get3DPointFromXMLElement(gml::Vector4f& point, const char* key, const TiXmlElement* parent) {
    const TiXmlElement* child = Child(key, parent);
    if (child == nullptr) return false;
    double x = 0.0, y = 0.0, z = 0.0;
    // The results are ignored because the zeros above stand in for absent coordinates: a child
    // with just Y="3" gives (0, 3, 0).
    ReadNumber(child, "X", x);
    ReadNumber(child, "Y", y);
    ReadNumber(child, "Z", z);
    point = gml::Point(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return true;
}

bool Get3DPointFromXMLElementWithDefault(gml::Vector4f& point, const gml::Vector4f& fallback,
                                         const char* key, const TiXmlElement* parent) {
    point = fallback;
    return Get3DPointFromXMLElement(point, key, parent);
}

bool KivGetStringAttributeFromXMLElement(char* buffer, int size, const TiXmlElement* element,
                                         const char* attribute) {
    // The lower limit on size also keeps size - 1 positive for the unsigned comparison further
    // down.
    if (buffer == nullptr || size < 2 || element == nullptr || attribute == nullptr) return false;
    const char* text = element->Attribute(attribute);
    if (text == nullptr) return false;
    const std::size_t length = std::strlen(text);
    // Text that is too long is refused, not cut: a size of 8 takes at most 7 characters, and on
    // failure the buffer stays as it was.
    if (length > static_cast<std::size_t>(size - 1)) return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

void AddFloatValueToXMLParentNode(float value, const char* key, TiXmlElement* parent) {
    if (key == nullptr || parent == nullptr) return;
    TiXmlElement child(key);
    child.SetDoubleAttribute("value", value);
    // TinyXML stores a copy, so the local child may go out of scope. A second call with the same
    // key adds another child, and the readers go on finding the first.
    parent->InsertEndChild(child);
}

void AddBooleanValueToXMLParentNode(bool flag, const char* key, TiXmlElement* parent) {
    if (key == nullptr || parent == nullptr) return;
    TiXmlElement child(key);
    child.SetAttribute("flag", flag ? 1 : 0);
    parent->InsertEndChild(child);
}

void Add3DPointValueToXMLParentNode(const gml::Vector4f& point, const char* key,
                                    TiXmlElement* parent) {
    if (key == nullptr || parent == nullptr) return;
    TiXmlElement child(key);
    // The w component is not written; the reader rebuilds the point with w = 1.
    child.SetDoubleAttribute("X", point.x());
    child.SetDoubleAttribute("Y", point.y());
    child.SetDoubleAttribute("Z", point.z());
    parent->InsertEndChild(child);
}

bool GetColorFromXMLElementWithDefault(gml::Vector4f& colour, const gml::Vector4f& fallback,
                                       const char* key, const TiXmlElement* parent) {
    colour = fallback;
    return GetColorFromXMLElement(colour, key, parent);
}

void AddColorValueToXMLParentNode(const gml::Vector4f& colour, const char* key,
                                  TiXmlElement* parent) {
    if (key == nullptr || parent == nullptr) return;
    TiXmlElement child(key);
    child.SetAttribute("R", ToByte(colour[0]));
    child.SetAttribute("G", ToByte(colour[1]));
    child.SetAttribute("B", ToByte(colour[2]));
    child.SetAttribute("A", ToByte(colour[3]));
    parent->InsertEndChild(child);
}
