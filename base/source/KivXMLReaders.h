#pragma once
// Readers that take one named value out of a parsed XML document.
//
// Each reader looks for the first child element of the given node whose name matches
// exactly, and reads that child's attributes:
//   float, double, integers  <N value="1.5"/>
//   Boolean                  <N flag="1"/>    (any non-zero integer is true)
//   string                   <N value="text"/>
//   RGB colour               <N R=".." G=".." B=".."/>
//   3D point                 <N X=".." Y=".." Z=".."/>
// A number is read from the start of the attribute text (leading white space allowed,
// anything after the number ignored).
//
// Every reader returns false, leaving its output unchanged, when the node is null or not
// an element, the name is null, or no child of that name exists. A number reader also
// returns false, unchanged, when its attribute is missing; an attribute that does not
// start with a number gives 0 and true. The colour and point readers are true whenever the
// child exists, each missing or unreadable component being 0.

#include "base/math/KivValueTypes.h"

class TiXmlNode;

bool KivGetFloatFromXML(TiXmlNode* node, const char* name, float& out);
bool KivGetDoubleFromXML(TiXmlNode* node, const char* name, double& out);
bool KivGetIntegerFromXML(TiXmlNode* node, const char* name, int& out);
bool KivGetIntegerFromXML(TiXmlNode* node, const char* name, unsigned int& out);
// out = 1 when "flag" is a non-zero integer, else 0.
bool KivGetBooleanFromXML(TiXmlNode* node, const char* name, unsigned char& out);
// Copies "value" whole with its terminator; false, copying nothing, when size is below 2
// or the value has more than size - 1 characters.
bool KivGetStringFromXML(TiXmlNode* node, const char* name, char* out, int size);
bool KivGetRGBFromXML(TiXmlNode* node, const char* name, KivColor& out);
bool KivGet3DPointDoubleFromXML(TiXmlNode* node, const char* name, double* out);
bool KivGet3DPointFromXML(TiXmlNode* node, const char* name, float (&out)[3]);
