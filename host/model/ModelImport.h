#pragma once
// Models read from files into a host scene: every triangle of every mesh, placed in world
// coordinates, with its normals, first texture coordinates and material (diffuse,
// specular, shininess, opacity, and the diffuse texture, embedded in the model or found
// beside it, see ModelTextures.h). Points and lines are left out. A mesh without normals
// gets them with its creases kept: edges sharper than 60 degrees stay sharp. The model's
// own lights and cameras are not used (the host brings its own).
//
// A model is refused, with one line of reason, only when it has nothing to draw: a missing,
// unreadable or empty file, one the importer cannot read, one whose header declares more
// elements than the file can hold (checked before importing, see ModelDeclaredCounts.h), one
// nested deeper than the reading stack holds (ModelNesting.h), one whose scenes or parts hold
// themselves in a loop (ModelLoops.h), or a scene without a usable
// triangle or whose triangles all lack area. A refusal gives the importer's own reason where
// the host has none, and says what a file is that the importer reads as empty (compressed,
// an archive, UTF-16; ModelFileKind.h). Anything else is drawn, and what the importer
// complained about (its first error, what its parsers print, and each message of its log
// that tells of data it dropped or changed, with its count; ImporterLosses.h), what could not
// be found or opened (a side file that is not a regular file, ModelFileSystem.h) and what the
// host changed (the faces left out for a position that is not a finite number, and those the
// importer would refuse the model for: without a corner, naming a vertex past their mesh's,
// a point or line among faces, a PLY face of 1 or 2 corners among faces of more, an OBJ face
// naming a vertex that the file does not have, ObjBadFaceLines.h) come back as one-line
// warnings, a warning of many
// items one line (RepeatedWarnings.h). The model's box is that of the drawn triangles.
//
// The import runs on a thread of its own with a large stack while the caller waits, and the
// importer reads the file in a child process (IsolatedModelRead.h): a crash of the importer
// is a refusal that names its last message. Memory running out, in the importer or in the
// host's own steps, is a refusal that names the model and says so; the scene may then hold
// part of the model and is not to be drawn.

#include <string>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "host/model/ReadRecord.h"

namespace marvane_host {

class HostScene;
class HostTextureStore;

struct ModelSummary {
    int meshes = 0;
    long long triangles = 0;
    int textures = 0;
    KivBoundingBox box = {};            // of the drawn triangles' corners, in world coordinates
    std::vector<std::string> warnings;  // one line each
};

// The options (who joins the corners, how many materials are read, where the importer reads)
// are ImportOptions, ReadRecord.h.
bool ImportModel(const std::string& path, HostScene& scene, HostTextureStore& textures,
                 ModelSummary& summary, std::string& error, ImportOptions options = {});

}  // namespace marvane_host
