#pragma once
// Ownership of an engine component whose class the engine's own sources may not see complete:
// the deleter travels with the pointer, chosen where the component is made, so the owner
// declares the member over a forward declaration alone. Empty (null pointer, null deleter)
// until the component is made; the deleter is called only for a non-null pointer.

#include <memory>
#include <utility>

template <typename T>
using KivOwnedComponent = std::unique_ptr<T, void (*)(T*)>;

template <typename T>
KivOwnedComponent<T> KivNoComponent() {
    return KivOwnedComponent<T>(nullptr, nullptr);
}

// Made where T is complete: the deleter is that translation unit's own delete.
template <typename T, typename... Args>
KivOwnedComponent<T> KivMakeComponent(Args&&... args) {
    return KivOwnedComponent<T>(new T(std::forward<Args>(args)...), [](T* p) { delete p; });
}
