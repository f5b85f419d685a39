/*
 * Reads one parameter of a multi-pass graph from the attributes of its XML element. The key is
 * stored first, then the type word picks which member of the value is filled and how its text is
 * converted. Render settings are the exception: the master renderer builds them from child
 * elements. Errors leave by exception, so a parameter may be half written when the caller catches
 * one.
 */
#include <tinyxml.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassException.h"
#include "engine/multipassgraph/KivMultiPassRecords.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"

namespace {

// The leading decimal integer, 0 when there is none, held to 32 bits.
int32_t LeadingInteger(const char* text) {
    // strtoll stops at the first non-digit and saturates at its own limits, so the clamp below
    // also covers huge texts: "12px" gives 12, "3000000000" gives 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(value < INT32_MIN   ? INT32_MIN
                                : value > INT32_MAX ? INT32_MAX
                                                    : value);
}

}  // namespace

void KivActualParameter::ParseActualParameterXMLElementThrow(const TiXmlElement* element,
                                                             KivMasterRenderer* master) {
    if (element == nullptr) throw KivMultiPassException::NoElement();
    GetStringFromAttributeThrow(element, "key", key, sizeof key);
    char typeText[kKivMPNameBytes];
    if (!GetStringFromAttributeSilent(element, "type", typeText, sizeof typeText))
        std::snprintf(typeText, sizeof typeText, "string");
    if (KivSameName(typeText, "int")) {
        type = kKivMPInt;
    } else if (KivSameName(typeText, "string")) {
        type = kKivMPString;
    } else if (KivSameName(typeText, "float")) {
        type = kKivMPFloat;
    } else if (KivSameName(typeText, "render_settings")) {
        if (master == nullptr) throw KivMultiPassException::NoElement("render_settings");
        type = kKivMPRenderSettings;
        value.settings = master->RegisterAndParseRenderSettingsThrow(element);
        // Returns before the "value" attribute is demanded, which settings do not need; the master
        // keeps ownership of the object pointed to.
        return;
    } else {
        throw KivMultiPassException::At(kKivMPValueRejected, element, "type", typeText);
    }
    char text[kKivMPNameBytes];
    GetStringFromAttributeThrow(element, "value", text, sizeof text);
    if (type == kKivMPString)
        std::snprintf(value.s, sizeof value.s, "%s", text);
    else if (type == kKivMPFloat)
        value.f = std::strtof(text, nullptr);
    else
        value.i = LeadingInteger(text);
}
