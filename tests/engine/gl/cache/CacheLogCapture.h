#pragma once
// Collects every writelog message while it lives, for the GPU cache tests whose log lines
// are the system's own output. One instance at a time, host thread.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/source/KivLog.h"

namespace kivtest {

class CacheLogCapture {
  public:
    CacheLogCapture() : mPrevious(writelog) {
        Active() = this;
        writelog = &Write;
    }
    ~CacheLogCapture() {
        writelog = mPrevious;
        Active() = nullptr;
    }
    CacheLogCapture(const CacheLogCapture&) = delete;
    CacheLogCapture& operator=(const CacheLogCapture&) = delete;

    const std::vector<std::string>& Messages() const { return mMessages; }
    int Count(const std::string& message) const {
        int count = 0;
        for (const std::string& m : mMessages)
            count += m == message ? 1 : 0;
        return count;
    }
    bool Contains(const std::string& message) const { return Count(message) > 0; }
    void Clear() { mMessages.clear(); }

  private:
    static CacheLogCapture*& Active() {
        static CacheLogCapture* active = nullptr;
        return active;
    }
    __attribute__((format(printf, 1, 2))) static void Write(const char* format, ...) {
        char text[1024];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        if (Active() != nullptr) Active()->mMessages.emplace_back(text);
    }

    KivLogFunction mPrevious;
    std::vector<std::string> mMessages;
};

}  // namespace kivtest
