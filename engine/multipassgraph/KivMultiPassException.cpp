/*
 * Builds the error values that the graph reader throws and turns them into log text. The factories
 * copy the tag, line and names out of the XML element, so a caught error no longer depends on the
 * parsed document. LogException then picks the wording by code and reads just the fields which
 * that code fills.
 */
#include "engine/multipassgraph/KivMultiPassException.h"

#include <tinyxml.h>

#include <cstdio>

#include "base/source/KivLog.h"

namespace {

// Accepts null as empty text. Taking the array by reference fixes the size at compile time, and
// snprintf terminates the result: a 300-character value keeps its first 255.
void CopyCut(char (&to)[KivMultiPassException::kTextBytes], const char* from) {
    std::snprintf(to, sizeof to, "%s", from != nullptr ? from : "");
}

}  // namespace

// The texts must be copied, not pointed to: the TiXmlDocument is a local of the reader's try block
// and is destroyed before the handler runs.
KivMultiPassException KivMultiPassException::At(int32_t code, const TiXmlElement* element,
                                                const char* item, const char* extra) {
    KivMultiPassException e;
    e.code = code;
    CopyCut(e.node, element != nullptr ? element->Value() : "");
    e.line = element != nullptr ? element->Row() : 0;
    CopyCut(e.item, item);
    CopyCut(e.extra, extra);
    return e;
}

KivMultiPassException KivMultiPassException::NoElement(const char* item) {
    KivMultiPassException e;
    e.code = kKivMPNoElement;
    e.line = -1;
    CopyCut(e.item, item);
    return e;
}

void LogException(const KivMultiPassException& e) {
    writeXMLlog("ERROR!!!!:      ");
    switch (e.code) {
        // Here node is the parent element and item the absent child, so the line printed is the
        // parent's.
        case kKivMPChildMissing:
            writeXMLlog("Required child element '%s' in node '%s' (line %d) is missing!\n", e.item,
                        e.node, e.line);
            writeXMLlog("\tParent Node Name: %s\n", e.node);
            writeXMLlog("\tParent Node line in XML file: %d\n", e.line);
            writeXMLlog("\tChild name: %s\n", e.item);
            writeXMLlog("\tExtra information: %s\n", e.extra);
            break;
        case kKivMPValueTooLong:
            writeXMLlog(
                "Attribute '%s' in a node '%s' (line %d) has a value that exceeds our limits!\n",
                e.item, e.node, e.line);
            writeXMLlog("\tNode Name: %s\n", e.node);
            writeXMLlog("\tNode line in XML file: %d\n", e.line);
            writeXMLlog("\tAttribute name: %s\n", e.item);
            break;
        case kKivMPNoElement:
            writeXMLlog("NULL Pointer. A likely internal error, or a very bad memory state\n");
            break;
        // The one case in which extra holds the refused value itself; for a missing child it is a
        // free remark.
        case kKivMPValueRejected:
            writeXMLlog("Attribute '%s' in node '%s' (line %d) must not have a value of '%s'!\n",
                        e.item, e.node, e.line, e.extra);
            writeXMLlog("\tNode Name: %s\n", e.node);
            writeXMLlog("\tNode line in XML file: %d\n", e.line);
            writeXMLlog("\tAttribute name: %s\n", e.item);
            writeXMLlog("\tBad Value %s\n", e.extra);
            break;
        case kKivMPAttributeMissing:
            writeXMLlog("Attribute '%s' in node '%s' (line %d) is missing!\n", e.item, e.node,
                        e.line);
            writeXMLlog("\tNode Name: %s\n", e.node);
            writeXMLlog("\tNode line in XML file: %d\n", e.line);
            writeXMLlog("\tAttribute name: %s\n", e.item);
            break;
        // Also reached by a default-constructed exception, whose code is 0.
        default:
            writeXMLlog("Unknown Exception. A likely internal error, or a very bad memory state\n");
            break;
    }
}
