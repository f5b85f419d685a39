/*
 * Creates one texture and one quad in the constructor and lends them out on every request until
 * the destructor frees them. A request makes no GL call; it only fills in the texture name, the
 * size and a pointer to the quad. The object must therefore outlive the images it has handed out.
 */
#pragma once
// An image source that answers every widget image with one opaque white texture of a given
// size, on the quad the PNG resources give. Made and destroyed with a GL context current.

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "base/math/GmlVector.h"
#include "ui/source/gldraw/KivGLTexturedTriangleCache.h"
#include "ui/source/widgets/KivIWidgetImageSource.h"

namespace kivtest {

class WhiteWidgetImage : public KivIWidgetImageSource {
  public:
    WhiteWidgetImage(int width, int height) : mWidth(width), mHeight(height) {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        // The cast comes first so that the whole product is computed as size_t; a 4 × 2 image
        // takes 32 bytes.
        const std::vector<uint8_t> white(static_cast<size_t>(width) * height * 4, 255);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     white.data());
        // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps, without
        // which the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        const gml::Vector4f corners[4] = {gml::Point(-1, -1, 0), gml::Point(-1, 1, 0),
                                          gml::Point(1, 1, 0), gml::Point(1, -1, 0)};
        // Paired with the corners by index. The bottom corners get v = 1, so the first uploaded
        // row lies along the top edge.
        const gml::Vector4f uvs[4] = {gml::Vector4f(0, 1, 0, 0), gml::Vector4f(0, 0, 0, 0),
                                      gml::Vector4f(1, 0, 0, 0), gml::Vector4f(1, 1, 0, 0)};
        mQuad.AddTexturedQuad(corners, uvs);
        mQuad.AssignTextureID(mTexture);
        mQuad.PushOntoGPU();
    }
    ~WhiteWidgetImage() override {
        mQuad.ReleaseGPUResources();
        glDeleteTextures(1, &mTexture);
    }
    // A copy would delete the same GL texture name a second time.
    WhiteWidgetImage(const WhiteWidgetImage&) = delete;
    WhiteWidgetImage& operator=(const WhiteWidgetImage&) = delete;

    bool GetWidgetImage(const char*, float, KivWidgetImage& out) override {
        out = {mTexture, mWidth, mHeight, &mQuad};
        return true;
    }

  private:
    int mWidth, mHeight;
    unsigned mTexture = 0;
    GLTexturedTriangleCache mQuad;
};

}  // namespace kivtest
