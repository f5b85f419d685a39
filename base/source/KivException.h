#pragma once
// The engine's exception: thrown by value, caught by reference, carrying an internal error
// code (KivErrorCodes.h). Dispatch turns it into the host's result code.

#include <cstdint>

#include "base/source/KivErrorCodes.h"

class kiv_exception {
  public:
    explicit kiv_exception(uint32_t code) : mCode(code) {}
    virtual ~kiv_exception() = default;
    kiv_exception(const kiv_exception&) = default;
    kiv_exception& operator=(const kiv_exception&) = default;

    uint32_t Code() const { return mCode; }

  private:
    uint32_t mCode;
};
