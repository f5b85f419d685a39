/*
 * Turns a mode name typed by a user into the style numbers and switches the renderer needs. Both
 * sides of each name comparison are folded to bare lower-case letters and digits, so spelling
 * variants meet. TableModeOfName finds a row of the engine's table, and ApplyTableMode then writes
 * that row into the render options. The ray-traced and material preview names are answered from
 * constants, without the table.
 */
#include "host/RenderModes.h"

#include <cctype>

namespace marvane_host {

namespace {

// "Ray-Traced" and "ray traced" both become "raytraced". The characters are read as unsigned
// because isalnum and tolower are undefined for negative values.
std::string Folded(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

// "Smooth" of "@@@/…/RenderMode/Smooth=Solid".
std::string KeyWord(const std::string& key) {
    // Without an equals sign find gives npos, and substr then takes the whole key as the head.
    const std::size_t equals = key.find('=');
    const std::string head = key.substr(0, equals);
    const std::size_t slash = head.rfind('/');
    return slash != std::string::npos ? head.substr(slash + 1) : head;
}

}  // namespace

bool IsRayTracedModeName(const std::string& name) {
    const std::string folded = Folded(name);
    return folded == Folded(kRayTracedModeName) || folded == "raytrace" || folded == "raytraced";
}

bool IsMaterialPreviewModeName(const std::string& name) {
    return Folded(name) == Folded(kMaterialPreviewModeName);
}

std::optional<RayTracedPrimitives> RayTracedPrimitivesOfMode(const std::string& name) {
    constexpr uint64_t kOneColour = 1;
    constexpr uint64_t kBoundingBox = 8;
    constexpr KivColor kEdgeInk = {0.08f, 0.09f, 0.11f};
    constexpr KivColor kVertexInk = {0.95f, 0.45f, 0.1f};
    const std::string folded = Folded(name);
    RayTracedPrimitives modes;
    // The whole folded name must match, so plain "Ray Traced" falls through to no value. A mode
    // that sets only edges or only vertices leaves the other member at its defaults.
    if (folded == Folded(kRayTracedEdgesModeName)) {
        modes.edges = {true, kOneColour, 1.0f, kEdgeInk, false};
    } else if (folded == Folded(kRayTracedVerticesModeName)) {
        modes.vertices = {true, kOneColour, 4.0f, kVertexInk, false};
    } else if (folded == Folded(kRayTracedBoundingBoxModeName)) {
        modes.edges = {true, kBoundingBox, 2.0f, kEdgeInk, false};
        modes.vertices = {true, kBoundingBox, 4.0f, kVertexInk, false};
    } else {
        return std::nullopt;
    }
    return modes;
}

std::vector<std::string> RayTracedPrimitiveModeNames() {
    return {kRayTracedEdgesModeName, kRayTracedVerticesModeName, kRayTracedBoundingBoxModeName};
}

std::optional<uint64_t> FaceStyleOfMode(const std::string& name,
                                        const std::vector<RenderModeRow>& table) {
    // These two names are settled before the table is read, so a row of the same name cannot
    // replace them.
    if (IsRayTracedModeName(name)) return uint64_t{16};
    if (IsMaterialPreviewModeName(name)) return uint64_t{0x1000000};
    const std::string folded = Folded(name);
    for (const RenderModeRow& row : table)
        if (row.group == "faces" &&
            (Folded(row.name) == folded || Folded(KeyWord(row.key)) == folded))
            return row.style;
    return std::nullopt;
}

std::string TableModeName(const RenderModeRow& row) {
    // An empty group returns here too, which guarantees that group[0] below is a real character to
    // capitalise.
    if (row.group == "faces" || row.group.empty()) return row.name;
    std::string group = row.group;
    group[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(group[0])));
    return group + " " + row.name;
}

std::optional<TableMode> TableModeOfName(const std::string& name,
                                         const std::vector<RenderModeRow>& table) {
    const std::string folded = Folded(name);
    // Faces rows go first so that a bare style name shared by several groups means the faces one:
    // "Constant" stops here, while "Edges Constant" is found by the second loop.
    for (const RenderModeRow& row : table)
        if (row.group == "faces" &&
            (Folded(row.name) == folded || Folded(KeyWord(row.key)) == folded))
            return TableMode{TableModeName(row), row.group, row.style};
    for (const RenderModeRow& row : table)
        if (Folded(TableModeName(row)) == folded)
            return TableMode{TableModeName(row), row.group, row.style};
    return std::nullopt;
}

// The group is tested as well because a style number counts only within its group: an edges row
// with style 0x2000 is not a graph mode.
bool IsGraphMode(const TableMode& mode) {
    constexpr uint64_t kCartoon = 0x2000;
    constexpr uint64_t kSketch = 0x100000000;
    return mode.group == "faces" && (mode.style == kCartoon || mode.style == kSketch);
}

std::string ModeFileName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        // "Stereo Red/Blue" becomes "Stereo-Red-Blue". A hyphen is added only after a character
        // that is not one, so the result neither starts with a hyphen nor doubles it.
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    // A name ending in other characters, such as "Solid (2)", leaves one hyphen at the end, which
    // is dropped here.
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    // A name without a letter or digit still needs a usable file name.
    return out.empty() ? "mode" : out;
}

void ApplyTableMode(const TableMode& mode, RenderOptions& options) {
    constexpr uint64_t kSolid = 4;
    constexpr KivColor kEdgeInk = {0.08f, 0.09f, 0.11f};
    constexpr KivColor kVertexInk = {0.95f, 0.45f, 0.1f};
    // Solid faces are the starting point that the branches change; stereo keeps them. Only the
    // fields of the row's own group are written besides, so switches of other groups stay as the
    // caller passed them.
    options.faceStyle = kSolid;
    options.facesOn = true;
    if (mode.group == "faces") {
        options.faceStyle = mode.style;
    } else if (mode.group == "edges") {
        options.facesOn = false;
        options.edges = {true, mode.style, 1.5f, kEdgeInk, false};
    } else if (mode.group == "vertices") {
        options.facesOn = false;
        options.vertices = {true, mode.style, 4.0f, kVertexInk, false};
    } else if (mode.group == "volume") {
        options.facesOn = false;
        options.volumeStyle = mode.style;
    } else if (mode.group == "stereo") {
        options.stereoKind = mode.style;
    }
}

}  // namespace marvane_host
