#pragma once
// Creation, track insertion, release, list insertion and deep copy of key frames
// (KivKeyFrame) and their animation tracks (KivAnimationData).
//
// Ownership: a key frame owns its track lists, their sample arrays, the track holder of
// type 21 and its preservation; all come from the engine allocator and go back with
// KivMemoryFree. Releasing a key frame's data leaves the record itself to the caller.
// Plain calls on the calling thread, without locks.

#include <cstdint>

#include "scene/source/KivAnimationData.h"
#include "scene/source/KivKeyFrame.h"

// Node ids of this value are not counted by KivSceneHighestNodeID.
inline constexpr uint32_t kKivIgnoredNodeID = 65536;

// A zero-filled key frame of kind Plain; null when the allocation fails (no throw).
KivKeyFrame* KivCreateKeyframe();
// A zero-filled track of the type with count zero-filled samples (none for a count of 0 or
// less). Null, with nothing left allocated, when the element or its samples cannot be
// allocated (no throw).
KivAnimationData* KivCreateAnimation(int type, int count);
// Makes data the only track of the type's slot, releasing the slot's old tracks and their
// samples; for the track holder's type, appends data to the holder's list instead (the
// holder must exist: without one nothing happens). Types outside 0 to 22 do nothing. The
// last argument is not used.
void AddToKeyframeType(KivAnimType type, KivKeyFrame* keyFrame, KivAnimationData* data, int);
// Releases every track list with its samples, the track holder and the preservation, and
// nulls their slots; with clear, also zeroes the two runtime words (never releasing what
// they point at). Null does nothing.
void KivKillKeyframeData(KivKeyFrame* keyFrame, bool clear);
// Releases the data of every key frame of the list and then the key frames. The caller's
// head pointer is not changed: the caller nulls it.
void KivKillKeyframeList(KivKeyFrame* head);
// Links key in just before the first element after head whose unique id equals id over 36
// characters; without such an element appends it at the tail. head's own id is never
// compared, and with a null head key is linked nowhere.
void KivListInsertKeyframeID(KivKeyFrame* head, const char* id, KivKeyFrame* key);
// The largest node id of the list other than kKivIgnoredNodeID; 0 for an empty list.
uint32_t KivSceneHighestNodeID(KivKeyFrame* head);
// Deep copy of src into dst: its bytes, a new copy of every typed track (the sample count
// and samples; names and types zero), of the track holder and its list (names kept), and
// of the preservation. The two untyped slots and the runtime words end empty. What dst
// owned before is not released. Throws kiv_exception(kKivErrOutOfMemory) when an
// allocation fails; dst then owns what was copied so far (release it with
// KivKillKeyframeData) and never anything of src's. The flag is not used.
void KivCopyKeyframe(KivKeyFrame& dst, const KivKeyFrame& src, bool);
