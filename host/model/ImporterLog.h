#pragma once
// Every message of the importer's log while an object of this class lives, handed to the
// listener with its level, repeats included: the importer's own logger drops a message that
// repeats the one before, so a reader that logs once for each face it drops would be heard
// once. The text is the message as logged, without a severity or a line end.
//
// The importer's log is the whole process's: one object lives at a time, and it replaces
// (and frees) any logger set before it; on its end the importer logs nothing again.

#include <functional>
#include <string_view>

namespace marvane_host {

enum class ImporterLogLevel { Info, Warning, Error };

using ImporterLogListener = std::function<void(ImporterLogLevel, std::string_view)>;

class ScopedImporterLog {
  public:
    explicit ScopedImporterLog(ImporterLogListener listener);
    ~ScopedImporterLog();
    ScopedImporterLog(const ScopedImporterLog&) = delete;
    ScopedImporterLog& operator=(const ScopedImporterLog&) = delete;
};

}  // namespace marvane_host
