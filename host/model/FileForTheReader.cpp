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

// The OBJ's text respelled; none where it cannot be read whole or memory runs out.
std::optional<std::string> RespelledText(const ModelFile& file, FileForTheReader& chosen,
                                         bool& respelled) {
    const StepsOwnShortage respellings;
    try {
        std::optional<std::string> text = file.Whole();
        if (!text) return std::nullopt;
        const ObjRespelling respelling = RespellObj(*text);
        respelled = respelling.changed;
        chosen.facesLeftOut = respelling.facesLeftOut;
        return text;
    } catch (const std::bad_alloc&) {
        respelled = false;
        chosen.facesLeftOut = 0;
        return std::nullopt;
    }
}

FileForTheReader ObjForTheReader(const std::string& path, const ModelFile& file,
                                 bool shareMaterials) {
    FileForTheReader chosen;
    bool respelled = false;
    std::optional<std::string> text = RespelledText(file, chosen, respelled);
    std::optional<ObjFilesForTheReader> shared;
    // The respelled text stays the reader's should the sharing leave it; the file's own
    // passes to the sharing whole.
    if (shareMaterials)
        shared = !text       ? ObjFilesWithMaterialsShared(path, std::nullopt)
                 : respelled ? ObjFilesWithMaterialsShared(path, text)
                             : ObjTextWithMaterialsShared(path, std::move(*text));
    if (shared) {
        chosen.bytes = std::move(shared->texts.obj);
        chosen.library =
            MendedSideFile{std::move(shared->libraryPath), std::move(shared->texts.library)};
        chosen.record.materialsShared = true;
        chosen.record.texturesLeftOut = std::move(shared->texts.leftOut);
    } else if (respelled) {
        chosen.bytes = std::move(text);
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
