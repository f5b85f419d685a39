#pragma once
// The base of the on-canvas widgets' colour schemes and style sheets: a record of colours
// and sizes with built-in defaults that a document of the host ("oncanvascontrols.xml")
// may override, one top-level element per widget family, one child per value named by its
// key. A value that the document lacks or gives malformed keeps its default.
//
// Colours are (R, G, B, A) floats; in the document they are the attributes "R", "G", "B"
// and optional "A", integers 0 to 255 (a missing "A" is 255), read as value / 255.
//
// The provider is borrowed and used only while a scheme loads; the caller may clear it and
// delete the provider afterwards. Schemes hold SIMD colours: allocate them 16-byte aligned.

#include <tinyxml.h>

#include "base/math/GmlVector.h"

class KivXMLDocProvider;

class KivWidgetColorScheme {
  public:
    explicit KivWidgetColorScheme(KivXMLDocProvider* provider) : mProvider(provider) {}
    virtual ~KivWidgetColorScheme() = default;
    // Copies share the provider: the overlays hand widgets per-frame copies.
    KivWidgetColorScheme(const KivWidgetColorScheme&) = default;
    KivWidgetColorScheme& operator=(const KivWidgetColorScheme&) = default;

    virtual void InitializeDefaultScheme() {}
    // Reads the scheme's element of the named document; false when it is missing.
    virtual bool LoadScheme(const char* documentName);
    // The scheme as a document element named like its group.
    virtual TiXmlElement CreateXMLElement() const;

    // The first child element of the document named groupName; null without a provider or
    // a document, or when there is no such element.
    TiXmlElement* GetParamGroupXMLElement(const char* groupName, const char* documentName);

    KivXMLDocProvider* GetXMLDocProvider() const { return mProvider; }
    void SetXMLDocProvider(KivXMLDocProvider* provider) { mProvider = provider; }

  protected:
    KivXMLDocProvider* mProvider;
};

// The first child element named groupName of the provider's document; null without a
// provider, a name or a document.
TiXmlElement* KivGetParamGroupXMLElement(KivXMLDocProvider* provider, const char* groupName,
                                         const char* documentName);

// The colour of parent's first child named key. Stored only when R, G and B lie in 0 to
// 255 and A in -255 to 255; otherwise, or without a key, parent or child, false and the
// colour is unchanged.
bool GetColorFromXMLElement(gml::Vector4f& colour, const char* key, const TiXmlElement* parent);
// colour = fallback, then as above.
bool GetColorFromXMLElementWithDefault(gml::Vector4f& colour, const gml::Vector4f& fallback,
                                       const char* key, const TiXmlElement* parent);
// The "value" of parent's child key as a float: a missing attribute leaves value and gives
// false; a value that is not a number stores 0 and gives true.
bool GetFloatValueFromXMLElement(float& value, const char* key, const TiXmlElement* parent);
// value = fallback, then as above.
bool GetFloatValueFromXMLElementWithDefault(float& value, float fallback, const char* key,
                                            const TiXmlElement* parent);
bool GetDoubleValueFromXMLElement(double& value, const char* key, const TiXmlElement* parent);
// The integer "flag": non-zero is true, a non-number false; missing gives false, flag kept.
bool GetBooleanValueFromXMLElement(bool& flag, const char* key, const TiXmlElement* parent);
bool GetBooleanValueFromXMLElementWithDefault(bool& flag, bool fallback, const char* key,
                                              const TiXmlElement* parent);
// "X", "Y", "Z" as numbers (0 each when missing), w = 1; true when the child exists.
bool Get3DPointFromXMLElement(gml::Vector4f& point, const char* key, const TiXmlElement* parent);
bool Get3DPointFromXMLElementWithDefault(gml::Vector4f& point, const gml::Vector4f& fallback,
                                         const char* key, const TiXmlElement* parent);
// Copies the attribute with its terminating zero when it fits in size bytes (size ≥ 2).
bool KivGetStringAttributeFromXMLElement(char* buffer, int size, const TiXmlElement* element,
                                         const char* attribute);

// Appends <key R=".." G=".." B=".." A=".."/>, each component × 255 rounded and limited to
// 0 to 255.
void AddColorValueToXMLParentNode(const gml::Vector4f& colour, const char* key,
                                  TiXmlElement* parent);
void AddFloatValueToXMLParentNode(float value, const char* key, TiXmlElement* parent);
void AddBooleanValueToXMLParentNode(bool flag, const char* key, TiXmlElement* parent);
void Add3DPointValueToXMLParentNode(const gml::Vector4f& point, const char* key,
                                    TiXmlElement* parent);
