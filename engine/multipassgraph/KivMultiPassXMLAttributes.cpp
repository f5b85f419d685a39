/*
 * Copies attribute values into fixed buffers and interprets switch texts and names.
 * GetStringFromAttribute does the lookup and the length check; the Throw, Warn and Silent forms
 * call it and only turn its code into their own way of reporting. A value is stored whole or not
 * at all, so no caller sees a shortened name.
 */
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>

#include "engine/multipassgraph/KivMultiPassException.h"

namespace {

constexpr size_t kLongestSwitchText = 254;

void Empty(char* buffer, int size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
}

}  // namespace

int GetStringFromAttribute(const TiXmlElement* element, const char* name, char* buffer, int size) {
    Empty(buffer, size);
    if (element == nullptr) return kKivMPNoElement;
    const char* value = element->Attribute(name);
    if (value == nullptr) return kKivMPAttributeMissing;
    const size_t length = std::strlen(value);
    // The terminator needs a byte, so a 256-byte buffer takes 255 characters and refuses 256.
    // Testing size < 1 first keeps a negative size from becoming huge in the cast.
    if (buffer == nullptr || size < 1 || length >= static_cast<size_t>(size))
        return kKivMPValueTooLong;
    std::memcpy(buffer, value, length + 1);
    return 0;
}

void GetStringFromAttributeThrow(const TiXmlElement* element, const char* name, char* buffer,
                                 int size) {
    const int code = GetStringFromAttribute(element, name, buffer, size);
    // Handled apart because At takes the element, and here there is none.
    if (code == kKivMPNoElement) throw KivMultiPassException::NoElement(name);
    if (code != 0) throw KivMultiPassException::At(code, element, name);
}

void GetStringFromAttributeWarn(const TiXmlElement* element, const char* name, char* buffer,
                                int size) {
    if (GetStringFromAttribute(element, name, buffer, size) != 0) Empty(buffer, size);
}

bool GetStringFromAttributeSilent(const TiXmlElement* element, const char* name, char* buffer,
                                  int size) {
    if (GetStringFromAttribute(element, name, buffer, size) == 0) return true;
    Empty(buffer, size);
    return false;
}

uint8_t GetBooleanValueFromTextElement(const TiXmlElement* element, uint8_t defaultValue) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
    if (text == nullptr || text[0] == '\0' || std::strlen(text) > kLongestSwitchText)
        return defaultValue;
    // These are substring tests, so the order decides mixed texts: "10" and "0.1" both give 1,
    // while "TRUE" matches nothing and gives the default.
    if (std::strstr(text, "true") != nullptr) return 1;
    if (std::strchr(text, '1') != nullptr) return 1;
    if (std::strstr(text, "false") != nullptr) return 0;
    if (std::strchr(text, '0') != nullptr) return 0;
    return defaultValue;
}

// Two null names count as the same; a null and a string do not. The casts to unsigned char are
// needed because tolower is undefined for negative char values.
bool KivSameName(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // At least one string has ended here, so equality means both have: "abc" against "abcd"
    // compares the terminator with 'd' and fails.
    return *a == *b;
}
