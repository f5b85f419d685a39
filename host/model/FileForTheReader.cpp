#include "host/model/FileForTheReader.h"

#include <new>
#include <utility>

#include "host/model/GlTFSkinRepair.h"
#include "host/model/LaidOutGlb.h"
#include "host/model/ModelFile.h"
#include "host/model/ObjBadFaceLines.h"
#include "host/model/ReadingMemoryBound.h"

namespace marvane_host {

namespace {

// A glTF mended, else a glb laid out where the caller lets it be; none where neither applies.
std::optional<FileForTheReader> GlTFForTheReader(const ModelFile& file, FastPaths allowed) {
    const std::optional<std::string> bytes = file.Whole();
    if (!bytes) return std::nullopt;
    FileForTheReader chosen;
    if (std::optional<std::string> mended = GlTFWithInverseBindMatrices(*bytes)) {
        chosen.bytes = std::move(mended);
        return chosen;
    }
    if (!allowed.layOut || !StartsAsGlb(file)) return std::nullopt;
    std::optional<GlbForTheReader> laid = GlbLaidOut(*bytes);
    if (!laid) return std::nullopt;
    chosen.bytes = std::move(laid->file);
    chosen.record.manyParts = laid->manyParts;
    return chosen;
}

// An OBJ's text, respelled where that changes it: no text where it cannot be read whole or
// memory runs out in the respellings.
struct ObjText {
    std::optional<std::string> text;
    ObjRespelling respelling;
};

ObjText RespelledText(const ModelFile& file) {
    const StepsOwnShortage respellings;
    try {
        ObjText read{file.Whole(), {}};
        if (read.text) read.respelling = RespellObj(*read.text);
        return read;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

FileForTheReader ObjForTheReader(const std::string& path, const ModelFile& file,
                                 bool shareMaterials) {
    ObjText read = RespelledText(file);
    const bool respelled = read.respelling.changed;
    std::optional<ObjFilesForTheReader> shared;
    // The respelled text stays the reader's should the sharing leave it; the file's own
    // passes to the sharing whole.
    if (shareMaterials)
        shared = !read.text  ? ObjFilesWithMaterialsShared(path, std::nullopt)
                 : respelled ? ObjFilesWithMaterialsShared(path, read.text)
                             : ObjTextWithMaterialsShared(path, std::move(*read.text));
    FileForTheReader chosen;
    chosen.facesLeftOut = read.respelling.facesLeftOut;
    if (shared) {
        chosen.bytes = std::move(shared->texts.obj);
        chosen.library =
            MendedSideFile{std::move(shared->libraryPath), std::move(shared->texts.library)};
        chosen.record.materialsShared = true;
        chosen.record.texturesLeftOut = std::move(shared->texts.leftOut);
    } else if (respelled) {
        chosen.bytes = std::move(read.text);
    }
    return chosen;
}

}  // namespace

FileForTheReader ChooseFileForTheReader(const std::string& path, FastPaths allowed) {
    const ModelFile file(path);
    if (StartsAsGlTF(file))
        if (std::optional<FileForTheReader> glTF = GlTFForTheReader(file, allowed))
            return std::move(*glTF);
    if (NamedAsObj(path)) return ObjForTheReader(path, file, allowed.shareMaterials);
    return {};
}

}  // namespace marvane_host
