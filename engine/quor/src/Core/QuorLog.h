#pragma once
// The ray tracer's structured log: one process-wide Log (GlobalLog()) that hands each message to
// a list of printers, each with its own mask of severities. The geometry code writes its errors
// and information here, the shaders their nested-media warnings. Nothing attaches a printer by
// itself: messages are only seen once the application adds one. The text passes unchanged; no
// severity label is added.
//
// Nothing locks and the list is not guarded: the log belongs to the application's thread
// (geometry preparation runs there).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

// Bit values, so that a printer's mask can select several.
enum LOG_ENTRY_SEVERITY : uint32_t {
    LOG_ENTRY_INFO = 0x400,
    LOG_ENTRY_WARNING = 0x8000,  // nested media of the refraction list
    LOG_ENTRY_ERROR = 0x100000,
};

class ILogPrinter : public RefCountedObject {
  public:
    virtual void print(LOG_ENTRY_SEVERITY severity, const char* text) = 0;
    virtual void flush() = 0;
};

class ILog {
  public:
    virtual void addPrinter(Ref<ILogPrinter> printer) = 0;
    virtual void removeAllPrinters() = 0;
    virtual void flushPrinters() = 0;
    virtual void print(LOG_ENTRY_SEVERITY severity, const std::string& text) = 0;
    virtual void print(LOG_ENTRY_SEVERITY severity, const std::stringstream& text) = 0;
    virtual ~ILog() = default;
};

class Log : public virtual ILog, public virtual RefCountedObject {
  public:
    Log() = default;
    ~Log() override;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // A null printer is ignored; the list keeps a reference to the others, in order.
    void addPrinter(Ref<ILogPrinter> printer) override;
    void removeAllPrinters() override;
    void flushPrinters() override;
    // Every printer in list order, each held by a temporary reference during its call.
    void print(LOG_ENTRY_SEVERITY severity, const std::string& text) override;
    void print(LOG_ENTRY_SEVERITY severity, const std::stringstream& text) override;

    int getNumberOfPrinters() const { return mPrinters.size(); }

  private:
    GrowableArray<Ref<ILogPrinter>> mPrinters;
};

// Writes each message it is given, followed by a newline, to an output stream and flushes.
class StreamLogPrinter : public virtual ILogPrinter {
  public:
    // With ownsStream the printer deletes the stream when it is destroyed itself.
    StreamLogPrinter(std::ostream* stream, bool ownsStream, bool flushAlways, uint32_t mask);
    ~StreamLogPrinter() override;
    StreamLogPrinter(const StreamLogPrinter&) = delete;
    StreamLogPrinter& operator=(const StreamLogPrinter&) = delete;

    // Nothing when the mask and the severity share no bit or there is no stream; a null text
    // puts the stream in its bad state.
    void print(LOG_ENTRY_SEVERITY severity, const char* text) override;
    void flush() override;

  private:
    std::ostream* stream;
    std::unique_ptr<std::ostream> ownedStream;  // the same stream when the printer owns it
    bool flushAlways;                           // flush once more after every message
    uint32_t mask;
};

// The process-wide log, made on the general heap at the first call and never destroyed. The
// pointer is plain: callers take no reference.
Log* GlobalLog();

// A new printer on the general heap with count 0; wrap it in a Ref, usually by addPrinter.
ILogPrinter* CreateStreamLogPrinter(std::ostream* stream, bool ownsStream, bool flushAlways,
                                    uint32_t mask);

}  // namespace Quor
