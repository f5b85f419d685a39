#pragma once
// Reading GL textures back for the texture-cache tests: level 0 of a 2D texture, or every
// slice of a 3D texture, as BGRA bytes, rows bottom-up as GL stores them.

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kivtest {

struct TextureImage {
    int32_t width = 0, height = 0, depth = 1;
    std::vector<uint8_t> bgra;

    std::array<uint8_t, 4> Texel(int32_t x, int32_t y, int32_t z = 0) const {
        const size_t at = ((static_cast<size_t>(z) * height + y) * width + x) * 4;
        return {bgra[at], bgra[at + 1], bgra[at + 2], bgra[at + 3]};
    }
};

inline TextureImage ReadTexture(GLenum target, unsigned name) {
    TextureImage image;
    const GLenum binding = target == GL_TEXTURE_3D ? GL_TEXTURE_BINDING_3D : GL_TEXTURE_BINDING_2D;
    GLint previous = 0;
    glGetIntegerv(binding, &previous);
    glBindTexture(target, name);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &image.height);
    if (target == GL_TEXTURE_3D)
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_DEPTH, &image.depth);
    image.bgra.resize(static_cast<size_t>(image.width) * image.height * image.depth * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(target, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.bgra.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(target, static_cast<GLuint>(previous));
    return image;
}

}  // namespace kivtest
