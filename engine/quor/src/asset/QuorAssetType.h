#pragma once
// Run-time descriptions of the creatable classes. Every class the factory can create declares a
// nested type_t, a descriptor that names the class (the type name is exactly the class name,
// without namespace), gives the descriptor of its parent, and creates an object. Its static
// member mType is the descriptor's only instance; descriptors are compared by address. They are
// constant-initialised, so they exist before any static constructor runs.
//
// The root, Asset::mType, is an AssetType itself: name "Asset", its own parent, creates nothing.
// A class declares its descriptor with one of the two templates below:
//
//     class PointLight : public Light {
//     public:
//         struct type_t : ConcreteAssetType<PointLight, Light, "PointLight"> {};
//         static const type_t mType;
//         const AssetType& getType() const override { return mType; }
//         ...
//     };
//     constinit const PointLight::type_t PointLight::mType;   // in the source file
//
// Descriptors are static and uncounted; nothing owns them.

#include <algorithm>
#include <cstddef>
#include <iosfwd>
#include <new>

namespace Quor {

class Asset;

class AssetType {
  public:
    constexpr AssetType() = default;

    // The type name, a constant C string.
    virtual const char* name() const;
    // The parent's descriptor; the root is its own parent.
    virtual const AssetType& parent() const;
    // A new object of the class, count 0, placed as its class places itself; null for an
    // abstract class and when there is no memory for it.
    virtual Asset* create() const;
};

// A type name as a template argument: ConcreteAssetType<X, Parent, "X">.
template <std::size_t N>
struct TypeName {
    constexpr TypeName(const char (&text)[N]) { std::copy_n(text, N, mText); }
    char mText[N];
};

// The descriptor of an abstract class: it names the class and its parent and creates nothing.
template <class Class, class Parent, TypeName kName>
class AbstractAssetType : public Parent::type_t {
  public:
    const char* name() const override { return kName.mText; }
    const AssetType& parent() const override { return Parent::mType; }
    Asset* create() const override { return nullptr; }
};

// The descriptor of a class that can be created. A class whose constructor runs out of memory
// gives no object, like a failed allocation; other exceptions pass through.
template <class Class, class Parent, TypeName kName>
class ConcreteAssetType : public Parent::type_t {
  public:
    const char* name() const override { return kName.mText; }
    const AssetType& parent() const override { return Parent::mType; }
    Asset* create() const override {
        try {
            return new Class;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};

// Writes the chain of type names from the root down, joined by "::", as in
// Asset::Camera::PerspectiveCamera. A null name puts the stream in its bad state.
void printDerivationHeirarchy(std::ostream& os, const AssetType& type);

}  // namespace Quor
