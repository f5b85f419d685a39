#include "host/model/IsolatedModelRead.h"

#include <assimp/MemoryIOWrapper.h>
#include <assimp/scene.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <algorithm>
#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/Logger.hpp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>

#include "host/model/FileForTheReader.h"
#include "host/model/ImporterLog.h"
#include "host/model/ModelFileSystem.h"
#include "host/model/ModelLoops.h"
#include "host/model/ModelNesting.h"
#include "host/model/ModelSceneRepair.h"
#include "host/model/ObjBadFaceLines.h"
#include "host/model/PlacingWhileReading.h"
#include "host/model/ProcessFiles.h"
#include "host/model/ReadingMemoryBound.h"
#include "host/model/RepeatedWarnings.h"
#include "host/model/SceneBulk.h"
#include "host/model/ScopedWaitableChildren.h"
#include "host/model/StandardErrorRedirect.h"

namespace marvane_host {

namespace {

constexpr int kStandardError = 2;
// The status of a child whose program ended before it could be tied to it; nobody hears it.
constexpr int kProgramGone = 1;
constexpr const char* kDumpFormat = "assbin";
constexpr const char* kDumpName = "model.assbin";

// Out of memory is the program's to report, wherever it happens; the importer would turn it
// into a reason for refusing the model.
void ThrowIfOutOfMemory(const std::exception_ptr& thrown) {
    if (!thrown) return;
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

// What the child tells the caller, each a kind, a byte count and the bytes, in the order
// they happened.
enum class Report : uint8_t {
    Info,  // a log message of the importer, by its severity
    Warning,
    Error,
    SideFile,      // a side file left out
    Refused,       // the model is not read, and why
    OutOfMemory,   // the model is not read for want of memory
    TextureName,   // an embedded texture's index (4 bytes) and file name, which the dump drops
    Dumped,        // the scene is in the dump file
    Repeated,      // the log message before, logged again this many times more (4 bytes)
    ImporterRuns,  // the importer's code runs from here (a crash is the importer's)
    HostRuns,      // the host's own code runs from here
    Placed,        // the meshes crossed laid out by the node tree (PlacingWhileReading.h)
    Shared,        // the OBJ's equal materials were read as one (ObjMaterialSharing.h)
    LeftOut,       // missing textures left out: a line each, the material met before, ' ', it
    ManyParts,     // the importer read a glb of many meshes laid out already (LaidOutGlb.h)
    Dropped,       // log messages past kLoggedBytes: their count and the last (DroppedMessages)
    Cut,           // the reports reached kReportBytes: the rest is lost
};

bool IsLogMessage(Report kind) {
    return kind <= Report::Error;
}

bool IsTurn(Report kind) {
    return kind == Report::ImporterRuns || kind == Report::HostRuns;
}

// The memory files that the child writes without end if the importer does are bounded
// (MemoryFile, ProcessFiles.h). The importer's log messages take at most kLoggedBytes of the
// reports, its printout kPrintedBytes; what the host's code reports besides (side files,
// texture names, whose code runs) is bounded by what it holds, and reports that would pass
// kReportBytes end cut short, the model refused.
constexpr std::size_t kLoggedBytes = std::size_t{4} << 20;
constexpr std::size_t kReportBytes = std::size_t{64} << 20;
constexpr std::size_t kPrintedBytes = std::size_t{1} << 20;
constexpr const char* kLoggedSize = "4 MB";
constexpr const char* kReportSize = "64 MB";
constexpr const char* kPrintedSize = "1 MB";

// The log messages past kLoggedBytes, as one report of a fixed size: how many came, and the
// last of them (its length and its text, cut to what the importer's log lets through),
// rewritten in place as each comes, so that it is whole when the child crashes.
struct DroppedMessages {
    static constexpr std::size_t kTextBytes = MAX_LOG_MESSAGE_LENGTH;
    static constexpr std::size_t kBytes = sizeof(uint64_t) + sizeof(uint32_t) + kTextBytes;

    uint64_t count = 0;
    std::string last;

    std::string Bytes() const {
        std::string bytes(kBytes, '\0');
        const auto length = static_cast<uint32_t>(std::min(last.size(), kTextBytes));
        std::memcpy(bytes.data(), &count, sizeof count);
        std::memcpy(bytes.data() + sizeof count, &length, sizeof length);
        std::memcpy(bytes.data() + sizeof count + sizeof length, last.data(), length);
        return bytes;
    }

    static std::optional<DroppedMessages> Of(std::string_view bytes) {
        if (bytes.size() != kBytes) return std::nullopt;
        DroppedMessages dropped;
        uint32_t length = 0;
        std::memcpy(&dropped.count, bytes.data(), sizeof dropped.count);
        std::memcpy(&length, bytes.data() + sizeof dropped.count, sizeof length);
        if (length > kTextBytes) return std::nullopt;
        dropped.last = bytes.substr(sizeof dropped.count + sizeof length, length);
        return dropped;
    }
};

// A log message that repeats the one before goes as a count, before the next report: a
// reader that logs once for each face it drops may log millions. Log messages past
// kLoggedBytes are counted instead (DroppedMessages). A change of whose code runs that
// follows another replaces it in place: only the last of a run is news, and the importer may
// open files millions of times.
class ReportWriter {
  public:
    explicit ReportWriter(int descriptor) : mDescriptor(descriptor) {}

    void Put(Report kind, std::string_view text = {}) {
        if (mCut) return;
        if (IsLogMessage(kind) && mHasLast && kind == mLastKind && text == mLastText &&
            mRepeats < UINT32_MAX) {
            ++mRepeats;
            return;
        }
        if (IsLogMessage(kind) && (mDropped || mLogged + kHeadBytes + text.size() > kLoggedBytes))
            return Drop(text);
        Flush();
        if (IsTurn(kind) && mLastWasTurn) {
            const char head = static_cast<char>(kind);
            WriteAllAt(mDescriptor, &head, 1, mEnd - kHeadBytes);
            return;
        }
        Write(kind, text);
        mLastWasTurn = IsTurn(kind);
        mHasLast = IsLogMessage(kind);
        if (mHasLast) {
            mLogged += kHeadBytes + text.size();
            mLastKind = kind;
            mLastText = text;
        }
    }

    // The count of repeats not yet written.
    void Flush() {
        if (mRepeats == 0) return;
        std::string count(sizeof mRepeats, '\0');
        std::memcpy(count.data(), &mRepeats, sizeof mRepeats);
        mRepeats = 0;
        mLogged += kHeadBytes + count.size();
        Write(Report::Repeated, count);
        mLastWasTurn = false;
    }

  private:
    static constexpr std::size_t kHeadBytes = 1 + sizeof(uint32_t);

    // A report that leaves no room for the mark of the cut becomes that mark, and the last.
    void Write(Report kind, std::string_view text) {
        if (mCut) return;
        if (mEnd + kHeadBytes + text.size() + kHeadBytes > kReportBytes) {
            mCut = true;
            kind = Report::Cut;
            text = {};
        }
        const uint32_t size = static_cast<uint32_t>(text.size());
        char head[kHeadBytes];
        head[0] = static_cast<char>(kind);
        std::memcpy(head + 1, &size, sizeof size);
        if (WriteAll(mDescriptor, head, sizeof head)) WriteAll(mDescriptor, text.data(), size);
        mEnd += sizeof head + size;
    }

    void Drop(std::string_view text) {
        Flush();
        const bool first = !mDropped;
        if (first) mDropped.emplace();
        ++mDropped->count;
        mDropped->last = text.substr(0, DroppedMessages::kTextBytes);
        mHasLast = false;
        const std::string bytes = mDropped->Bytes();
        if (first) {
            mDroppedAt = mEnd + kHeadBytes;
            Write(Report::Dropped, bytes);
            mLastWasTurn = false;
        } else {
            WriteAllAt(mDescriptor, bytes.data(), bytes.size(), mDroppedAt);
        }
    }

    int mDescriptor;
    bool mCut = false;
    std::size_t mEnd = 0;     // the bytes written, where the descriptor's offset is
    std::size_t mLogged = 0;  // of those, the log messages' and their repeats'
    bool mLastWasTurn = false;
    bool mHasLast = false;
    Report mLastKind = Report::Info;
    std::string mLastText;
    uint32_t mRepeats = 0;
    std::optional<DroppedMessages> mDropped;
    std::size_t mDroppedAt = 0;  // where the dropped messages' report holds its bytes
};

// Whose code the reading child runs.
enum class Turn : uint8_t { Host, Importer };

// The reading child's standard error: its printout file while the importer's code runs, so
// that what the importer's parsers print comes back as warnings, and the program's own while
// the host's code runs, so that a fault there (a failed check, a sanitizer's report) prints
// its report where the user sees it. The caller hears of each change, to name whose code a
// crash was in. The child's code starts on the host's turn.
class ChildTurns {
  public:
    ChildTurns(ReportWriter& out, int printout)
        : mOut(out),
          mPrintout(printout),
          mProgramError(fcntl(kStandardError, F_DUPFD_CLOEXEC, 0)) {}
    ~ChildTurns() {
        if (mProgramError >= 0) close(mProgramError);
    }
    ChildTurns(const ChildTurns&) = delete;
    ChildTurns& operator=(const ChildTurns&) = delete;

    Turn Now() const { return mTurn; }
    int ErrorFileOf(Turn turn) const { return turn == Turn::Importer ? mPrintout : mProgramError; }
    void Give(Turn turn) {
        mTurn = turn;
        mOut.Put(turn == Turn::Importer ? Report::ImporterRuns : Report::HostRuns);
    }

  private:
    ReportWriter& mOut;
    int mPrintout;
    int mProgramError;  // the program's standard error, as the child found it
    Turn mTurn = Turn::Host;
};

// One side's turn for the scope's life, the turn before it given back at its end. Without
// turns (a read in the calling process) nothing changes.
class CodeTurn {
  public:
    CodeTurn(ChildTurns* turns, Turn turn)
        : mTurns(turns), mBefore(turns != nullptr ? turns->Now() : turn) {
        if (mTurns == nullptr) return;
        mRedirect.emplace(mTurns->ErrorFileOf(turn));
        mTurns->Give(turn);
    }
    ~CodeTurn() {
        if (mTurns != nullptr) mTurns->Give(mBefore);
    }
    CodeTurn(const CodeTurn&) = delete;
    CodeTurn& operator=(const CodeTurn&) = delete;

  private:
    ChildTurns* mTurns;
    Turn mBefore;
    std::optional<StandardErrorRedirect> mRedirect;  // put back after the turn is given back
};

template <class Work>
auto OnImportersTurn(ChildTurns* turns, Work work) {
    const CodeTurn importers(turns, Turn::Importer);
    return work();
}

struct Reported {
    Report kind;
    std::string text;
};

std::vector<Reported> ReadReports(const std::string& bytes) {
    std::vector<Reported> reports;
    std::size_t at = 0;
    uint32_t size = 0;
    while (at + 1 + sizeof size <= bytes.size()) {
        const auto kind = static_cast<Report>(bytes[at]);
        std::memcpy(&size, bytes.data() + at + 1, sizeof size);
        at += 1 + sizeof size;
        if (size > bytes.size() - at) break;
        reports.push_back({kind, bytes.substr(at, size)});
        at += size;
    }
    return reports;
}

// Every log message of the importer in the child goes to the caller as it comes, so that its
// last one survives a crash.
Report ReportOf(ImporterLogLevel level) {
    return level == ImporterLogLevel::Error     ? Report::Error
           : level == ImporterLogLevel::Warning ? Report::Warning
                                                : Report::Info;
}

// The model's own file served from the mended bytes, a mended side file likewise once the host
// has opened the file itself (its checks and warnings are the file's), every other file as the
// host serves it. The importer calls it, but its code is the host's.
class MendedModelFileSystem : public ModelFileSystem {
  public:
    MendedModelFileSystem(std::vector<std::string>& warnings, std::string path,
                          std::optional<std::string> mended, ChildTurns* turns,
                          std::optional<MendedSideFile> side = std::nullopt)
        : ModelFileSystem(warnings, path),
          mPath(std::move(path)),
          mMended(std::move(mended)),
          mTurns(turns),
          mSide(std::move(side)) {}

    bool Exists(const char* path) const override {
        const CodeTurn hosts(mTurns, Turn::Host);
        return ModelFileSystem::Exists(path);
    }
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override {
        const CodeTurn hosts(mTurns, Turn::Host);
        if (!mMended || path == nullptr || HostPath(path) != mPath)
            return MendedSideOr(path, ModelFileSystem::Open(path, mode));
        return new Assimp::MemoryIOStream(reinterpret_cast<const uint8_t*>(mMended->data()),
                                          mMended->size());
    }

  private:
    Assimp::IOStream* MendedSideOr(const char* path, Assimp::IOStream* opened) {
        std::error_code failed;
        if (opened == nullptr || !mSide ||
            !std::filesystem::equivalent(HostPath(path), mSide->path, failed))
            return opened;
        Close(opened);
        return new Assimp::MemoryIOStream(reinterpret_cast<const uint8_t*>(mSide->bytes.data()),
                                          mSide->bytes.size());
    }

    std::string mPath;
    std::optional<std::string> mMended;
    ChildTurns* mTurns;
    std::optional<MendedSideFile> mSide;
};

// The read itself, wherever it runs: in the child with its turns. record gets the fast paths
// that the file for the reader took (FileForTheReader.h).
const aiScene* ReadHere(Assimp::Importer& importer, const std::string& path,
                        std::vector<std::string>& warnings, std::string& refusal, FastPaths allowed,
                        ReadRecord& record, ChildTurns* turns = nullptr) {
    FileForTheReader chosen = ChooseFileForTheReader(path, allowed);
    record = std::move(chosen.record);
    if (chosen.facesLeftOut > 0)
        warnings.push_back(FacesNamingNoVertexWarning(chosen.facesLeftOut));
    auto* files = new MendedModelFileSystem(warnings, path, std::move(chosen.bytes), turns,
                                            std::move(chosen.library));
    importer.SetIOHandler(files);
    if (!ScenesLoadWithoutLoop(path, refusal) || !ComponentsHoldWithoutLoop(path, refusal))
        return nullptr;
    const aiScene* model =
        OnImportersTurn(turns, [&] { return importer.ReadFile(files->ImporterPath(), 0); });
    if (model == nullptr) {
        ThrowIfOutOfMemory(importer.GetException());
        refusal = !files->FirstRefusal().empty() ? files->FirstRefusal()
                                                 : std::string(importer.GetErrorString());
        return nullptr;
    }
    return NodeTreeFits(model->mRootNode, refusal) ? model : nullptr;
}

// The dump file as an output stream of the exporter.
class DescriptorStream : public Assimp::IOStream {
  public:
    explicit DescriptorStream(int descriptor) : mDescriptor(descriptor) {}
    size_t Read(void*, size_t, size_t) override { return 0; }
    size_t Write(const void* data, size_t size, size_t count) override {
        if (!WriteAll(mDescriptor, data, size * count)) return 0;
        mWritten += size * count;
        return count;
    }
    aiReturn Seek(size_t, aiOrigin) override { return aiReturn_FAILURE; }
    size_t Tell() const override { return mWritten; }
    size_t FileSize() const override { return mWritten; }
    void Flush() override {}

  private:
    int mDescriptor;
    std::size_t mWritten = 0;
};

class DumpFileSystem : public Assimp::IOSystem {
  public:
    explicit DumpFileSystem(int descriptor) : mDescriptor(descriptor) {}
    bool Exists(const char*) const override { return false; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char*) override {
        return path != nullptr && std::strcmp(path, kDumpName) == 0
                   ? new DescriptorStream(mDescriptor)
                   : nullptr;
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

  private:
    int mDescriptor;
};

struct ChildFiles {
    MemoryFile reports{"marvane-model-reports", kReportBytes};
    MemoryFile dump{"marvane-model-dump"};  // bounded by the scene the child holds
    MemoryFile printed{"marvane-model-printed", kPrintedBytes};
    Pipe bulk;  // one byte once the dump is whole, then the scene's bulk (SceneBulk.h)
    // From the caller: how the arrays go over (one byte), then one once it has taken them in.
    // The caller keeps its read end open to the last, so that a write never finds the child
    // gone.
    Pipe answer;
};

constexpr char kArraysSent = 'S', kArraysInPlace = 'P';

// The scene into the dump, then its bulk (meshes' arrays, node tree) down the pipe, for the
// caller to take in as it comes. The dump carries no empty place (a missing root, a null child or
// mesh): the host's own repairs, which the caller runs again on the scene read back, fill or drop
// those first.
void DumpScene(aiScene& model, const ChildFiles& files, ReportWriter& out, ChildTurns& turns,
               FastPaths allowed) {
    RepairSceneGraph(model);
    DropEmptyMeshes(model);
    if (allowed.layOut && PlaceManyMeshesWhileReading(model)) out.Put(Report::Placed);
    const SceneBulk bulk = TakeSceneBulk(model);
    Assimp::Exporter exporter;
    exporter.SetIOHandler(new DumpFileSystem(files.dump.Descriptor()));
    if (OnImportersTurn(&turns, [&] { return exporter.Export(&model, kDumpFormat, kDumpName); }) !=
        aiReturn_SUCCESS) {
        if (ReadingMemoryRanOut())
            out.Put(Report::OutOfMemory, ReadingShortageReason());
        else
            out.Put(Report::Refused, std::string("the importer could not hand the scene over: ") +
                                         exporter.GetErrorString());
        return;
    }
    for (unsigned t = 0; t < model.mNumTextures && model.mTextures != nullptr; ++t) {
        const aiTexture* texture = model.mTextures[t];
        if (texture == nullptr || texture->mFilename.length == 0) continue;
        std::string named(sizeof t, '\0');
        std::memcpy(named.data(), &t, sizeof t);
        out.Put(Report::TextureName, named + texture->mFilename.C_Str());
    }
    out.Put(Report::Dumped);
    char passing = 0;
    if (!ReadAll(files.answer.Read(), &passing, 1)) return;  // the caller is gone
    const ArrayPassing arrays =
        passing == kArraysInPlace ? ArrayPassing::InPlace : ArrayPassing::Sent;
    const char whole = 1;
    if (!WriteAll(files.bulk.Write(), &whole, 1) ||
        !WriteSceneBulk(bulk, files.bulk.Write(), arrays) || arrays == ArrayPassing::Sent)
        return;
    // The arrays stay as they are until the caller has copied them (or is gone).
    char taken = 0;
    ReadAll(files.answer.Read(), &taken, 1);
}

// The allocator grows a thread's heap one page and one mprotect call at a time, and the child
// allocates on the arena of the thread that forked it: a read of tens of thousands of meshes
// makes hundreds of thousands of such calls, a sixth of its time. A heap made with this much
// padding is writable at once up to its whole reserve (64 MiB on 64-bit Linux), so that a
// new heap costs one call. Untouched pages take no memory; the child reads and ends, so the
// setting (which also fixes the allocator's threshold for mapping large blocks) goes with it.
constexpr int kReadingHeapPadding = 64 << 20;

// The textures left out as one report: their names are plain words (ObjMaterialSharing.h), so
// that a blank and a line break part them.
std::string LeftOutLines(const std::vector<LeftOutTexture>& leftOut) {
    std::string lines;
    for (const LeftOutTexture& texture : leftOut)
        lines.append(texture.metAfter).append(" ").append(texture.texture).append("\n");
    return lines;
}

std::vector<LeftOutTexture> LeftOutOf(std::string_view lines) {
    std::vector<LeftOutTexture> leftOut;
    for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        const std::string_view line = lines.substr(start, end - start);
        if (const std::size_t blank = line.find(' '); blank != std::string_view::npos)
            leftOut.push_back(
                {std::string(line.substr(0, blank)), std::string(line.substr(blank + 1))});
    }
    return leftOut;
}

// The child's whole life, its memory bounded at memory bytes: it never returns into the
// caller's frames.
[[noreturn]] void ReadInChild(Assimp::Importer& importer, const std::string& path,
                              const ChildFiles& files, FastPaths allowed, std::uint64_t memory) {
    // A caller that stops reading the bulk has given up on it: the write fails, and the child
    // ends as it would.
    signal(SIGPIPE, SIG_IGN);
    mallopt(M_TOP_PAD, kReadingHeapPadding);
    ReportWriter out(files.reports.Descriptor());
    ChildTurns turns(out, files.printed.Descriptor());
    BoundReadingMemory(memory);
    // In place of the caller's log, copied into the child with it.
    const ScopedImporterLog log(
        [&](ImporterLogLevel level, std::string_view text, std::size_t times) {
            for (std::size_t t = 0; t < times; ++t)
                out.Put(ReportOf(level), text);
        });
    try {
        std::vector<std::string> warnings;
        std::string refusal;
        ReadRecord record;
        const aiScene* model = ReadHere(importer, path, warnings, refusal, allowed, record, &turns);
        if (record.manyParts) out.Put(Report::ManyParts);
        for (const std::string& line : warnings)
            out.Put(Report::SideFile, line);
        if (record.materialsShared) out.Put(Report::Shared);
        if (!record.texturesLeftOut.empty())
            out.Put(Report::LeftOut, LeftOutLines(record.texturesLeftOut));
        if (ReadingMemoryRanOut())
            out.Put(Report::OutOfMemory, ReadingShortageReason());
        else if (model != nullptr)
            DumpScene(*const_cast<aiScene*>(model), files, out, turns, allowed);
        else
            out.Put(Report::Refused, refusal);
    } catch (const std::bad_alloc&) {
        out.Put(Report::OutOfMemory, ReadingShortageReason());
    } catch (const std::exception& thrown) {
        out.Put(Report::Refused, std::string("the importer failed: ") + thrown.what());
    } catch (...) {
        out.Put(Report::Refused, "the importer failed");
    }
    out.Flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(0);
}

// A build with sanitizers reports the crash at length; what the importer said comes before.
bool StartsSanitizerReport(std::string_view line) {
    if (line.starts_with("AddressSanitizer:DEADLYSIGNAL")) return true;
    if (!line.starts_with("==")) return false;
    const std::size_t digits = line.find_first_not_of("0123456789", 2);
    return digits != std::string_view::npos && digits > 2 && line.substr(digits).starts_with("==");
}

std::vector<std::string> PrintedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (StartsSanitizerReport(line)) break;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// The child's end as its wait gave it; none when the wait failed.
using ChildEnd = std::optional<int>;

std::string HowItEnded(ChildEnd status) {
    if (!status) return "how it ended could not be learned";
    if (WIFSIGNALED(*status)) return std::string("it crashed: ") + strsignal(WTERMSIG(*status));
    if (WIFEXITED(*status)) return "it ended with status " + std::to_string(WEXITSTATUS(*status));
    return "it ended unexpectedly";
}

ImporterLogLevel LevelOf(Report kind) {
    return kind == Report::Error     ? ImporterLogLevel::Error
           : kind == Report::Warning ? ImporterLogLevel::Warning
                                     : ImporterLogLevel::Info;
}

void NameEmbeddedTextures(const aiScene& model, const std::vector<Reported>& reports) {
    for (const Reported& report : reports) {
        uint32_t index = 0;
        if (report.kind != Report::TextureName || report.text.size() < sizeof index) continue;
        std::memcpy(&index, report.text.data(), sizeof index);
        if (index < model.mNumTextures && model.mTextures[index] != nullptr)
            model.mTextures[index]->mFilename.Set(report.text.substr(sizeof index));
    }
}

// Waits for the child once, however the caller leaves: a child still writing down a pipe
// that its reader closed ends with it, and one that waits for its arrays to be taken is
// told they are.
class ChildProcess {
  public:
    ChildProcess(pid_t id, ChildFiles& files) : mId(id), mFiles(files) {}
    ~ChildProcess() { Wait(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Tells it that its arrays are taken: it may end.
    void Release() {
        if (mReleased) return;
        const char taken = 1;
        WriteAll(mFiles.answer.Write(), &taken, 1);
        mReleased = true;
    }

    // Its end, once; none when the system reaped it first (ScopedWaitableChildren.h).
    ChildEnd Wait() {
        Release();
        mFiles.bulk.CloseRead();
        if (mWaited) return mStatus;
        mWaited = true;
        int status = 0;
        pid_t waited = 0;
        while ((waited = waitpid(mId, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited == mId) mStatus = status;
        return mStatus;
    }

  private:
    pid_t mId;
    ChildFiles& mFiles;
    bool mReleased = false;
    bool mWaited = false;
    ChildEnd mStatus;
};

// How the child's arrays go over: copied straight out of its memory where the system lets
// this process read the child's, else down the pipe. The child is a copy of this process, so
// a byte of this one lies at the same place in the child.
ArrayPassing PassingTo(pid_t child) {
    static const char kProbe = 1;
    char copy = 0;
    return ReadFromProcess(child, &kProbe, &copy, 1) && copy == kProbe ? ArrayPassing::InPlace
                                                                       : ArrayPassing::Sent;
}

// The dump and the bulk as the child gives them, or null.
const aiScene* ReadBack(Assimp::Importer& importer, ChildFiles& files, ArrayPassing arrays,
                        pid_t id, ChildProcess& child, bool& whole) {
    char ready = 0;
    if (!ReadAll(files.bulk.Read(), &ready, 1)) return nullptr;
    const MappedFile dump(files.dump.Descriptor());
    const aiScene* model =
        dump.Size() > 0 ? importer.ReadFileFromMemory(dump.Data(), dump.Size(), 0, kDumpFormat)
                        : nullptr;
    // The child holds every byte it sends: what it declares past its address space is false.
    whole = model != nullptr && ReadSceneBulk(
                                    *const_cast<aiScene*>(model), files.bulk.Read(), arrays, id,
                                    [&] { child.Release(); }, AddressSpaceOf(id));
    return model;
}

// What the child told, besides the scene. Its log messages go to the caller's log on the way.
struct ChildReport {
    bool dumped = false;
    bool refused = false;
    bool outOfMemory = false;
    bool importersTurn = false;  // the importer's code ran when it last said
    ReadRecord record;
    std::string refusal;
    std::string shortage;          // why memory ran out, when it did
    std::string lastMessage;       // the last line it printed, else its last log message
    bool lastMessageLost = false;  // it printed nearly kPrintedBytes or more
    bool cut = false;              // the reports passed kReportBytes
};

// One log call for each message, with the times it came in a row.
class LogReplay {
  public:
    // Hears each report in order, then none; false when it is not the log's.
    bool Hear(const Reported& report) {
        uint32_t repeats = 0;
        if (report.kind == Report::Repeated && mPending != nullptr &&
            report.text.size() == sizeof repeats) {
            std::memcpy(&repeats, report.text.data(), sizeof repeats);
            mTimes += repeats;
            return true;
        }
        Say();
        if (!IsLogMessage(report.kind)) return false;
        mPending = &report;
        mTimes = 1;
        return true;
    }

    // Says the message heard last.
    void Say() {
        if (mPending != nullptr)
            ReplayImporterMessage(LevelOf(mPending->kind), mPending->text, mTimes);
        mPending = nullptr;
    }

  private:
    const Reported* mPending = nullptr;
    std::size_t mTimes = 0;
};

ChildReport HearChild(const std::string& printedText, bool printoutFull,
                      const std::vector<Reported>& reports, std::vector<std::string>& warnings) {
    ChildReport heard;
    const std::vector<std::string> printed = PrintedLines(printedText);
    if (!printed.empty()) heard.lastMessage = printed.back();
    heard.lastMessageLost = printoutFull;
    std::optional<DroppedMessages> dropped;
    LogReplay log;
    for (const Reported& report : reports) {
        if (log.Hear(report)) {
            if (IsLogMessage(report.kind) && printed.empty()) heard.lastMessage = report.text;
            continue;
        }
        if (report.kind == Report::Dropped) dropped = DroppedMessages::Of(report.text);
        heard.cut = heard.cut || report.kind == Report::Cut;
        if (report.kind == Report::SideFile) warnings.push_back(report.text);
        if (report.kind == Report::Refused) heard.refusal = report.text;
        if (report.kind == Report::OutOfMemory) heard.shortage = report.text;
        heard.refused = heard.refused || report.kind == Report::Refused;
        heard.outOfMemory = heard.outOfMemory || report.kind == Report::OutOfMemory;
        heard.dumped = heard.dumped || report.kind == Report::Dumped;
        ReadRecord& record = heard.record;
        record.placed = record.placed || report.kind == Report::Placed;
        record.manyParts = record.manyParts || report.kind == Report::ManyParts;
        record.materialsShared = record.materialsShared || report.kind == Report::Shared;
        if (report.kind == Report::LeftOut) record.texturesLeftOut = LeftOutOf(report.text);
        if (IsTurn(report.kind)) heard.importersTurn = report.kind == Report::ImporterRuns;
    }
    log.Say();
    if (dropped && printed.empty()) heard.lastMessage = dropped->last;
    warnings.insert(warnings.end(), printed.begin(), printed.end());
    if (dropped)
        warnings.push_back("the importer logged " + WithThousands(dropped->count) +
                           " more messages past the first " + kLoggedSize +
                           ", which were not read; any losses they tell of are not counted");
    if (printoutFull)
        warnings.push_back(std::string("the importer printed nearly ") + kPrintedSize +
                           " or more; what it printed past that is left out");
    return heard;
}

// A crash on the importer's turn is the importer's, named with what it said last; on the
// host's, the host's own code failed, and its report went to the program's standard error.
std::string CrashReason(ChildEnd status, const ChildReport& heard) {
    if (!heard.importersTurn)
        return "the program's own code failed while reading it (" + HowItEnded(status) + ")";
    const std::string said =
        heard.lastMessageLost ? std::string("; its last message may be past the first ") +
                                    kPrintedSize + " that it printed, which is all that is kept"
        : heard.lastMessage.empty() ? ""
                                    : "; its last message: " + heard.lastMessage;
    return "the importer failed (" + HowItEnded(status) + ")" + said;
}

// The child ends with the program however the program ends (a signal, a crash): the system
// kills it once the thread that forked it is gone, and that thread waits for the child before
// it goes on. A program gone between the fork and the request has left the child to another
// parent already.
void EndWithTheProgram(pid_t program) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) _exit(kProgramGone);
}

// A build with a sanitizer ends a process whose allocation fails, with its report, where a
// plain build throws std::bad_alloc.
bool SanitizerRanOutOfMemory(const std::string& printed) {
    constexpr std::string_view kShortages[] = {"AddressSanitizer: allocator is out of memory",
                                               "AddressSanitizer: requested allocation size",
                                               "AddressSanitizer: out of memory"};
    return std::any_of(std::begin(kShortages), std::end(kShortages), [&](std::string_view report) {
        return printed.find(report) != std::string::npos;
    });
}

// A child that its memory bound of so many bytes or a failed allocation ended is refused for
// that, any other end as a crash.
std::string EndReason(ChildEnd status, const ChildReport& heard, const std::string& printed,
                      std::uint64_t memory) {
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == kReadingBoundReached)
        return ReadingBoundReachedReason(memory);
    if (SanitizerRanOutOfMemory(printed))
        return "out of memory after the read asked the sanitizer's allocator for more than it "
               "gives";
    return CrashReason(status, heard);
}

const aiScene* ReadInChildProcess(Assimp::Importer& importer, const std::string& path,
                                  std::vector<std::string>& warnings, std::string& refusal,
                                  FastPaths allowed, ReadRecord& record) {
    ChildFiles files;
    // What the caller has buffered must not be written twice, once by the child.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Kept from before the fork to after the last wait for the child.
    const ScopedWaitableChildren waitable;
    const pid_t program = getpid();
    const std::uint64_t memory = MemoryTheMachineCanGiveTheReader();
    const pid_t id = fork();
    if (id < 0) {
        refusal = std::string("the reading process could not be started: ") + std::strerror(errno);
        return nullptr;
    }
    if (id == 0) {
        EndWithTheProgram(program);
        files.bulk.CloseRead();
        files.answer.CloseWrite();
        ReadInChild(importer, path, files, allowed, memory);
    }
    files.bulk.CloseWrite();
    ChildProcess child(id, files);
    const ArrayPassing arrays = PassingTo(id);
    const char passing = arrays == ArrayPassing::InPlace ? kArraysInPlace : kArraysSent;
    WriteAll(files.answer.Write(), &passing, 1);
    bool whole = false;
    const aiScene* model = ReadBack(importer, files, arrays, id, child, whole);
    const ChildEnd status = child.Wait();

    const std::string printed = files.printed.Contents();
    const std::vector<Reported> reports = ReadReports(files.reports.Contents());
    const ChildReport heard = HearChild(printed, files.printed.NearlyFull(), reports, warnings);
    if (heard.outOfMemory) {
        refusal = heard.shortage;
        return nullptr;
    }
    if (heard.cut) {
        refusal = std::string("the reading process reported more than the program keeps (") +
                  kReportSize + ")";
        return nullptr;
    }
    // Without its end, what the child reported tells whether it finished.
    const bool endedWell =
        status ? WIFEXITED(*status) && WEXITSTATUS(*status) == 0 : heard.dumped || heard.refused;
    if (!endedWell || (!heard.dumped && !heard.refused)) {
        refusal = EndReason(status, heard, printed, memory);
        return nullptr;
    }
    refusal = heard.refusal;
    if (!heard.dumped) return nullptr;
    if (model == nullptr) ThrowIfOutOfMemory(importer.GetException());
    if (!whole) {
        refusal = "the importer could not read back the scene it read";
        return nullptr;
    }
    NameEmbeddedTextures(*model, reports);
    record = heard.record;
    return model;
}

// The read where place says, with the fast paths allowed.
const aiScene* ReadWith(Assimp::Importer& importer, const std::string& path,
                        std::vector<std::string>& warnings, std::string& refusal,
                        ReadRecord& record, ReadPlace place, FastPaths allowed) {
    record = {};
    if (place == ReadPlace::ChildProcess)
        return ReadInChildProcess(importer, path, warnings, refusal, allowed, record);
    const aiScene* model = ReadHere(importer, path, warnings, refusal, allowed, record);
    if (model == nullptr) record = {};
    return model;
}

}  // namespace

const aiScene* ReadModelIsolated(Assimp::Importer& importer, const std::string& path,
                                 std::vector<std::string>& warnings, std::string& refusal,
                                 ReadRecord& record, ImportOptions options) {
    return ReadWith(importer, path, warnings, refusal, record, options.place, options.Allowed());
}

const aiScene* ReadModelIsolated(Assimp::Importer& importer, const std::string& path,
                                 std::vector<std::string>& warnings, std::string& refusal,
                                 ReadPlace place) {
    ReadRecord record;
    return ReadWith(importer, path, warnings, refusal, record, place, FastPaths{});
}

}  // namespace marvane_host
