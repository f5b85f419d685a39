#pragma once
// The root of every counted ray-tracer object. An object is born with count 0, reaches 1 in its
// first Ref and is deleted, through its virtual destructor, when the last Ref lets go; the
// delete goes to the class's own operator delete, so the block returns to the source it came
// from (see QuorAlignedPlacement.h).
//
// Interfaces that a concrete class may implement together with other counted bases derive from
// this class virtually, so that such an object has exactly one count.
//
// The count is a plain 32-bit counter: no atomic operation and no lock. References to one object
// belong to one thread at a time; render workers never copy a Ref.

#include <cstdint>

namespace Quor {

class RefCountedObject {
  public:
    virtual ~RefCountedObject() = default;

    void addReference() const { ++count; }

    // Deletes the object when this was its last reference.
    void removeReference() const {
        if (--count == 0) delete this;
    }

    uint32_t getReferenceCount() const { return count; }

  protected:
    RefCountedObject() = default;
    // A copy is a new object: it starts uncounted, and assignment leaves the count alone.
    RefCountedObject(const RefCountedObject&) {}
    RefCountedObject& operator=(const RefCountedObject&) { return *this; }

  private:
    mutable uint32_t count = 0;
};

}  // namespace Quor
