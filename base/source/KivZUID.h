#pragma once
// The 36-character text id that the host gives meshes and display-list nodes, and by which
// the renderers key their per-mesh caches (ordered maps keyed by KivZUID).
//
// 37 characters: the id, then a NUL at index 36, which every constructor writes. Any 36
// characters are accepted: no layout or digit check, letters compared as they are. The
// unset id is kKivUnsetZUID. A text is accepted when it is non-null and exactly 36
// characters long; a rejected text leaves the unset id (constructors) or the id unchanged
// (assignments), and compares unequal to every id. A plain value; no state.

inline constexpr unsigned int kKivZUIDLength = 36;
inline constexpr const char* kKivUnsetZUID = "ffffffff-ffff-ffff-ffff-ffffffffffff";

class KivZUID {
  public:
    KivZUID();
    explicit KivZUID(const char* text);
    KivZUID(const KivZUID& other);
    ~KivZUID() = default;

    // Takes the text when it is accepted and is not this id's own storage.
    KivZUID& operator=(const char* text);
    // Takes the other's characters when it is another object holding a well-formed id.
    KivZUID& operator=(const KivZUID& other);

    // False when the other is not well-formed; otherwise the 36 characters decide.
    bool operator==(const KivZUID& other) const;
    bool operator==(const char* text) const;
    // The order of strncmp over 36 characters (bytes as unsigned values).
    bool operator<(const KivZUID& other) const;

    // 36 characters and the NUL at index 36.
    bool IsWellFormed() const;
    const char* c_str() const { return mId; }

  private:
    char mId[kKivZUIDLength + 1];
};

static_assert(sizeof(KivZUID) == kKivZUIDLength + 1);
