#pragma once
// Render modes by name: the engine's own table (as the engine reports it into the render
// record), and the ray-traced style and the material preview, which the table does not
// list because every host offers them. Names compare without regard to letter case, spaces, hyphens
// and slashes, and match either the English name or the key word of the table's key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/HostLayer.h"

namespace marvane_host {

inline constexpr const char* kRayTracedModeName = "Ray Traced";
inline constexpr const char* kMaterialPreviewModeName = "Material Preview";

// The face style of the named mode: the ray-traced style, the material preview, or a faces
// row of the table.
std::optional<uint64_t> FaceStyleOfMode(const std::string& name,
                                        const std::vector<RenderModeRow>& table);
bool IsRayTracedModeName(const std::string& name);
bool IsMaterialPreviewModeName(const std::string& name);

}  // namespace marvane_host
