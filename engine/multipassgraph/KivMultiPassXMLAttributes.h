#pragma once
// Reading attributes and switch texts of a multi-pass graph document into fixed buffers.
//
// Every getter first empties the buffer, then stores the value NUL-terminated only when it
// is shorter than size. They differ in how they report:
//   GetStringFromAttribute        0 stored; -3 no element, -1 missing, -4 too long
//   GetStringFromAttributeThrow   throws KivMultiPassException with those codes (the
//                                 element's tag and line, the attribute as item)
//   GetStringFromAttributeWarn    buffer left empty, nothing reported
//   GetStringFromAttributeSilent  true stored, else false
//
// Names compare case-insensitively: KivSameName is true for equal lengths that agree
// letter by letter ignoring case.

#include <cstdint>

class TiXmlElement;

int GetStringFromAttribute(const TiXmlElement* element, const char* name, char* buffer, int size);
void GetStringFromAttributeThrow(const TiXmlElement* element, const char* name, char* buffer,
                                 int size);
void GetStringFromAttributeWarn(const TiXmlElement* element, const char* name, char* buffer,
                                int size);
bool GetStringFromAttributeSilent(const TiXmlElement* element, const char* name, char* buffer,
                                  int size);

// The element's text as a switch: no element, no text, an empty text or one longer than
// 254 characters gives defaultValue; otherwise, tested in this order (case-sensitive),
// containing "true" gives 1, the character '1' gives 1, "false" 0, '0' 0, else the default.
uint8_t GetBooleanValueFromTextElement(const TiXmlElement* element, uint8_t defaultValue);

bool KivSameName(const char* a, const char* b);
