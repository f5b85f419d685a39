#pragma once
// Every message of the importer's log while an object of this class lives, handed to the
// listener with its level, repeats included: the importer's own logger drops a message that
// repeats the one before, so a reader that logs once for each face it drops would be heard
// once. The text is the message as logged, without a severity or a line end; times is how
// many times it came in a row (1 as the importer logs; more where a message logged elsewhere
// is replayed with its count, ReplayImporterMessage).
//
// The importer's log is the whole process's: one object lives at a time, and it replaces
// (and frees) any logger set before it; on its end the importer logs nothing again.

#include <cstddef>
#include <functional>
#include <string_view>

namespace marvane_host {

enum class ImporterLogLevel { Info, Warning, Error };

using ImporterLogListener =
    std::function<void(ImporterLogLevel, std::string_view, std::size_t times)>;

class ScopedImporterLog {
  public:
    explicit ScopedImporterLog(ImporterLogListener listener);
    ~ScopedImporterLog();
    ScopedImporterLog(const ScopedImporterLog&) = delete;
    ScopedImporterLog& operator=(const ScopedImporterLog&) = delete;
};

// A message that the importer logged times times in a row elsewhere (in the reading process,
// IsolatedModelRead.h), said to this process's importer log in one call: the living object's
// listener hears it with its count; a logger of another kind hears it once, as the
// importer's own logger would have.
void ReplayImporterMessage(ImporterLogLevel level, std::string_view text, std::size_t times);

}  // namespace marvane_host
