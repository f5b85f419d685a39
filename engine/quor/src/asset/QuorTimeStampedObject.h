#pragma once
// A change time for objects whose consumers rebuild when they change: the C library's clock()
// value of the last change, 0 after construction. Setters of the derived classes stamp it;
// consumers compare it with the clock() value they remembered at their last rebuild.

#include <cstdint>
#include <ctime>

namespace Quor {

class TimeStampedObject {
  public:
    int64_t getTimeStamp() const { return mnTimeStamp; }
    void setTimeStamp(int64_t stamp) { mnTimeStamp = stamp; }
    // Stamps the current clock() value.
    void updateTimeStamp() { mnTimeStamp = static_cast<int64_t>(std::clock()); }

  private:
    int64_t mnTimeStamp = 0;
};

}  // namespace Quor
