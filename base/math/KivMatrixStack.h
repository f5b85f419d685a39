#pragma once
// A stack of SIMD matrices for emulating the graphics library's matrix stacks. Push stores
// a copy of the matrix in a 16-byte-aligned block of the C heap owned by the stack; Pop
// hands it back by value. Popping an empty stack yields the identity, so unbalanced
// drawing code falls back to an untransformed state. There is no depth limit.
// A stack belongs to one thread at a time.

#include <list>

#include "base/math/GmlMatrix.h"

class KivSSEMatrixStack {
  public:
    // The plain stack of matrix pointers underneath; it owns only its list nodes.
    class KivSSEMatrixPointerStack {
      public:
        KivSSEMatrixPointerStack() = default;
        virtual ~KivSSEMatrixPointerStack() = default;

        void Push(const gml::Matrix4f* matrix);
        // The top pointer, removed; null when empty.
        const gml::Matrix4f* Pop();
        bool IsEmpty() const;

      private:
        std::list<const gml::Matrix4f*> mPointers;  // the top is the end
    };

    KivSSEMatrixStack() = default;
    // Releases every stored copy, from the top down.
    virtual ~KivSSEMatrixStack();
    KivSSEMatrixStack(const KivSSEMatrixStack&) = delete;
    KivSSEMatrixStack& operator=(const KivSSEMatrixStack&) = delete;

    // Throws the bare error code kKivErrOutOfMemory (not a kiv_exception) when the heap is
    // exhausted; the stack is then unchanged.
    void Push(const gml::Matrix4f& matrix);
    // The top matrix, its block released; the identity when empty.
    gml::Matrix4f Pop();

  private:
    KivSSEMatrixPointerStack mCopies;  // every pointer refers to a block this stack owns
};
