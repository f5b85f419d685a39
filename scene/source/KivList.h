#pragma once
// The header of every element of the scene's singly linked lists: cameras, lights, key
// frames, animation tracks, a mesh's bone names and the scene's auxiliary name lists. The
// element's own record follows the header; a plain name element is the header alone.
// Elements come from the engine allocator and are released with KivMemoryFree. A list is
// passed as the address of its head pointer (KivList**).

#include <cstddef>
#include <cstdint>

struct KivList {
    char name[256] = {};      // NUL-terminated; searches by name compare all of it
    KivList* next = nullptr;  // null at the tail
};
static_assert(sizeof(KivList) == 264);
static_assert(offsetof(KivList, name) == 0);
static_assert(offsetof(KivList, next) == 256);

// Where the searches by unique id find the id of an element of each list kind.
enum class KivListKind : int32_t {
    KeyFrame = 1,  // id at 888
    Light = 2,     // id at 368
    Camera = 3,    // id at 320
};
