/*
 * Keeps a table of named records, each pointing at a member variable of the owning object, and
 * reads or writes those members on request. The public forms narrow down in steps: names become
 * indices, single values and tuples become arrays, and arrays end in setValues or getValues.
 * Textures take their own path through an access object. Each successful set stamps the record and
 * the collection and then calls onParamChange, where an owner can refresh what it derives from its
 * parameters.
 */
#include "engine/quor/src/parameters/QuorParameterCollection.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

namespace {

// std::clock counts processor time in ticks, so stamps are not times of day, and two changes in
// quick succession can carry the same stamp.
int64_t Now() {
    return static_cast<int64_t>(std::clock());
}

// Bytes of one value of a parameter type; TEXTURE values are not copied as bytes.
std::size_t ValueSize(eDataType type) {
    switch (type) {
        case BOOL:
        case CHAR:
            return 1;
        case INT:
        case FLOAT:
            return 4;
        case DOUBLE:
            return 8;
        // Size 0 makes a byte copy of such a type copy nothing.
        default:
            return 0;
    }
}

// A negative count cast directly to size_t would become a huge one, so it is turned into 0 first.
std::size_t NonNegative(int n) {
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Text up to and including its first NUL, at most limit characters.
std::size_t TextLength(const char* text, std::size_t limit) {
    // "abc" with a limit of 10 gives 4, terminator included; with a limit of 2 it gives 2, and the
    // copied part then has no terminator.
    const void* nul = std::memchr(text, 0, limit);
    return nul == nullptr ? limit : static_cast<const char*>(nul) - text + 1;
}

}  // namespace

ParameterCollection::ParameterCollection() : mnParamTimeStamp(Now()) {}

ParameterCollection::~ParameterCollection() = default;

// The registerParam overloads differ only in the type tag they record. The member's address is
// kept, not its value, so the member must stay in place for as long as the collection can be used.
int ParameterCollection::registerParam(const char* name, bool* member, int n, eDataInterp interp) {
    return addRecord(name, BOOL, n, interp, member, nullptr);
}

int ParameterCollection::registerParam(const char* name, char* member, int n, eDataInterp interp) {
    return addRecord(name, CHAR, n, interp, member, nullptr);
}

int ParameterCollection::registerParam(const char* name, int* member, int n, eDataInterp interp) {
    return addRecord(name, INT, n, interp, member, nullptr);
}

int ParameterCollection::registerParam(const char* name, float* member, int n, eDataInterp interp) {
    return addRecord(name, FLOAT, n, interp, member, nullptr);
}

int ParameterCollection::registerParam(const char* name, double* member, int n,
                                       eDataInterp interp) {
    return addRecord(name, DOUBLE, n, interp, member, nullptr);
}

// Appends one record and returns its index, which stays the parameter's address in every
// index-based call. Names are not checked for duplicates; a second record of the same name can be
// reached by index only, since the lookup stops at the first.
int ParameterCollection::addRecord(const char* name, eDataType type, int n, eDataInterp interp,
                                   void* member, const TextureParamAccess* textureAccess) {
    // A count below 1 is reported but still registered; the copy routines later treat a negative
    // count as 0.
    if (n < 1) QUOR_KIV_REPORT("[ nNumValues>0 ]", "Invalid value count!");
    if (name == nullptr) name = "";
    const std::size_t length = std::strlen(name) + 1;
    // The name is copied into the record, so the caller's string need not outlive the call.
    auto param = std::make_unique<NamedParam>(NamedParam{Now(), std::make_unique<char[]>(length),
                                                         type, n, interp, member, textureAccess});
    std::memcpy(param->mName.get(), name, length);
    if (!mParamList.append(std::move(param))) throw std::bad_alloc();
    mnParamTimeStamp = Now();
    return mParamList.size() - 1;
}

// The single bounds check behind the index-based calls. A null result becomes their false, and the
// -1 of a failed name lookup ends up here in the same way.
NamedParam* ParameterCollection::record(int index) const {
    return index >= 0 && index < mParamList.size() ? mParamList[index].get() : nullptr;
}

const NamedParam* ParameterCollection::getParamRecord(int index) const {
    return record(index);
}

int ParameterCollection::getNumberOfParameters() const {
    return mParamList.size();
}

bool ParameterCollection::getParamInfo(int index, char** name, eDataInterp* interp, eDataType* type,
                                       int* count) {
    const NamedParam* param = record(index);
    if (param == nullptr) return false;
    // Each output pointer may be null when the caller does not want that item. The name handed out
    // still belongs to the record.
    if (name != nullptr) *name = param->mName.get();
    if (interp != nullptr) *interp = param->mInterp;
    if (type != nullptr) *type = param->mType;
    if (count != nullptr) *count = param->mNumValues;
    return true;
}

int ParameterCollection::getParamIndex(const char* name) {
    if (name == nullptr) return -1;
    // A linear search with string comparison on each call; code that sets a parameter often can
    // look up the index once and keep it.
    for (int i = 0; i < mParamList.size(); ++i)
        if (std::strcmp(mParamList[i]->mName.get(), name) == 0) return i;
    return -1;
}

// Does nothing by default; owners override it to react to a changed parameter.
void ParameterCollection::onParamChange(int) {}

// Runs after the member has been written, and stamps before notifying, so an override of
// onParamChange sees both the new value and the new time.
void ParameterCollection::stampAndNotify(NamedParam& param, int index) {
    param.mTimeStamp = Now();
    mnParamTimeStamp = Now();
    onParamChange(index);
}

// The type argument describes the caller's values and the record's type describes the member.
// Bytes are copied as they are, without conversion, so the two should match. Passing 3 floats to a
// parameter of 4 copies 12 bytes and leaves the last value alone; passing 6 copies 16 bytes and
// ignores the rest. A count of 0 or less copies nothing, yet still stamps and notifies.
bool ParameterCollection::setValues(int index, eDataType type, const void* values, int n) {
    NamedParam* param = record(index);
    if (param == nullptr || param->mType == TEXTURE) return false;
    const std::size_t count = NonNegative(param->mNumValues);
    const std::size_t taken = std::min(NonNegative(n), count);
    if (taken > 0 && values == nullptr) return false;
    const std::size_t memberBytes = count * ValueSize(param->mType);
    auto* member = static_cast<char*>(param->mpData);
    const bool isText = param->mInterp == INTERP_STRING;
    // Text stops at its terminator, so characters after it in the caller's buffer are not copied,
    // and the member's bytes beyond it keep their old content.
    const std::size_t bytes = type == CHAR && isText
                                  ? TextLength(static_cast<const char*>(values), taken)
                                  : taken * ValueSize(type);
    // The second bound keeps a wider source type from running past the member: 4 doubles are 32
    // bytes, but a member of 4 floats takes only 16.
    if (std::min(bytes, memberBytes) != 0)
        std::memcpy(member, values, std::min(bytes, memberBytes));
    // For a member of 4 characters, "abcdef" is first copied as "abcd" and then cut to "abc".
    if (isText && param->mType == CHAR && count > 0 && std::memchr(member, 0, count) == nullptr)
        member[count - 1] = '\0';  // a text too long is cut: its readers need the terminator
    stampAndNotify(*param, index);
    return true;
}

// Copies the parameter's full count, which the caller cannot limit, so the buffer must be sized
// from getParamInfo. Nothing is converted, and reading leaves the stamps unchanged.
bool ParameterCollection::getValues(int index, eDataType type, void* out) const {
    const NamedParam* param = record(index);
    if (param == nullptr || param->mType == TEXTURE || out == nullptr) return false;
    const std::size_t count = NonNegative(param->mNumValues);
    std::memcpy(out, param->mpData, count * std::min(ValueSize(param->mType), ValueSize(type)));
    return true;
}

bool ParameterCollection::setTexture(int index, ITexture2D* texture) {
    NamedParam* param = record(index);
    if (param == nullptr || param->mType != TEXTURE || param->mpTextureAccess == nullptr)
        return false;
    // The access object does the assignment because a Ref takes part in reference counting, which
    // a plain byte copy would bypass.
    param->mpTextureAccess->set(param->mpData, texture);
    stampAndNotify(*param, index);
    return true;
}

bool ParameterCollection::setParam(int index, const bool* values, int n) {
    return setValues(index, BOOL, values, n);
}

bool ParameterCollection::setParam(const char* name, const bool* values, int n) {
    const int index = getParamIndex(name);
    if (index < 0) return false;
    // A mismatched type is only reported; the set still goes ahead. The other by-name forms make
    // no such check.
    if (mParamList[index]->mType != BOOL)
        QUOR_KIV_REPORT("[ mParamList[nIndex]->mType == QUOR::BOOL ]");
    return setParam(index, values, n);
}

bool ParameterCollection::setParam(int index, const float* values, int n) {
    return setValues(index, FLOAT, values, n);
}

bool ParameterCollection::setParam(const char* name, const float* values, int n) {
    const int index = getParamIndex(name);
    return index >= 0 && setParam(index, values, n);
}

bool ParameterCollection::setParam(int index, const double* values, int n) {
    return setValues(index, DOUBLE, values, n);
}

bool ParameterCollection::setParam(const char* name, const double* values, int n) {
    const int index = getParamIndex(name);
    return index >= 0 && setParam(index, values, n);
}

// n should count the terminator. With "abcdef" stored, setting "xy" with n = 2 leaves "xycdef",
// while n = 3 leaves "xy".
bool ParameterCollection::setParam(int index, const char* text, int n) {
    return setValues(index, CHAR, text, n);
}

bool ParameterCollection::setParam(const char* name, const char* text, int n) {
    const int index = getParamIndex(name);
    return index >= 0 && setParam(index, text, n);
}

bool ParameterCollection::setParam(int index, const int* values, int n) {
    return setValues(index, INT, values, n);
}

bool ParameterCollection::setParam(const char* name, const int* values, int n) {
    const int index = getParamIndex(name);
    return index >= 0 && setParam(index, values, n);
}

bool ParameterCollection::setParam(int index, Ref<ITexture2D> texture) {
    // The by-value Ref holds the texture for the length of the call, so the raw pointer stays
    // valid while it is passed on.
    return setTexture(index, texture.get());
}

bool ParameterCollection::setParam(const char* name, Ref<ITexture2D> texture) {
    const int index = getParamIndex(name);
    return index >= 0 && setTexture(index, texture.get());
}

// The scalar and tuple forms pack their values and go through the array forms.

bool ParameterCollection::setParam(int index, int value) {
    // The type of the address picks the array form, so an int reaches a FLOAT parameter as its bit
    // pattern: pass 1.0f there, not 1.
    return setParam(index, &value, 1);
}

bool ParameterCollection::setParam(const char* name, int value) {
    return setParam(name, &value, 1);
}

bool ParameterCollection::setParam(int index, bool value) {
    return setParam(index, &value, 1);
}

bool ParameterCollection::setParam(const char* name, bool value) {
    // Goes through the by-name array form, so the type report there covers single values too.
    return setParam(name, &value, 1);
}

bool ParameterCollection::setParam(int index, float x) {
    return setParam(index, &x, 1);
}

bool ParameterCollection::setParam(const char* name, float x) {
    return setParam(name, &x, 1);
}

bool ParameterCollection::setParam(int index, float x, float y) {
    const float values[] = {x, y};
    return setParam(index, values, 2);
}

bool ParameterCollection::setParam(const char* name, float x, float y) {
    const float values[] = {x, y};
    return setParam(name, values, 2);
}

bool ParameterCollection::setParam(int index, float x, float y, float z) {
    const float values[] = {x, y, z};
    return setParam(index, values, 3);
}

bool ParameterCollection::setParam(const char* name, float x, float y, float z) {
    const float values[] = {x, y, z};
    return setParam(name, values, 3);
}

bool ParameterCollection::setParam(int index, float x, float y, float z, float w) {
    // For a parameter of 3 values, such as a position, w is dropped by the count limit.
    const float values[] = {x, y, z, w};
    return setParam(index, values, 4);
}

bool ParameterCollection::setParam(const char* name, float x, float y, float z, float w) {
    const float values[] = {x, y, z, w};
    return setParam(name, values, 4);
}

bool ParameterCollection::setParam(int index, double x) {
    return setParam(index, &x, 1);
}

bool ParameterCollection::setParam(const char* name, double x) {
    return setParam(name, &x, 1);
}

bool ParameterCollection::setParam(int index, double x, double y, double z, double w) {
    const double values[] = {x, y, z, w};
    return setParam(index, values, 4);
}

bool ParameterCollection::setParam(const char* name, double x, double y, double z, double w) {
    const double values[] = {x, y, z, w};
    return setParam(name, values, 4);
}

bool ParameterCollection::getParam(int index, bool* values) {
    return getValues(index, BOOL, values);
}

bool ParameterCollection::getParam(const char* name, bool* values) {
    // No test for -1 is needed: the index form rejects it and returns false without touching the
    // buffer.
    return getParam(getParamIndex(name), values);
}

bool ParameterCollection::getParam(int index, char* text) {
    // Text is read at its full registered length, not just up to the terminator, so the buffer
    // needs room for every character of the parameter.
    return getValues(index, CHAR, text);
}

bool ParameterCollection::getParam(const char* name, char* text) {
    return getParam(getParamIndex(name), text);
}

bool ParameterCollection::getParam(int index, int* values) {
    return getValues(index, INT, values);
}

bool ParameterCollection::getParam(const char* name, int* values) {
    return getParam(getParamIndex(name), values);
}

bool ParameterCollection::getParam(int index, float* values) {
    return getValues(index, FLOAT, values);
}

bool ParameterCollection::getParam(const char* name, float* values) {
    return getParam(getParamIndex(name), values);
}

bool ParameterCollection::getParam(int index, double* values) {
    return getValues(index, DOUBLE, values);
}

bool ParameterCollection::getParam(const char* name, double* values) {
    return getParam(getParamIndex(name), values);
}

bool ParameterCollection::getParam(int index, Ref<ITexture2D>& texture) {
    const NamedParam* param = record(index);
    // Any parameter that is not a texture is refused here, and the caller's Ref is then left as it
    // was.
    if (param == nullptr || param->mType != TEXTURE || param->mpTextureAccess == nullptr)
        return false;
    param->mpTextureAccess->get(param->mpData, texture);
    return true;
}

bool ParameterCollection::getParam(const char* name, Ref<ITexture2D>& texture) {
    return getParam(getParamIndex(name), texture);
}

}  // namespace Quor
