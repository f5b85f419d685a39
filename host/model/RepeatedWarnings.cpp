/*
 * Gathers warnings about many items into one line: Add keeps the first few names and a count, and
 * SayInto words them and empties the object for another round.
 */
#include "host/model/RepeatedWarnings.h"

#include <utility>

namespace marvane_host {

namespace {

// Names a line for many items shows before "and N more".
constexpr std::size_t kNamesShown = 3;

}  // namespace

std::string WithThousands(std::size_t count) {
    std::string digits = std::to_string(count);
    // Working from the right keeps the remaining places valid: 1234567 takes a comma at 4, then at
    // 1; 123 takes none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string TimesText(std::size_t count) {
    return count == 1 ? "once" : WithThousands(count) + " times";
}

RepeatedWarning::RepeatedWarning(std::string plural, std::string consequence)
    : mPlural(std::move(plural)), mConsequence(std::move(consequence)) {}

void RepeatedWarning::Add(const std::string& name, std::string alone) {
    if (mCount == 0) mAlone = std::move(alone);
    if (mFirstNames.size() < kNamesShown) mFirstNames.push_back(name);
    ++mCount;
}

void RepeatedWarning::SayInto(std::vector<std::string>& warnings) {
    if (mCount == 0) return;
    // mAlone can be moved out because the count returns to 0, so the next Add sets it again.
    warnings.push_back(mCount == 1 ? std::move(mAlone) : LineForMany());
    mFirstNames.clear();
    mCount = 0;
}

// "N textures are missing, a and b; ...", or "..., a, b, c and K more; ...".
std::string RepeatedWarning::LineForMany() const {
    std::string line = WithThousands(mCount) + " " + mPlural;
    const std::size_t rest = mCount - mFirstNames.size();
    for (std::size_t n = 0; n < mFirstNames.size(); ++n) {
        // Names left out leave the "and" to the closing count: three of three give "a, b and c",
        // three of five "a, b, c and 2 more".
        const bool last = n + 1 == mFirstNames.size() && rest == 0;
        line += (n == 0 ? ", " : last ? " and " : ", ") + mFirstNames[n];
    }
    if (rest > 0) line += " and " + WithThousands(rest) + " more";
    return line + "; " + mConsequence;
}

}  // namespace marvane_host
