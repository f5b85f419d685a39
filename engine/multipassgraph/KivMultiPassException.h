#pragma once
// What went wrong while a multi-pass graph document was read: a code, the tag and line of
// the element at fault, the attribute or child element concerned and, for a rejected
// value, that value. Thrown by value inside the reader and caught there; nothing of it
// leaves InitializeFromXMLfile. Lines count from 1, as the XML parser counts them.
//
// Strings are always NUL-terminated; longer texts are cut to 255 characters.

#include <cstdint>

class TiXmlElement;

enum KivMultiPassErrorCode : int32_t {
    kKivMPAttributeMissing = -1,
    kKivMPValueRejected = -2,
    kKivMPNoElement = -3,  // an internal error: no element was given
    kKivMPValueTooLong = -4,
    kKivMPChildMissing = -5,
};

struct KivMultiPassException {
    static constexpr int kTextBytes = 256;

    int32_t code = 0;
    char node[kTextBytes] = {};  // tag of the element at fault
    int32_t line = 0;            // that element's line; -1 for kKivMPNoElement
    char item[kTextBytes] = {};  // attribute or child element at fault
    char extra[kTextBytes] = {};

    // The element's tag and line, or (null element) an empty tag and line 0.
    static KivMultiPassException At(int32_t code, const TiXmlElement* element, const char* item,
                                    const char* extra = "");
    // kKivMPNoElement: empty tag, line -1.
    static KivMultiPassException NoElement(const char* item = "");
};

// Writes the exception to the XML log, one text per code.
void LogException(const KivMultiPassException& e);
