#pragma once
// Standard error pointed at another file while an object of this class lives: what anything
// in the process writes to descriptor 2 (a library's own complaints, the report of a failed
// check or of a sanitizer) goes there, and 2 is put back as it was when the object ends.
// Objects nest, each putting back what it found; the caller keeps the target open meanwhile.
//
// Descriptor 2 is the whole process's: redirect only where no other thread writes there (the
// host's reading child has one thread). When 2 cannot be saved nothing is redirected.

namespace marvane_host {

class StandardErrorRedirect {
  public:
    explicit StandardErrorRedirect(int target);
    ~StandardErrorRedirect();
    StandardErrorRedirect(const StandardErrorRedirect&) = delete;
    StandardErrorRedirect& operator=(const StandardErrorRedirect&) = delete;

  private:
    int mSaved = -1;  // the descriptor that 2 was
};

}  // namespace marvane_host
