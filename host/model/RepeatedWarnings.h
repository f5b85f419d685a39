#pragma once
// Warnings said of many items as one line each. A model of 50,000 materials that each name a
// missing texture is one line that counts them and names the first few:
//
//   50,000 textures are missing, t0.png, t1.png, t2.png and 49,997 more; their materials
//   keep their colour
//
// Counts are written with a comma between thousands.

#include <cstddef>
#include <string>
#include <vector>

namespace marvane_host {

// 49997 as "49,997".
std::string WithThousands(std::size_t count);

// "once", "3 times".
std::string TimesText(std::size_t count);

// One warning about each of many items, said as one line. Holds the first few names and the
// count, however many items come.
class RepeatedWarning {
  public:
    // plural and consequence make the line for more than one item: "textures are missing" and
    // "their materials keep their colour".
    RepeatedWarning(std::string plural, std::string consequence);

    // An item by its name as the line for many shows it, and the line said when it is the
    // only one.
    void Add(const std::string& name, std::string alone);

    std::size_t Count() const { return mCount; }
    // Appends the line to warnings, if any item came, and starts again with none.
    void SayInto(std::vector<std::string>& warnings);

  private:
    std::string LineForMany() const;

    std::string mPlural;
    std::string mConsequence;
    std::vector<std::string> mFirstNames;
    std::string mAlone;
    std::size_t mCount = 0;
};

}  // namespace marvane_host
