#include "host/model/B3dChunkLengths.h"

#include <cstdint>
#include <vector>

#include "host/model/ByteCursor.h"

namespace marvane_host {

namespace {

constexpr std::size_t kTagBytes = 4;
constexpr std::size_t kChunkHeaderBytes = kTagBytes + 4;
// A node's position, scale and rotation: ten floats after its name.
constexpr std::uint64_t kNodeFieldBytes = 10 * 4;
// The file's version, a mesh's brush: one word before their chunks.
constexpr std::uint64_t kWordFieldBytes = 4;

// Where an open chunk's children end, and its tag for the reason.
struct OpenChunk {
    std::size_t end = 0;
    std::string_view tag;
};

// Passes the fields before a chunk's children; false for a chunk that holds none, or whose
// fields cannot be read.
bool PassFields(ByteCursor& at, std::string_view tag) {
    if (tag == "BB3D" || tag == "MESH") return at.Skip(kWordFieldBytes);
    std::string_view name;
    if (tag == "NODE") return at.ReadTerminated(name) && at.Skip(kNodeFieldBytes);
    return false;
}

std::string Held(const OpenChunk& parent, std::size_t bytes) {
    return parent.tag.empty()
               ? "the " + std::to_string(bytes) + " bytes left in the file"
               : "the " + std::to_string(bytes) + " bytes left in its chunk " + Shown(parent.tag);
}

}  // namespace

bool B3dChunksFit(std::string_view file, std::string& reason) {
    if (!file.starts_with("BB3D")) return true;
    ByteCursor at(file);
    std::vector<OpenChunk> open = {{file.size(), {}}};
    while (!open.empty()) {
        const OpenChunk parent = open.back();
        if (parent.end - at.At() < kChunkHeaderBytes) {
            at = ByteCursor(file, parent.end);
            open.pop_back();
            continue;
        }
        const std::string_view tag = at.Bytes(kTagBytes);
        std::uint32_t length = 0;
        at.Skip(kTagBytes);
        at.Read(length);
        const std::size_t held = parent.end - at.At();
        if (length > held) {
            reason = "its chunk " + Shown(tag) + " declares " + std::to_string(length) +
                     " bytes, more than " + Held(parent, held);
            return false;
        }
        const std::size_t end = at.At() + length;
        ByteCursor fields(file.substr(0, end), at.At());
        if (PassFields(fields, tag)) {
            open.push_back({end, tag});
            at = ByteCursor(file, fields.At());
        } else {
            at = ByteCursor(file, end);
        }
    }
    return true;
}

}  // namespace marvane_host
