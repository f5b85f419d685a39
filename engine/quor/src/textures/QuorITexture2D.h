#pragma once
// The application's view of a ray-tracer texture. A texture holds no pixel array: it asks the
// application for level-0 texels one rectangle at a time, lazily, while rendering, through the
// callback the application attaches (ICallback), and the application answers through the
// texture's handler facet (ICallbackHandler). Coarser mip levels are built by the texture.
//
// Coordinates are texels of level 0; y counts rows from the texture's first row. Sizes and
// callbacks are set on the application's thread while no render runs; loadTile is called on
// render workers, one call at a time (under the texture cache's lock).

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class ITexture : public virtual IParameterCollection {};

class ITexture2D : public virtual ITexture {
  public:
    // A request: x, y, width and height in texels of `level` (always 0). The last field is
    // set to 0 and has no meaning for the application.
    struct Rect {
        int x;
        int y;
        int width;
        int height;
        int level;
        int reserved;
    };

    // What the texture offers the application inside ICallback::loadTile.
    class ICallbackHandler {
      public:
        // Delivers the texels of exactly the requested rectangle: the texel at request column c
        // and row r begins at firstRow + r * rowStride + c * pixelStride bytes (strides may be
        // negative) with its channels in the texture's format. The data is copied at once.
        virtual void submitData(int pixelStride, int rowStride, void* firstRow) = 0;
        // One texel in the texture's format, expanded to four floats as a lookup would.
        virtual float4 convertTexel(const void* texel) const = 0;

      protected:
        virtual ~ICallbackHandler() = default;
    };

    // Implemented by the application.
    class ICallback : public RefCountedObject {
      public:
        // Must call handler->submitData once with the texels of *rect before returning, unless
        // bit 0 of flags is set (the texture never sets it). The texture ignores the result;
        // 0 by convention.
        virtual int loadTile(Rect* rect, ICallbackHandler* handler, int flags) = 0;
    };

    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual int getNumberOfLevels() const = 0;
    // Builds the empty level grids of a width x height image, dropping every cached tile.
    virtual void setSize(int width, int height) = 0;
    // Drops every cached tile, at every level, whose texels (border included) depend on the
    // level-0 rectangle; the next lookup makes them again.
    virtual void clearCachedTiles(unsigned x, unsigned y, unsigned width, unsigned height) = 0;
    virtual void setCallback(Ref<ICallback> callback) = 0;
};

}  // namespace Quor
