/*
 * Typed reads from a node's parameter list. Each typed getter goes through FindOfType, which takes
 * the first entry whose key matches and then checks its type tag, so the union member read is the
 * one the tag names. The getters with an output write it on a miss too, so a caller that ignores
 * the answer still has a defined value. The kernel-result getter also asks GL and therefore needs
 * a current context.
 */
#include "engine/multipassgraph/KivMultiPassParameters.h"

#include <GL/glew.h>

#include <cstdio>

#include "base/source/KivLog.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"

namespace {

// The type is tested after the name search, so a first match of another type hides later entries:
// with an int "size" ahead of a float "size", a float lookup of "size" fails.
const KivActualParameter* FindOfType(const KivActualParameterList& list, const char* name,
                                     int32_t type) {
    const KivActualParameter* found = FindActualParameter(list, name);
    return found != nullptr && found->type == type ? found : nullptr;
}

}  // namespace

// The pointer leads into the list's own storage and dangles once the vector grows or is destroyed.
const KivActualParameter* FindActualParameter(const KivActualParameterList& list,
                                              const char* name) {
    if (name == nullptr) return nullptr;
    for (const KivActualParameter& p : list)
        if (KivSameName(p.key, name)) return &p;
    return nullptr;
}

bool GetParameterValueInt32(const KivActualParameterList& list, const char* name, int32_t* out) {
    const KivActualParameter* p = FindOfType(list, name, kKivMPInt);
    *out = p != nullptr ? p->value.i : 0;
    return p != nullptr;
}

bool GetParameterValueFloat(const KivActualParameterList& list, const char* name, float* out) {
    const KivActualParameter* p = FindOfType(list, name, kKivMPFloat);
    *out = p != nullptr ? p->value.f : 0.0f;
    return p != nullptr;
}

bool GetParameterValuePointer(const KivActualParameterList& list, const char* name, void** out) {
    const KivActualParameter* p = FindOfType(list, name, kKivMPPointer);
    *out = p != nullptr ? p->value.pointer : nullptr;
    return p != nullptr;
}

bool GetParameterValueString(const KivActualParameterList& list, const char* name, char* out) {
    const KivActualParameter* p = FindOfType(list, name, kKivMPString);
    // Passing the value through "%s" keeps percent signs in it from being read as format
    // directives.
    std::snprintf(out, kKivMPNameBytes, "%s", p != nullptr ? p->value.s : "");
    return p != nullptr;
}

bool GetParameterValueKernelResult(const KivActualParameterList& list, const char* name,
                                   KivGLKernelResult* out) {
    *out = KivGLKernelResult{};
    const KivActualParameter* p = FindOfType(list, name, kKivMPKernelResult);
    if (p == nullptr) return false;
    *out = p->value.result;
    // GL answers true only for names that have been bound at least once, so a name fresh from
    // glGenTextures fails here too.
    if (glIsTexture(out->texture) == GL_TRUE) return true;
    writeXMLlog(
        "ERROR: BAD TEXTURE ID (%d) Parsed from actual parameter vector (paramName = %s)!\n",
        static_cast<int>(out->texture), name);
    return false;
}

// A null answer can mean a missing entry, another type or a stored null pointer.
KivRenderSettings* GetParameterValueRenderSettings(const KivActualParameterList& list,
                                                   const char* name) {
    const KivActualParameter* p = FindOfType(list, name, kKivMPRenderSettings);
    return p != nullptr ? p->value.settings : nullptr;
}
