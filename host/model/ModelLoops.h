#pragma once
// Models whose parts hold each other in a loop, refused before the importer reads them, in
// one line that names the loop. The importer follows such a loop without end:
//   - a LightWave scene (".lws", its text opening with "LWSC" or "LWMO") reads every file that
//     its "LoadObject" and "LoadObjectLayer" lines name, scenes too, each in full: a scene
//     that loads itself, or one that loads a scene loading it, keeps the reading process busy
//     until it is killed. A name is looked for as the importer looks for it, the first found
//     of: as it is written (from the working folder, or whole), in the folder of the scene
//     first read, its last part alone there, with its backslashes as folder separators from
//     the working folder, in the folder of the scene that names it. A scene loaded twice
//     along two ways is no loop.
//   - a 3MF package (".3mf") builds each item's object with the objects its components name:
//     an object among its own components takes the reader's memory until its bound. Only the
//     objects that the build reaches count, as the importer builds only those; a component
//     of another part of the package (a "path" attribute) is not followed.
// Files that cannot be read, or are not of these kinds, pass: the import meets them.

#include <string>

namespace marvane_host {

// False with the reason (one line) when the scene at path loads itself through its scenes.
bool ScenesLoadWithoutLoop(const std::string& path, std::string& reason);

// False with the reason (one line) when the 3MF package at path builds an object that is a
// component of itself.
bool ComponentsHoldWithoutLoop(const std::string& path, std::string& reason);

}  // namespace marvane_host
