#pragma once
// Quor::Texture2D: the mip-mapped image that shaders, backgrounds and samplers read while ray
// tracing. It holds no pixels of its own: each mip level keeps a grid of entries (TexTileID)
// into the shared tile cache, where a tile holds a 254 x 254 block of the level plus a
// one-texel border. Tiles are made on demand, on the render worker that needs them: a level-0
// tile is requested from the application through its callback, a coarser one is rebuilt from
// the next finer level, which is itself made on demand.
//
// Level geometry: L = max(ceil(log2 W), ceil(log2 H), 1) levels; level i + 1 is
// ceil(w_i / 2) x ceil(h_i / 2); a level has floor(w / 254) + 1 tile columns (none for a size of
// 0), tile t covering level texels [254 t, 254 t + 254). Stored index k of a tile holds level
// texel 254 t - 1 + k; the image wraps around at every edge, so border texels outside the image
// come from the opposite edge.
//
// Lookups (sample, sampleFinestLevel, sampleLevel) take coordinates in the unit square; the
// plain and scaled lookups choose a level from a footprint (the width of the shaded point's
// footprint in the unit square). A non-finite coordinate reads as 0 and a non-finite
// footprint as 0. A texture without a callback, without a cache or of size 0 reads zeros (for
// the one-channel formats (0, 0, 0, 1)); so does one whose tile grids could not all be
// allocated, which is left without levels (getNumberOfLevels() is 0 for a size above 0).
//
// A texture larger than the cache can hold would have its tiles evicted and rebuilt in turn
// on every pass. The application may cap it instead (finestLevelThatFits, setFinestLevel): no
// lookup then reads a level finer than the cap, and the tiles of the capped level are loaded
// from the application straight away, each texel the mean of the level-0 texels it covers, so
// that no finer tile is ever made.
//
// Threads: lookups run on every render worker at once and read resident tiles without any
// lock (QuorTextureTile2D.h explains why that is safe); a missing tile is made inside
// loadOrReconstructTile under the texture cache's single lock, which also serialises the
// application's callbacks. setSize, setCallback, setTextureCache, clearCachedTiles, parameter
// changes and destruction belong to the application's thread while no render runs. The
// texture holds a reference to its cache, so the cache outlives it.

#include <cstdint>
#include <utility>
#include <vector>

#include "base/math/GmlVector.h"
#include "engine/quor/src/Core/QuorArray2D.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/textures/QuorITexture2D.h"
#include "engine/quor/src/textures/QuorTexTileID.h"
#include "engine/quor/src/textures/QuorTexture.h"

namespace Quor {

class BaseTextureBlockCache;
class TextureCache;
class TextureTile2D;

using int4 = gml::Vector<4, int>;
using float2 = gml::Vector<2, float>;

class Texture2D : public Texture, public virtual ITexture2D, public ITexture2D::ICallbackHandler {
  public:
    struct type_t : AbstractAssetType<Texture2D, Texture, "Texture2D"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Texel format codes; each names the tile pool of the cache that the texture uses.
    enum Format_t : int {
        kFormat1ub = 0,  // one byte kept (one- and two-byte textures)
        kFormatSpare1ub = 1,
        kFormat4ub = 2,
        kFormat1f = 3,
        kFormat2f = 4,  // one float kept
        kFormat4f = 5,
    };

    // Addressing per axis (u, v): 0 clamp both, 1 and 2 repeat u and clamp v, 3 repeat both.
    // Repeat takes the fractional part; clamp limits the coordinate to [1/w, 1 - 1/w] of the
    // level, so that it never comes closer than one texel to the edge.
    enum WrapMode : unsigned {
        kClampClamp = 0,
        kRepeatClamp = 1,
        kRepeatClampToo = 2,
        kRepeatRepeat = 3,
    };

    static constexpr int kTileSize = 254;

    // One mip level: its grid of tile entries (row-major, tiles across x tiles down) and the
    // constants that spare lookups a division.
    struct LevelData : Array2D<TexTileID> {
        LevelData(int levelWidth, int levelHeight);

        int mnLevelWidth;
        int mnLevelHeight;
        float4 mvSize;                 // (w, h, w, h)
        float4 mvTileSize;             // 254 in every lane
        float4 mvInverseTileSize;      // 1 / 254
        float4 mvInverseSize;          // (1/w, 1/h, 1/w, 1/h)
        float4 mvOneMinusInverseSize;  // 1 - the above
    };

    ~Texture2D() override;

    // Gives the texture the cache's pool of its format and keeps the cache alive.
    void setTextureCache(Ref<TextureCache> cache);
    void setCallback(Ref<ITexture2D::ICallback> callback) override;

    int getWidth() const override { return mnWidth; }
    int getHeight() const override { return mnHeight; }
    int getNumberOfLevels() const override { return mnNumLevels; }
    // resize, then the inverses of the new size.
    void setSize(int width, int height) override;
    void onParamChange(int index) override;
    // Detaches every tile, then builds empty grids for width x height (negative counts as 0);
    // without memory for every grid the texture keeps no levels.
    void resize(int width, int height);
    // Drops every tile, at every level, whose stored texels depend on a texel of the level-0
    // rectangle, including the borders that wrap around to the opposite edge.
    void clearCachedTiles(unsigned x, unsigned y, unsigned width, unsigned height) override;

    // The finest level whose tiles, with those of every coarser level, take at most bytes of
    // the cache in whole chunks of its pool: 0 when the whole pyramid fits, the coarsest level
    // when no level does; 0 without levels or cache.
    int finestLevelThatFits(uint64_t bytes) const;
    // Lookups read no level finer than level (kept within the levels); its tiles come from the
    // application reduced, each stored texel the mean of the block of level-0 texels that
    // partitions the image among the level's texels. Detaches every tile. Resizing resets the
    // cap to 0.
    void setFinestLevel(int level);
    int getFinestLevel() const { return mnFinestLevel; }

    // The plain lookup (kPlain true): bilinear at uv on the level that the footprint selects.
    template <bool kPlain, WrapMode kMode>
    float4 sample(const float4& uv, float footprint) const {
        static_assert(kPlain, "the scaled lookup takes a scale and an offset");
        return sampleLevel(selectLevel(footprint), uv[0], uv[1], kMode);
    }
    // The scaled lookup (kPlain false): at uv * scale + offset, with the footprint scaled by
    // the mean of the two scales.
    template <bool kPlain, WrapMode kMode>
    float4 sample(const float4& uv, float footprint, const float2& scale,
                  const float2& offset) const {
        static_assert(!kPlain, "the plain lookup takes no scale");
        const float u = uv[0] * scale[0] + offset[0];
        const float v = uv[1] * scale[1] + offset[1];
        return sampleLevel(selectLevel((scale[0] + scale[1]) * footprint * 0.5f), u, v, kMode);
    }
    // Bilinear at uv on the finest level read (level 0 unless capped) with the given
    // addressing; an unknown mode is reported and clamps both axes.
    float4 sampleFinestLevel(const float2& uv, unsigned mode) const;
    // The level a footprint selects: floor(log2(n)) - 1 for n = (int)(W * footprint), within
    // [0, L - 1]; 0 for a footprint that is 0, negative or not finite.
    int selectLevel(float footprint) const;
    // The level lookup every entry shares: bilinear at (u, v) of the level (no finer than the
    // cap), read without a lock when the tile is resident.
    float4 sampleLevel(int level, float u, float v, WrapMode mode) const;

    // The locked path of a lookup that found its entry invalid: makes the tile when it is
    // still missing and reads it at position (texels from the tile's area origin), bilinear
    // or nearest.
    float4 loadOrReconstructTile(TexTileID& id, const float4& position, const int4& tileCoordinates,
                                 int level, bool bilinear) const;

    // Handler facet: delivers the rectangle of the request in progress.
    void submitData(int pixelStride, int rowStride, void* firstRow) override;
    // The same copy with an explicit destination and rectangle.
    void loadTile(int x, int y, const ITexture2D::Rect& rect, int pixelStride, int rowStride,
                  void* firstRow);

    const LevelData* getLevel(int level) const;
    float getInverseWidth() const { return mfInverseWidth; }
    float getInverseHeight() const { return mfInverseHeight; }
    Format_t getFormat() const { return meFormat; }
    BaseTextureBlockCache* getBlockCache() const { return mpBlockCache; }

    // Under the cache lock: makes tile (x, y) of a level and points the entry at it.
    void createTile(TexTileID& id, const int4& tileCoordinates, int level);
    // Under the cache lock: a tile of the pool, owned by this texture, detached from its
    // previous owner.
    TextureTile2D* getNewEmptyTile();
    // Under the cache lock: the level-0 branch of createTile on its own.
    void loadBaseTileFromApp(TexTileID& id, const int4& tileCoordinates);
    // Under the cache lock: asks the callback for rect, delivered to stored texel (x, y) on.
    void loadDataFromApp(int x, int y, ITexture2D::Rect* rect, int level);
    // Under the cache lock: a tile of the capped finest level (above 0), made from the
    // level-0 texels it stands for without making any finer tile.
    void loadReducedTileFromApp(TexTileID& id, const int4& tileCoordinates);

  protected:
    Texture2D(Format_t format, int tileSize);

  private:
    struct ReducedLoad;
    // Rectangles (x0, y0, x1, y1) with exclusive ends; the source in level-0 texels, the
    // destination in stored texels of the tile being filled.
    void loadRectRegionFromApp(const int4& destination, const int4& source);
    // Asks the callback for the level-0 runs (first, end) of a reduced load, row runs within
    // column runs, in requests of at most about a million texels.
    void requestReducedRuns(const std::vector<std::pair<int, int>>& columnRuns,
                            const std::vector<std::pair<int, int>>& rowRuns);
    void reconstructTile(TexTileID& id, const int4& tileCoordinates, int level);
    void publishTile(TexTileID& id, TextureTile2D* tile);
    bool isValid(const TexTileID& id) const;
    void clearTile(TexTileID& id, int tx, int ty, int level);
    void detachAllTiles();
    void freeLevels();
    LevelData& level(int index) const { return mpLevels[index]; }

    int mnWidth = 0;
    int mnHeight = 0;
    float mfInverseWidth = 0.0f;
    float mfInverseHeight = 0.0f;
    int mnTileSize;
    Format_t meFormat;
    BaseTextureBlockCache* mpBlockCache = nullptr;  // the pool of mCache for meFormat
    Ref<TextureCache> mCache;
    Ref<ITexture2D::ICallback> mCallback;
    // The load in progress, under the cache lock.
    int mnDestX = 0;
    int mnDestY = 0;
    ITexture2D::Rect* mpRequest = nullptr;
    TextureTile2D* mpTileBeingFilled = nullptr;
    ReducedLoad* mpReducedLoad = nullptr;  // a reduced load in progress takes what is submitted
    int mnNumLevels = 0;
    int mnFinestLevel = 0;
    LevelData* mpLevels = nullptr;
};

}  // namespace Quor
