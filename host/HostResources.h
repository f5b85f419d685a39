#pragma once
// The resource provider of the render state: the engine's GLSL sources, XML documents and
// PNG images, read by plain file name from one folder (the repository's resources/).
//
// Text resources are copied into the caller's zero-filled buffer, at most its capacity.
// A name ending in ".png" asks for an image: the destination is then a zero-filled
// RenderDrawBuffer, which receives the decoded image as 8-bit RGBA rows, top row first,
// in memory from the engine allocator, since the engine releases it with KivMemoryFree.
// A row-bytes field preset to kHighResolutionRequest asks for the high-resolution
// variant "<name>@2x.png" when the folder has one.
//
// A localised name, "@@@key=text", also asks for an image: the text after its first "=" drawn
// in the label font (host/LabelFont.h), at twice the size for a high-resolution request.
//
// Other names are plain file names: one with a folder part, or that leads out of the folder,
// is refused. The folder is process-wide, like the callback.

#include <cstdint>
#include <string>

namespace marvane_host {

inline constexpr int32_t kHighResolutionRequest = -217;
inline constexpr const char* kLocalisedNamePrefix = "@@@";

void SetResourceFolder(const std::string& folder);
std::string ResourceFolder();
// The repository's resources/ folder, or the environment's MARVANE_RESOURCES.
std::string DefaultResourceFolder();

// The KivResourceProviderCallback.
int16_t ProvideResource(const char* name, char* buffer, int32_t size);

inline constexpr int16_t kResourceMissing = -43;    // no such file
inline constexpr int16_t kResourceRefused = -37;    // not a plain file name
inline constexpr int16_t kResourceTooLarge = -108;  // more than the capacity
inline constexpr int16_t kResourceUnreadable = -39;

}  // namespace marvane_host
