#pragma once
// A temporary change of one variable: the constructor stores the new value and the
// destructor puts the old one back, also when an exception unwinds through the scope.
// The variable must outlive the guard. Not copyable; no shared state.

#include <utility>

template <typename T>
class KivScopedValue {
  public:
    KivScopedValue(T& variable, T temporary) : mVariable(variable), mSaved(variable) {
        mVariable = std::move(temporary);
    }
    ~KivScopedValue() { mVariable = std::move(mSaved); }
    KivScopedValue(const KivScopedValue&) = delete;
    KivScopedValue& operator=(const KivScopedValue&) = delete;

    const T& Saved() const { return mSaved; }

  private:
    T& mVariable;
    T mSaved;
};
