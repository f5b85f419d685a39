/*
 * Pairs a host image's texture with its quad and decides whether a later request means the same
 * image. The name is copied into the entry, so the caller's string need not outlive the
 * constructor. Releasing frees the GL objects but keeps both wrapper objects, whose pointers stay
 * valid until the entry is destroyed.
 */
#include "engine/gl/cache/KivGLCachedPNGResource.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t kPrefixLength = 3;

// The part of a localisation name from its first "=" on, or null for any other name.
const char* LocalisedText(const char* name) {
    if (std::strncmp(name, kKivLocalisationPrefix, kPrefixLength) != 0) return nullptr;
    return std::strchr(name, '=');
}

}  // namespace

KivGLCachedPNGResource::KivGLCachedPNGResource(std::unique_ptr<KivGLBufferToTextureAdapter> texture,
                                               std::unique_ptr<GLTexturedTriangleCache> quad,
                                               const char* name, float deviceScale)
    : fTexture(std::move(texture)), fQuad(std::move(quad)), fDeviceScale(deviceScale) {
    // At most 255 characters go into the 256-byte zeroed array, so the name is always terminated;
    // a null name leaves it empty.
    if (name != nullptr) std::strncpy(fName, name, kNameCharacters);
}

KivGLCachedPNGResource::~KivGLCachedPNGResource() {
    ReleaseCachedTexture();
}

bool KivGLCachedPNGResource::MatchesNameAndDeviceScale(const char* name, float deviceScale) const {
    if (name == nullptr) return false;
    if (std::fabs(fDeviceScale - deviceScale) > kKivDeviceScaleTolerance) return false;
    if (std::strncmp(fName, name, kNameCharacters) == 0) return true;
    // The key before the "=" is ignored: "@@@a=Save" and "@@@b=Save" both reduce to "=Save" and
    // match at equal scale. A localisation name without "=" can match only as a whole.
    const char* mine = LocalisedText(fName);
    const char* theirs = LocalisedText(name);
    return mine != nullptr && theirs != nullptr && std::strncmp(mine, theirs, kNameCharacters) == 0;
}

void KivGLCachedPNGResource::ReleaseCachedTexture() {
    if (fTexture != nullptr) fTexture->DeallocateGLTexture();
    if (fQuad != nullptr) fQuad->ReleaseGPUResources();
}

// Corners and texture coordinates pair by index: the bottom left corner (-1, -1) takes (0, 1), the
// image's last row.
bool KivFillPNGResourceQuad(GLTexturedTriangleCache& quad) {
    // GL texture rows run bottom-up and the image's first row is its top: v = 0 at the top.
    const gml::Vector4f corners[4] = {
        gml::Vector4f(-1.0f, -1.0f, 0.0f, 1.0f), gml::Vector4f(-1.0f, 1.0f, 0.0f, 1.0f),
        gml::Vector4f(1.0f, 1.0f, 0.0f, 1.0f), gml::Vector4f(1.0f, -1.0f, 0.0f, 1.0f)};
    const gml::Vector4f uvs[4] = {
        gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f), gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
        gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f), gml::Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    const std::size_t before = quad.mVertexCount;
    quad.AddTexturedQuad(corners, uvs);
    // One quad is two triangles of three vertices, so any other growth means it was not added.
    return quad.mVertexCount == before + 6;
}
