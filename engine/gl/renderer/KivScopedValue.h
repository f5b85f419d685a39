#pragma once
// Holds a variable at a value for a scope and puts the previous value back when the scope
// ends, also when it ends by an exception. The variable must outlive the guard.

template <class T>
class KivScopedValue {
  public:
    KivScopedValue(T& target, T value) : fTarget(target), fSaved(target) { fTarget = value; }
    ~KivScopedValue() { fTarget = fSaved; }
    KivScopedValue(const KivScopedValue&) = delete;
    KivScopedValue& operator=(const KivScopedValue&) = delete;

  private:
    T& fTarget;
    T fSaved;
};
