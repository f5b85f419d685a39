#include "host/model/ImporterLosses.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/model/LowerCase.h"
#include "host/model/RepeatedWarnings.h"

namespace marvane_host {

namespace {

// Phrases, in lower case, of the importer's messages that report data dropped or changed: an
// index that does not fit what it indexes (the readers then drop the face or element, or
// move the index onto the last valid one) and elements dropped outright.
constexpr std::array kLossPhrases = {
    std::string_view("index overflow"),           // 3DS, NFF, Quick3D, SMD, materials
    std::string_view("index is out of range"),    // OFF, and others
    std::string_view("index out of range"),       // OBJ, FBX, UV and normal lists
    std::string_view("index is outside the"),     // MD2
    std::string_view("index is out of bounds"),   // bones
    std::string_view("index out of bounds"),      // DXF
    std::string_view("out-of-range indices"),     // glTF
    std::string_view("invalid face index"),       // OBJ
    std::string_view("invalid vertex index"),     // MD3, MD5, DXF, MS3D
    std::string_view("invalid index"),            // faces, UV and colour lists
    std::string_view("bad vertex index"),         // OBJ
    std::string_view("were dropped"),             // glTF vertices past the last primitive
    std::string_view("faces with zero indices"),  // OFF
};

// Phrases, in lower case, of the importer's errors that tell of nothing lost: the OBJ reader
// logs this for faces met before any object or group line, and draws them all.
constexpr std::array kNothingLostPhrases = {
    std::string_view("no object detected to attach a new mesh instance"),  // OBJ
};

// Phrases, in lower case, of the importer's messages that tell of a stand-in it went on with.
constexpr std::array kStandInPhrases = {
    std::string_view("creating new material"),           // OBJ, a material it cannot find
    std::string_view("unable to locate material file"),  // OBJ, its materials then the default
    std::string_view("setting default material"),        // FBX, a mesh without a material
};

template <std::size_t N>
bool HasPhrase(std::string_view message, const std::array<std::string_view, N>& phrases) {
    const std::string lower = Lower(message);
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        return lower.find(phrase) != std::string::npos;
    });
}

// Messages said in the host's words: the importer's text, and the line for one and for
// more ("N" and the tail).
struct Rewording {
    std::string_view message;
    std::string_view one;
    std::string_view manyTail;
};

constexpr std::array kRewordings = {
    // The OFF reader drops a face of no corner or of more than 9 with this message.
    Rewording{"OFF: Faces with zero indices aren't allowed",
              "1 face of the OFF file has no corner or more than 9 corners; the reader left it "
              "out",
              " faces of the OFF file have no corner or more than 9 corners; the reader left "
              "them out"},
    // Both readers move the index onto the mesh's last vertex, one message a corner.
    Rewording{"3DS: Vertex index overflow)",
              "1 face corner of the 3DS file names a vertex past its mesh's; the reader moved it "
              "onto the mesh's last vertex, so its face is drawn wrong",
              " face corners of the 3DS file name a vertex past their mesh's; the reader moved "
              "them onto the mesh's last vertex, so their faces are drawn wrong"},
    Rewording{"OFF: Vertex index is out of range",
              "1 face corner of the OFF file names a vertex past its mesh's; the reader moved it "
              "onto the mesh's last vertex, so its face is drawn wrong",
              " face corners of the OFF file name a vertex past their mesh's; the reader moved "
              "them onto the mesh's last vertex, so their faces are drawn wrong"},
    // One message a mesh, whatever the number of faces.
    Rewording{"Some faces had out-of-range indices. Those faces were dropped.",
              "faces of 1 mesh name a vertex past the mesh's; the reader left them out",
              " meshes have faces that name a vertex past the mesh's; the reader left them "
              "out"},
};

bool TellsOfLoss(std::string_view message) {
    return HasPhrase(message, kLossPhrases);
}

// Messages that differ in their numbers alone (a line, an index) are one loss: their key has
// '#' for each run of digits.
std::string KeyOf(std::string_view message) {
    std::string key;
    key.reserve(message.size());
    for (std::size_t at = 0; at < message.size(); ++at) {
        const bool digit = std::isdigit(static_cast<unsigned char>(message[at])) != 0;
        if (!digit)
            key.push_back(message[at]);
        else if (at == 0 || std::isdigit(static_cast<unsigned char>(message[at - 1])) == 0)
            key.push_back('#');
    }
    return key;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
        text.remove_suffix(1);
    return text;
}

const Rewording* RewordingOf(std::string_view message) {
    const auto reworded = std::find_if(kRewordings.begin(), kRewordings.end(),
                                       [&](const Rewording& r) { return r.message == message; });
    return reworded != kRewordings.end() ? &*reworded : nullptr;
}

}  // namespace

bool TellsOfNothingLost(std::string_view message) {
    return HasPhrase(message, kNothingLostPhrases);
}

bool TellsOfAStandIn(std::string_view message) {
    return HasPhrase(message, kStandInPhrases);
}

bool ImporterLosses::Hear(std::string_view message, std::size_t times) {
    message = Trimmed(message);
    // A reader logs a loss once for each face or corner, one after the other.
    if (mLast < mHeard.size() && mHeard[mLast].message == message) {
        mHeard[mLast].count += times;
        return true;
    }
    if (!TellsOfLoss(message)) return false;
    const auto [at, added] = mPlaceOf.emplace(KeyOf(message), mHeard.size());
    if (added) mHeard.push_back({std::string(message), 0, false});
    Heard& heard = mHeard[at->second];
    heard.count += times;
    heard.numbersDiffer = heard.numbersDiffer || heard.message != message;
    mLast = at->second;
    return true;
}

std::string ImporterLosses::LineOf(const Heard& heard) {
    const Rewording* reworded = RewordingOf(heard.message);
    if (reworded == nullptr && heard.numbersDiffer)
        return heard.message + " (and " + WithThousands(heard.count - 1) + " more like it)";
    if (reworded == nullptr) return heard.message + " (" + TimesText(heard.count) + ")";
    if (heard.count == 1) return std::string(reworded->one);
    return WithThousands(heard.count) + std::string(reworded->manyTail);
}

std::vector<std::string> ImporterLosses::Lines() const {
    std::vector<std::string> lines;
    for (const Heard& heard : mHeard)
        lines.push_back(LineOf(heard));
    return lines;
}

std::string ImporterLosses::InHostsWords(std::string_view message) const {
    const auto at = mPlaceOf.find(KeyOf(Trimmed(message)));
    return at != mPlaceOf.end() && RewordingOf(mHeard[at->second].message) != nullptr
               ? LineOf(mHeard[at->second])
               : std::string(message);
}

}  // namespace marvane_host
