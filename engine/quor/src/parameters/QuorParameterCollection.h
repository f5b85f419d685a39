#pragma once
// The one implementation of IParameterCollection, carried as a base by every configurable
// ray-tracer object. The owner's constructor registers each parameter on a member of its own;
// the member's value at that moment is the default. The collection keeps one record per
// parameter (its own copy of the name, the type, the count, the interpretation and a pointer to
// the member) and copies values straight into and out of the member; render workers read the
// members directly.
//
// After every successful set the record and the collection are stamped with clock() and the
// owner's onParamChange(index) runs. Names are not checked for uniqueness: a second record of a
// name is never found by name.
//
// Values are never converted. A set or get whose value type differs from the registered one
// copies raw bytes, never more than the member's count values of its registered type (and, for
// a get, never more than count values of the caller's type); texture and numeric values never
// mix: such a call answers false. A CHAR parameter read as text always holds a terminator.
//
// Records live on the general heap; the list of them is a GrowableArray. Registration throws
// std::bad_alloc when there is no memory for a record, so an object is never half-configured.

#include <cstdint>
#include <memory>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/parameters/QuorDataTypes.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

// How a texture parameter's member is written and read. The two functions are made where the
// member's class is known (in the registering class's source), so this layer needs no texture
// class of its own.
struct TextureParamAccess {
    // Stores texture converted to the member's class (null when it is not one).
    void (*set)(void* member, ITexture2D* texture);
    void (*get)(const void* member, Ref<ITexture2D>& out);
};

template <class TextureClass>
struct TextureParamAccessFor {
    static void set(void* member, ITexture2D* texture) {
        *static_cast<Ref<TextureClass>*>(member) =
            Ref<TextureClass>(dynamic_cast<TextureClass*>(texture));
    }
    static void get(const void* member, Ref<ITexture2D>& out) {
        out = static_cast<const Ref<TextureClass>*>(member)->get();
    }
    static constexpr TextureParamAccess kAccess{&set, &get};
};

struct NamedParam {
    int64_t mTimeStamp;             // clock() of the last change
    std::unique_ptr<char[]> mName;  // the collection's own copy
    eDataType mType;
    int32_t mNumValues;
    eDataInterp mInterp;
    void* mpData;                               // the owner's member
    const TextureParamAccess* mpTextureAccess;  // TEXTURE parameters only
};

class ParameterCollection : public virtual IParameterCollection {
  public:
    ParameterCollection();
    ~ParameterCollection() override;
    ParameterCollection(const ParameterCollection&) = delete;
    ParameterCollection& operator=(const ParameterCollection&) = delete;

    int getNumberOfParameters() const override;
    bool getParamInfo(int index, char** name, eDataInterp* interp, eDataType* type,
                      int* count) override;
    int getParamIndex(const char* name) override;

    bool setParam(int index, int value) override;
    bool setParam(const char* name, int value) override;
    bool setParam(int index, bool value) override;
    bool setParam(const char* name, bool value) override;
    bool setParam(int index, const bool* values, int n) override;
    bool setParam(const char* name, const bool* values, int n) override;
    bool setParam(int index, float x) override;
    bool setParam(const char* name, float x) override;
    bool setParam(int index, float x, float y) override;
    bool setParam(const char* name, float x, float y) override;
    bool setParam(int index, float x, float y, float z) override;
    bool setParam(const char* name, float x, float y, float z) override;
    bool setParam(int index, float x, float y, float z, float w) override;
    bool setParam(const char* name, float x, float y, float z, float w) override;
    bool setParam(int index, double x) override;
    bool setParam(const char* name, double x) override;
    bool setParam(int index, double x, double y, double z, double w) override;
    bool setParam(const char* name, double x, double y, double z, double w) override;
    bool setParam(int index, const float* values, int n) override;
    bool setParam(const char* name, const float* values, int n) override;
    bool setParam(int index, const double* values, int n) override;
    bool setParam(const char* name, const double* values, int n) override;
    bool setParam(int index, const char* text, int n) override;
    bool setParam(const char* name, const char* text, int n) override;
    bool setParam(int index, const int* values, int n) override;
    bool setParam(const char* name, const int* values, int n) override;
    bool setParam(int index, Ref<ITexture2D> texture) override;
    bool setParam(const char* name, Ref<ITexture2D> texture) override;

    bool getParam(int index, bool* values) override;
    bool getParam(const char* name, bool* values) override;
    bool getParam(int index, char* text) override;
    bool getParam(const char* name, char* text) override;
    bool getParam(int index, int* values) override;
    bool getParam(const char* name, int* values) override;
    bool getParam(int index, float* values) override;
    bool getParam(const char* name, float* values) override;
    bool getParam(int index, double* values) override;
    bool getParam(const char* name, double* values) override;
    bool getParam(int index, Ref<ITexture2D>& texture) override;
    bool getParam(const char* name, Ref<ITexture2D>& texture) override;

    // Runs after every successful set with the parameter's index; the owner overrides it to
    // recompute what depends on its parameters.
    virtual void onParamChange(int index);

    // clock() of the last registration or set.
    int64_t getParamTimeStamp() const { return mnParamTimeStamp; }
    // The record of one parameter, or null outside the table.
    const NamedParam* getParamRecord(int index) const;

  protected:
    // Each returns the new parameter's index. A count below 1 is reported and registered all
    // the same; its sets and gets then copy nothing.
    int registerParam(const char* name, bool* member, int n, eDataInterp interp);
    int registerParam(const char* name, char* member, int n, eDataInterp interp);
    int registerParam(const char* name, int* member, int n, eDataInterp interp);
    int registerParam(const char* name, float* member, int n, eDataInterp interp);
    int registerParam(const char* name, double* member, int n, eDataInterp interp);
    // One texture reference, interpretation INTERP_TEXTURE. Instantiated in the registering
    // class's source, where the texture classes are defined.
    template <class TextureClass>
    int registerParam(const char* name, Ref<TextureClass>* member) {
        return addRecord(name, TEXTURE, 1, INTERP_TEXTURE, member,
                         &TextureParamAccessFor<TextureClass>::kAccess);
    }

  private:
    int addRecord(const char* name, eDataType type, int n, eDataInterp interp, void* member,
                  const TextureParamAccess* textureAccess);
    NamedParam* record(int index) const;
    bool setValues(int index, eDataType type, const void* values, int n);
    bool getValues(int index, eDataType type, void* out) const;
    bool setTexture(int index, ITexture2D* texture);
    void stampAndNotify(NamedParam& param, int index);

    GrowableArray<std::unique_ptr<NamedParam>> mParamList;
    int64_t mnParamTimeStamp;
};

}  // namespace Quor
