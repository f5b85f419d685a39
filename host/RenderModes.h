#pragma once
// Render modes by name: the engine's own table (as the engine reports it into the render
// record), and the ray-traced style and the material preview, which the table does not
// list because every host offers them. Names compare without regard to letter case, spaces, hyphens
// and slashes, and match either the English name or the key word of the table's key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/FrameRenderer.h"
#include "host/HostLayer.h"

namespace marvane_host {

inline constexpr const char* kRayTracedModeName = "Ray Traced";
inline constexpr const char* kMaterialPreviewModeName = "Material Preview";

// The ray-traced modes with primitives, which every host offers too: mesh edges over the
// faces, vertices over the faces, and the scene's bounding box with its corners.
inline constexpr const char* kRayTracedEdgesModeName = "Ray Traced Edges";
inline constexpr const char* kRayTracedVerticesModeName = "Ray Traced Vertices";
inline constexpr const char* kRayTracedBoundingBoxModeName = "Ray Traced Bounding Box";

struct RayTracedPrimitives {
    LinesAndPoints edges;
    LinesAndPoints vertices;
};

// The faces, edges and vertices of a named ray-traced primitive mode; none for other names.
std::optional<RayTracedPrimitives> RayTracedPrimitivesOfMode(const std::string& name);
// Every mode above, for the mode list.
std::vector<std::string> RayTracedPrimitiveModeNames();

// A row of the engine's table as this host renders it: the group it switches on and the
// style within the group. Faces rows are named as the table names them; the others carry
// their group in front ("Edges Constant", "Volume Normal", "Stereo Red/Blue"), since faces,
// edges and vertices share their style names.
struct TableMode {
    std::string name;
    std::string group;  // "faces", "edges", "vertices", "volume" or "stereo"
    uint64_t style = 0;
};

std::string TableModeName(const RenderModeRow& row);
// The named row: a faces row by its name or key word first, then any row by its full name.
std::optional<TableMode> TableModeOfName(const std::string& name,
                                         const std::vector<RenderModeRow>& table);
// The modes drawn through the multi-pass graph (Sketch, Cartoon).
bool IsGraphMode(const TableMode& mode);
// The name as a file name: letters and digits, runs of anything else as one hyphen.
std::string ModeFileName(const std::string& name);
// How the mode's row draws: the faces style, or faces off (edges, vertices, volumes) or
// Solid (stereo) with the group's switch on in the given style.
void ApplyTableMode(const TableMode& mode, RenderOptions& options);

// The face style of the named mode: the ray-traced style, the material preview, or a faces
// row of the table.
std::optional<uint64_t> FaceStyleOfMode(const std::string& name,
                                        const std::vector<RenderModeRow>& table);
bool IsRayTracedModeName(const std::string& name);
bool IsMaterialPreviewModeName(const std::string& name);

}  // namespace marvane_host
