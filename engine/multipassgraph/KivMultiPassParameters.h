#pragma once
// Lookups in a node's list of parameters: keys compare case-insensitively and the first
// match wins. A lookup that finds nothing, or a value of another type, answers false and
// leaves the output cleared (0, empty, null, or texture 47789 with a zero rectangle).

#include <vector>

#include "engine/multipassgraph/KivMultiPassRecords.h"

using KivActualParameterList = std::vector<KivActualParameter>;

const KivActualParameter* FindActualParameter(const KivActualParameterList& list, const char* name);
bool GetParameterValueInt32(const KivActualParameterList& list, const char* name, int32_t* out);
bool GetParameterValueFloat(const KivActualParameterList& list, const char* name, float* out);
bool GetParameterValuePointer(const KivActualParameterList& list, const char* name, void** out);
// Copies at most 255 characters into out, which holds at least 256.
bool GetParameterValueString(const KivActualParameterList& list, const char* name, char* out);
// True for a kernel result whose texture GL knows; a result with a dead texture is logged
// and copied into out all the same.
bool GetParameterValueKernelResult(const KivActualParameterList& list, const char* name,
                                   KivGLKernelResult* out);
KivRenderSettings* GetParameterValueRenderSettings(const KivActualParameterList& list,
                                                   const char* name);
