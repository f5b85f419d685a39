#pragma once
// What a library writes straight to standard error while an object of this class lives:
// the process's descriptor 2 points at a temporary file meanwhile, and Lines() gives the
// text back, one entry a line, when the capture ends. The model importer's parsers print
// some complaints there on their own; the host turns them into its one-line warnings.
//
// Descriptor 2 is the whole process's: capture only while no other thread may write there.
// When the temporary file cannot be made nothing is captured.

#include <string>
#include <vector>

namespace marvane_host {

class StandardErrorCapture {
  public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Ends the capture (once) and returns the lines written, without their line feeds and
    // without empty lines.
    std::vector<std::string> Lines();

  private:
    void Restore();

    int mSaved = -1;  // the descriptor that 2 was
    int mFile = -1;   // the temporary file
    std::vector<std::string> mLines;
};

}  // namespace marvane_host
