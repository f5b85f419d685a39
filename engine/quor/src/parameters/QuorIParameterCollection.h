#pragma once
// The interface through which the application configures every ray-tracer object by named,
// typed parameters, without knowing the concrete class. The renderer, camera, film, light,
// shader, background, texture, transformer, clipper and scene interfaces build on it.
//
// Parameters are addressed by index (registration order) or by exact, case-sensitive name.
// Every set and get answers false for an index outside the table or an unknown name. Sets copy
// at most the parameter's count of values, stamp the change and notify the owner; gets copy all
// count values into the caller's buffer, which must have room for them. Parameters belong to the
// application's thread and must not be set while a render runs.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"
#include "engine/quor/src/parameters/QuorDataTypes.h"

namespace Quor {

class ITexture2D;

class IParameterCollection : public virtual RefCountedObject {
  public:
    virtual int getNumberOfParameters() const = 0;
    // Fills the name (the collection's own copy: do not free it), interpretation, type and
    // count of one parameter.
    virtual bool getParamInfo(int index, char** name, eDataInterp* interp, eDataType* type,
                              int* count) = 0;
    // The first parameter of exactly that name, or -1.
    virtual int getParamIndex(const char* name) = 0;

    virtual bool setParam(int index, int value) = 0;
    virtual bool setParam(const char* name, int value) = 0;
    virtual bool setParam(int index, bool value) = 0;
    virtual bool setParam(const char* name, bool value) = 0;
    virtual bool setParam(int index, const bool* values, int n) = 0;
    virtual bool setParam(const char* name, const bool* values, int n) = 0;
    virtual bool setParam(int index, float x) = 0;
    virtual bool setParam(const char* name, float x) = 0;
    virtual bool setParam(int index, float x, float y) = 0;
    virtual bool setParam(const char* name, float x, float y) = 0;
    virtual bool setParam(int index, float x, float y, float z) = 0;
    virtual bool setParam(const char* name, float x, float y, float z) = 0;
    virtual bool setParam(int index, float x, float y, float z, float w) = 0;
    virtual bool setParam(const char* name, float x, float y, float z, float w) = 0;
    virtual bool setParam(int index, double x) = 0;
    virtual bool setParam(const char* name, double x) = 0;
    virtual bool setParam(int index, double x, double y, double z, double w) = 0;
    virtual bool setParam(const char* name, double x, double y, double z, double w) = 0;
    virtual bool setParam(int index, const float* values, int n) = 0;
    virtual bool setParam(const char* name, const float* values, int n) = 0;
    virtual bool setParam(int index, const double* values, int n) = 0;
    virtual bool setParam(const char* name, const double* values, int n) = 0;
    virtual bool setParam(int index, const char* text, int n) = 0;
    virtual bool setParam(const char* name, const char* text, int n) = 0;
    virtual bool setParam(int index, const int* values, int n) = 0;
    virtual bool setParam(const char* name, const int* values, int n) = 0;
    virtual bool setParam(int index, Ref<ITexture2D> texture) = 0;
    virtual bool setParam(const char* name, Ref<ITexture2D> texture) = 0;

    virtual bool getParam(int index, bool* values) = 0;
    virtual bool getParam(const char* name, bool* values) = 0;
    virtual bool getParam(int index, char* text) = 0;
    virtual bool getParam(const char* name, char* text) = 0;
    virtual bool getParam(int index, int* values) = 0;
    virtual bool getParam(const char* name, int* values) = 0;
    virtual bool getParam(int index, float* values) = 0;
    virtual bool getParam(const char* name, float* values) = 0;
    virtual bool getParam(int index, double* values) = 0;
    virtual bool getParam(const char* name, double* values) = 0;
    virtual bool getParam(int index, Ref<ITexture2D>& texture) = 0;
    virtual bool getParam(const char* name, Ref<ITexture2D>& texture) = 0;

    ~IParameterCollection() override = default;
};

}  // namespace Quor
