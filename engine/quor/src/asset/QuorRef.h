#pragma once
// Quor::Ref, the intrusive reference to a counted object (QuorRefCountedObject.h). Taking a
// non-null pointer adds one to the object's count, dropping it subtracts one and deletes the
// object at zero. The count is reached through the object's RefCountedObject base, so a Ref to
// any of an object's interfaces counts on the same object.
//
// Assignment takes the new reference before it drops the old one: assigning a Ref the object it
// already holds never destroys it. Moves hand the reference over without touching the count.
//
// T may be incomplete where a Ref<T> is only declared, passed by reference or read with get();
// taking or dropping a reference needs T's definition.

#include <concepts>
#include <cstddef>
#include <utility>

#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

template <class T>
class Ref {
  public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* object) : mpObject(object) { acquire(); }
    Ref(const Ref& other) : mpObject(other.mpObject) { acquire(); }
    Ref(Ref&& other) noexcept : mpObject(std::exchange(other.mpObject, nullptr)) {}

    template <class U>
    requires std::convertible_to<U*, T*> Ref(const Ref<U>& other) : mpObject(other.get()) {
        acquire();
    }

    template <class U>
    requires std::convertible_to<U*, T*> Ref(Ref<U>&& other)
    noexcept : mpObject(other.detach()) {}

    ~Ref() { releaseObject(mpObject); }

    Ref& operator=(const Ref& other) { return assign(other.mpObject); }
    Ref& operator=(T* object) { return assign(object); }
    Ref& operator=(std::nullptr_t) { return assign(nullptr); }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) releaseObject(std::exchange(mpObject, other.detach()));
        return *this;
    }

    template <class U>
    requires std::convertible_to<U*, T*> Ref& operator=(const Ref<U>& other) {
        return assign(other.get());
    }

    T* get() const noexcept { return mpObject; }
    T* operator->() const noexcept { return mpObject; }
    T& operator*() const noexcept { return *mpObject; }
    explicit operator bool() const noexcept { return mpObject != nullptr; }

    void reset() { assign(nullptr); }

    // Hands the pointer out without dropping the reference; the caller now owns one count.
    T* detach() noexcept { return std::exchange(mpObject, nullptr); }

    template <class U>
    bool operator==(const Ref<U>& other) const noexcept {
        return mpObject == other.get();
    }
    bool operator==(const T* object) const noexcept { return mpObject == object; }
    bool operator==(std::nullptr_t) const noexcept { return mpObject == nullptr; }

  private:
    static void releaseObject(T* object) {
        if (object != nullptr) static_cast<const RefCountedObject*>(object)->removeReference();
    }

    void acquire() const {
        if (mpObject != nullptr) static_cast<const RefCountedObject*>(mpObject)->addReference();
    }

    Ref& assign(T* object) {
        if (object != nullptr) static_cast<const RefCountedObject*>(object)->addReference();
        releaseObject(std::exchange(mpObject, object));
        return *this;
    }

    T* mpObject = nullptr;
};

// The object held by from, seen as a T when it is one (a dynamic cast), else null. When from
// held the only reference and the cast fails, dropping from destroys the object.
template <class T, class U>
Ref<T> DynamicRefCast(const Ref<U>& from) {
    return Ref<T>(dynamic_cast<T*>(from.get()));
}

}  // namespace Quor
