#pragma once
// A temporary change of a process-wide value that its owner keeps behind accessors: the
// constructor reads the value through Read and stores the new one through Write; the
// destructor writes the old one back, also when an exception unwinds through the scope.
// Owners name their own instances (e.g. a switch cleared for one walk). Not copyable; the
// same thread as the value's other users.

#include <type_traits>

template <auto Read, auto Write>
class KivScopedSetting {
  public:
    using Value = std::remove_cvref_t<decltype(Read())>;

    explicit KivScopedSetting(Value temporary) : mSaved(Read()) { Write(temporary); }
    ~KivScopedSetting() { Write(mSaved); }
    KivScopedSetting(const KivScopedSetting&) = delete;
    KivScopedSetting& operator=(const KivScopedSetting&) = delete;

    const Value& Saved() const { return mSaved; }

  private:
    Value mSaved;
};
