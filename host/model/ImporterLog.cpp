/*
 * Puts a logger of the host's own in the importer's place, so that its messages reach a listener
 * as they come. The importer's calls arrive at the On... methods and pass through HandOnce to
 * Hand, while ReplayImporterMessage goes to Hand directly with its count.
 */
#include "host/model/ImporterLog.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/Logger.hpp>
#include <string>
#include <utility>

namespace marvane_host {

namespace {

// Owned by the importer's log from its setting to its end.
class ListeningLogger : public Assimp::Logger {
  public:
    explicit ListeningLogger(ImporterLogListener listener)
        : Assimp::Logger(Assimp::Logger::NORMAL), mListener(std::move(listener)) {}

    bool attachStream(Assimp::LogStream*, unsigned) override { return false; }
    bool detachStream(Assimp::LogStream*, unsigned) override { return false; }

    void Hand(ImporterLogLevel level, std::string_view text, std::size_t times) const {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.remove_suffix(1);
        mListener(level, text, times);
    }

  private:
    // Debug messages are dropped here and never reach the listener.
    void OnDebug(const char*) override {}
    void OnVerboseDebug(const char*) override {}
    void OnInfo(const char* message) override { HandOnce(ImporterLogLevel::Info, message); }
    void OnWarn(const char* message) override { HandOnce(ImporterLogLevel::Warning, message); }
    void OnError(const char* message) override { HandOnce(ImporterLogLevel::Error, message); }

    void HandOnce(ImporterLogLevel level, const char* message) const {
        // A string_view made from a null pointer is undefined behaviour.
        if (message != nullptr) Hand(level, message, 1);
    }

    ImporterLogListener mListener;
};

}  // namespace

ScopedImporterLog::ScopedImporterLog(ImporterLogListener listener) {
    // The importer's log takes ownership of the logger, so it is not deleted here; kill() in the
    // destructor frees it.
    Assimp::DefaultLogger::set(new ListeningLogger(std::move(listener)));
}

ScopedImporterLog::~ScopedImporterLog() {
    Assimp::DefaultLogger::kill();
}

void ReplayImporterMessage(ImporterLogLevel level, std::string_view text, std::size_t times) {
    Assimp::Logger* log = Assimp::DefaultLogger::get();
    // With no logger set, get() gives the importer's null logger, not a null pointer, so the calls
    // below always have an object.
    if (const auto* listening = dynamic_cast<const ListeningLogger*>(log)) {
        listening->Hand(level, text, times);
        return;
    }
    // The importer's calls take a terminated string, which a string_view need not be.
    const std::string message(text);
    if (level == ImporterLogLevel::Error)
        log->error(message.c_str());
    else if (level == ImporterLogLevel::Warning)
        log->warn(message.c_str());
    else
        log->info(message.c_str());
}

}  // namespace marvane_host
