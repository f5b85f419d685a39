#include "ui/source/widgets/KivWidgetColorScheme.h"

#include <algorithm>
#include <cmath>

#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

constexpr int kUnread = -1;
constexpr int kOpaque = 255;
constexpr float kChannelScale = 255.0f;

bool InByteRange(int value) {
    return value >= 0 && value <= 255;
}

int ToByte(float component) {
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
    if (mProvider == nullptr || groupName == nullptr) return nullptr;
    TiXmlDocument* document = mProvider->GetXMLDoc(documentName);
    if (document == nullptr) return nullptr;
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
    colour = gml::Vector4f(red / kChannelScale, green / kChannelScale, blue / kChannelScale,
                           alpha / kChannelScale);
    return true;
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
