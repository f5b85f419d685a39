#include "host/model/ImporterLog.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/Logger.hpp>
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

  private:
    void OnDebug(const char*) override {}
    void OnVerboseDebug(const char*) override {}
    void OnInfo(const char* message) override { Hand(ImporterLogLevel::Info, message); }
    void OnWarn(const char* message) override { Hand(ImporterLogLevel::Warning, message); }
    void OnError(const char* message) override { Hand(ImporterLogLevel::Error, message); }

    void Hand(ImporterLogLevel level, const char* message) const {
        if (message == nullptr) return;
        std::string_view text = message;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.remove_suffix(1);
        mListener(level, text);
    }

    ImporterLogListener mListener;
};

}  // namespace

ScopedImporterLog::ScopedImporterLog(ImporterLogListener listener) {
    Assimp::DefaultLogger::set(new ListeningLogger(std::move(listener)));
}

ScopedImporterLog::~ScopedImporterLog() {
    Assimp::DefaultLogger::kill();
}

}  // namespace marvane_host
