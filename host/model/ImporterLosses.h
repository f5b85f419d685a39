#pragma once
// The importer's log messages that say it dropped or changed what a model file holds: a face
// left out, an index past its mesh's vertices moved onto the last vertex, vertices past the
// last whole triangle dropped. They are told apart from the importer's other messages, which
// are its chatter, by what they say (see ImporterLosses.cpp for the phrases), at warning and
// error level alike, and each is said once with the number of times the importer logged it;
// messages that differ in their numbers alone (a line, an index) are one, said by the first.
// A message that misnames its loss (the OFF reader's faces of more than 9 corners are
// "Faces with zero indices") is said in the host's words.
//
// Of the importer's other messages, the first error reaches the user too, as it may tell of a
// loss in words no phrase here knows, but not one that tells of nothing dropped or changed;
// and one that tells of a stand-in the reader made and went on with is never given as the
// reason a model has nothing to draw.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marvane_host {

// An error the importer logs for a file it reads whole (the OBJ reader's "No object detected to
// attach a new mesh instance." for faces before any object line): never said.
bool TellsOfNothingLost(std::string_view message);

// A message that tells of a stand-in the reader made and went on with (a new material for one
// it could not find, a default one for a mesh without): a change, said where the model is
// drawn, but not why a model has no faces.
bool TellsOfAStandIn(std::string_view message);

class ImporterLosses {
  public:
    // Counts the message (as the importer logged it, without its severity), logged times
    // times in a row, when it tells of a loss; answers whether it did.
    bool Hear(std::string_view message, std::size_t times = 1);

    // One warning line for each message heard, in the order first heard.
    std::vector<std::string> Lines() const;

    // The message as Lines() says its loss where that is in the host's words (with its count),
    // else as it is.
    std::string InHostsWords(std::string_view message) const;

  private:
    struct Heard {
        std::string message;  // the first of its kind
        std::size_t count = 0;
        bool numbersDiffer = false;  // between the messages of its kind
    };
    static std::string LineOf(const Heard& heard);
    std::vector<Heard> mHeard;
    std::unordered_map<std::string, std::size_t> mPlaceOf;  // by the message's key
    std::size_t mLast = SIZE_MAX;                           // the place of the loss heard last
};

}  // namespace marvane_host
