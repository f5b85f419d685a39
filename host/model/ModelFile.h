#pragma once
// A model file (or a side file of one) as the host's own steps read it beside the importer:
// opened once, for a look at its first bytes or at those from an offset (an archive's
// directory and entries, ZipEntry.h) and, where a step needs them, all its bytes in one
// string. Only a regular file is read; its bytes are those of the size that the system
// gave for it when it was opened, and a file that is then shorter or longer (written while
// read) is not read whole. Memory running out throws std::bad_alloc: what a shortage means
// is the caller's (a fast path leaves the file to the importer as it is, StepsOwnShortage in
// ReadingMemoryBound.h). Owns its descriptor; one thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/model/ProcessFiles.h"

namespace marvane_host {

class ModelFile {
  public:
    explicit ModelFile(const std::string& path);
    ~ModelFile();
    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;

    // Whether it is a regular file that could be opened.
    bool Readable() const { return mDescriptor >= 0; }

    // Its size in bytes, as the system gave it when it was opened; 0 when not readable.
    std::size_t Size() const { return mSize; }

    // Its first count bytes, fewer for a shorter file.
    std::string Head(std::size_t count) const { return Bytes(0, count); }

    // Its count bytes from offset at, fewer where the file ends before.
    std::string Bytes(std::size_t at, std::size_t count) const;

    // The first byte from the start that is not one of skipped; none when every byte is.
    std::optional<char> FirstByteNotIn(std::string_view skipped) const;

    // All its bytes; nullopt where it cannot be read whole.
    std::optional<std::string> Whole() const;

    // All its bytes mapped, once, for the checks that look at a file without holding a copy
    // (the mapping lives with the object); nullopt where it is not readable, empty, or the
    // system will not map it, which leaves the file to the importer.
    std::optional<std::string_view> Mapped();

  private:
    // Up to count bytes from offset at into to; the count read.
    std::size_t ReadAt(std::size_t at, char* to, std::size_t count) const;

    int mDescriptor = -1;
    std::size_t mSize = 0;
    std::optional<MappedFile> mMapped;
};

// The file at path read whole, as ModelFile::Whole reads it.
std::optional<std::string> WholeModelFile(const std::string& path);

}  // namespace marvane_host
