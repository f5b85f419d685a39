/*
 * Finds the skins in a glTF's JSON that have joints but no inverse bind matrices, and splices
 * identity matrices for them into the text without building a tree of it. ReadLayout walks the
 * text once and notes byte offsets and element counts; MendedJson turns these into inserts, placed
 * by offsets into the unchanged input, and applies them from the back. MendedBinary does the same
 * for a binary file's JSON chunk and writes the lengths before it anew. Where there is nothing to
 * mend the answer is nullopt, not a copy of the input.
 */
#include "host/model/GlTFSkinRepair.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/model/BinaryGlTF.h"
#include "host/model/ModelFile.h"

namespace marvane_host {

namespace {

constexpr std::size_t kMatrixBytes = 16 * sizeof(float);
constexpr std::size_t npos = std::string_view::npos;

// A top-level array of the document: where its ']' is and how many elements it holds.
struct TopArray {
    // npos while the document has no such array: AppendTo then writes the whole member, and the
    // count of 0 makes the new indices start at 0.
    std::size_t close = npos;
    std::size_t count = 0;
};

struct Skin {
    std::size_t open = 0;  // its '{'
    // Set by the key alone, whatever its value.
    bool hasMatrices = false;
    // The elements of its joints array, one matrix each; a skin left at 0 is not mended.
    std::size_t joints = 0;
};

struct GlTFLayout {
    std::size_t rootOpen = npos;
    bool rootEmpty = true;
    TopArray accessors, bufferViews, buffers;
    std::vector<Skin> skins;
};

// The parts of the document that the mend touches, read without recursion. Anything that is
// not a JSON object leaves rootOpen unset.
GlTFLayout ReadLayout(std::string_view json) {
    // One open object or array. frames[0] is the root, so the depth and the keys tell where the
    // reader stands: inside a skin the stack is the root at "skins", the array, the skin's object.
    struct Frame {
        bool object = false;
        bool expectKey = false;
        std::string_view key;  // of the member being read, in an object
        std::size_t count = 0;
    };
    GlTFLayout layout;
    std::vector<Frame> frames;
    // The top-level array under the key, if it is one the mend adds to.
    const auto topArray = [&](std::string_view key) -> TopArray* {
        if (key == "accessors") return &layout.accessors;
        if (key == "bufferViews") return &layout.bufferViews;
        if (key == "buffers") return &layout.buffers;
        return nullptr;
    };
    const auto inSkins = [&] {
        return frames.size() == 2 && frames[0].key == "skins" && !frames[1].object;
    };
    // Reading the members of one skin.
    const auto inSkin = [&] {
        return frames.size() == 3 && frames[0].key == "skins" && !frames[1].object &&
               frames[2].object;
    };
    // Counts an array's element as its value starts; an object's members are counted at their keys
    // instead.
    const auto valueStarts = [&] {
        if (!frames.empty() && !frames.back().object) ++frames.back().count;
    };
    for (std::size_t at = 0; at < json.size(); ++at) {
        const char c = json[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':') continue;
        if (c == '"') {
            const std::size_t start = at + 1;
            // An escaped character is stepped over, so that \" does not end the string. In a
            // string cut short the index can pass the end, hence the std::min below.
            for (++at; at < json.size() && json[at] != '"'; ++at)
                if (json[at] == '\\') ++at;
            const std::string_view text = json.substr(start, std::min(at, json.size()) - start);
            if (!frames.empty() && frames.back().object && frames.back().expectKey) {
                Frame& object = frames.back();
                object.key = text;
                object.expectKey = false;
                ++object.count;
                if (frames.size() == 1) layout.rootEmpty = false;
                if (inSkin() && text == "inverseBindMatrices")
                    layout.skins.back().hasMatrices = true;
            } else {
                valueStarts();
            }
        } else if (c == '{' || c == '[') {
            if (frames.empty() && c == '{') layout.rootOpen = at;
            if (frames.empty() && c != '{') return {};
            valueStarts();
            // Asked before the new frame is pushed, while the skins array is still the innermost
            // one.
            if (c == '{' && inSkins()) layout.skins.push_back(Skin{at, false, 0});
            frames.push_back(Frame{c == '{', c == '{', {}, 0});
        } else if (c == '}' || c == ']') {
            if (frames.empty()) break;
            const Frame closed = frames.back();
            frames.pop_back();
            // After the pop the stack holds the parents of what closed: one frame left means a
            // member of the root. The element count is complete only here, at the ']'.
            if (frames.size() == 1 && !closed.object)
                if (TopArray* array = topArray(frames[0].key)) *array = {at, closed.count};
            if (inSkin() && !closed.object && frames[2].key == "joints")
                layout.skins.back().joints = closed.count;
            if (frames.empty()) break;
        } else if (c == ',') {
            if (!frames.empty() && frames.back().object) frames.back().expectKey = true;
        } else {
            valueStarts();
            // Stops on the value's last character, so that the main loop itself meets the comma or
            // bracket that follows.
            while (at + 1 < json.size() &&
                   std::string_view(",]} \t\r\n").find(json[at + 1]) == npos)
                ++at;
        }
    }
    return layout;
}

// Three bytes make four digits, and a last group of one or two bytes is filled up with '='. The
// single byte 0x41 gives the group 0x410000, whose first two digits are both 16: "QQ==".
std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Through uint8_t, as a negative char would spread its sign bits over the whole group.
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
        text += kDigits[group >> 18 & 63];
        text += kDigits[group >> 12 & 63];
        text += i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

std::string IdentityMatrices(std::size_t count) {
    std::array<float, 16> identity = {};
    // Elements 0, 5, 10 and 15 are the diagonal, whether the matrix is stored by rows or by
    // columns.
    for (int i = 0; i < 4; ++i)
        identity[static_cast<std::size_t>(5 * i)] = 1.0f;
    std::string bytes;
    bytes.reserve(count * kMatrixBytes);
    for (std::size_t m = 0; m < count; ++m)
        bytes.append(reinterpret_cast<const char*>(identity.data()), kMatrixBytes);
    return bytes;
}

// Appends entries to a top-level array, or adds the array at the root's start.
void AppendTo(std::vector<std::pair<std::size_t, std::string>>& inserts, const GlTFLayout& layout,
              const TopArray& array, const char* key, const std::string& entries) {
    // An empty array takes the entries without a leading comma, which would not be JSON.
    if (array.close != npos)
        inserts.emplace_back(array.close, (array.count > 0 ? "," : "") + entries);
    else
        inserts.emplace_back(layout.rootOpen + 1, std::string("\"") + key + "\":[" + entries + "]" +
                                                      (layout.rootEmpty ? "" : ","));
}

// The JSON with the missing matrices, or nullopt when no skin lacks them.
std::optional<std::string> MendedJson(std::string_view json) {
    if (json.find("\"skins\"") == npos) return std::nullopt;
    const GlTFLayout layout = ReadLayout(json);
    if (layout.rootOpen == npos) return std::nullopt;
    std::vector<std::pair<std::size_t, std::string>> inserts;
    std::string accessors, views;
    std::size_t matrices = 0, added = 0;
    // With 2 accessors, 3 views and 1 buffer, two bare skins of 2 and 3 joints get accessors 2 and
    // 3 and views 3 and 4, both in buffer 1: bytes 0 to 127 and 128 to 319. The indices hold
    // because AppendTo puts the new entries after the existing ones, in this order.
    for (const Skin& skin : layout.skins) {
        if (skin.hasMatrices || skin.joints == 0) continue;
        const std::size_t accessor = layout.accessors.count + added;
        const std::size_t view = layout.bufferViews.count + added;
        // The trailing comma is right, as a skin with joints has at least that member after it.
        inserts.emplace_back(skin.open + 1,
                             "\"inverseBindMatrices\":" + std::to_string(accessor) + ",");
        accessors += (added > 0 ? "," : "") + std::string("{\"bufferView\":") +
                     std::to_string(view) +
                     ",\"componentType\":5126,\"count\":" + std::to_string(skin.joints) +
                     ",\"type\":\"MAT4\"}";
        views += (added > 0 ? "," : "") + std::string("{\"buffer\":") +
                 std::to_string(layout.buffers.count) +
                 ",\"byteOffset\":" + std::to_string(matrices * kMatrixBytes) +
                 ",\"byteLength\":" + std::to_string(skin.joints * kMatrixBytes) + "}";
        matrices += skin.joints;
        ++added;
    }
    if (added == 0) return std::nullopt;
    AppendTo(inserts, layout, layout.accessors, "accessors", accessors);
    AppendTo(inserts, layout, layout.bufferViews, "bufferViews", views);
    AppendTo(inserts, layout, layout.buffers, "buffers",
             "{\"byteLength\":" + std::to_string(matrices * kMatrixBytes) +
                 ",\"uri\":\"data:application/octet-stream;base64," +
                 Base64(IdentityMatrices(matrices)) + "\"}");
    // From the last offset to the first: an insert moves only the text behind it, so the offsets
    // still to come stay true.
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string mended(json);
    for (const auto& [at, text] : inserts)
        mended.insert(at, text);
    return mended;
}

// A binary glTF with its JSON chunk replaced, its other chunks as they were.
std::optional<std::string> MendedBinary(const std::string& file) {
    // The size is tested first, as GlbWord reads inside the chunk header and the subtraction below
    // would wrap round in a shorter file.
    if (file.size() < kGlbHeaderBytes + kGlbChunkHeaderBytes ||
        GlbWord(file.data() + kGlbHeaderBytes + kGlbChunkTypeAt) != kGlbJsonChunk)
        return std::nullopt;
    const std::size_t jsonBytes = GlbWord(file.data() + kGlbHeaderBytes + kGlbChunkLengthAt);
    const std::size_t jsonStart = kGlbHeaderBytes + kGlbChunkHeaderBytes;
    if (jsonBytes > file.size() - jsonStart) return std::nullopt;
    std::optional<std::string> json =
        MendedJson(std::string_view(file).substr(jsonStart, jsonBytes));
    if (!json) return std::nullopt;
    // A glb chunk ends on a multiple of 4 bytes, and a JSON chunk is padded with blanks: 10 bytes
    // get 2, 12 get none. This comes before the lengths are written, as they count the padding.
    json->append((4 - json->size() % 4) % 4, ' ');
    const std::string_view rest = std::string_view(file).substr(jsonStart + jsonBytes);
    // Keeps what stands before the total length; that length and the JSON chunk's header are then
    // written in the order the format lays them out.
    std::string mended(file, 0, kGlbLengthAt);
    PutGlbWord(mended, static_cast<uint32_t>(jsonStart + json->size() + rest.size()));
    PutGlbWord(mended, static_cast<uint32_t>(json->size()));
    PutGlbWord(mended, kGlbJsonChunk);
    mended += *json;
    mended += rest;
    return mended;
}

}  // namespace

bool StartsAsGlTF(const ModelFile& file) {
    const std::string first = file.Head(4);
    // GlbWord needs four bytes; a shorter file is no glTF, even if it opens an object.
    if (first.size() < 4) return false;
    if (GlbWord(first.data()) == kGlbMagic) return true;
    // JSON: its first character after white space (and a byte order mark) opens an object.
    return file.FirstByteNotIn(" \t\r\n\xEF\xBB\xBF") == '{';
}

std::optional<std::string> GlTFWithInverseBindMatrices(const std::string& file) {
    const bool binary = file.size() >= 4 && GlbWord(file.data()) == kGlbMagic;
    return binary ? MendedBinary(file) : MendedJson(file);
}

}  // namespace marvane_host
