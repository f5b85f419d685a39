#pragma once
// The meshes of a super-resolution texture container scene that meet the current render
// tile, and the texture-cache limit that their huge textures are cached within. Without a
// list (a scene of another kind, or before the first scan) every mesh counts as inside the
// tile.
//
// Ownership: owned by value by the cacher, which scans the display list into it each caching
// frame; the meshes are borrowed from the bound display list and valid while it is. Threads:
// host thread only. Errors: a tile that meets more meshes than the list holds keeps the
// first ones (Add answers false).

#include <array>
#include <cstdint>
#include <span>

struct KivMesh;

inline constexpr int kKivMaxMeshesInTile = 16000;
// No tile list: every mesh counts as inside the tile.
inline constexpr int kKivNoTileList = -1;
inline constexpr uint64_t kKivSuperResolutionTextureCacheLimit = 268435456;  // 256 MiB

class KivGLTileMeshList {
  public:
    // No list: every mesh is inside.
    void Drop() { fMeshesInTileCount = kKivNoTileList; }
    // An empty list: no mesh is inside until added.
    void Start() { fMeshesInTileCount = 0; }
    // False, with nothing added, when the list is full.
    bool Add(const KivMesh* mesh);
    bool Contains(const KivMesh* mesh) const;
    // kKivNoTileList without a list.
    int Count() const { return fMeshesInTileCount; }
    std::span<const KivMesh* const> Meshes() const;

    // The bound scene holds a super-resolution lighting-effect texture.
    bool fSceneIsSuperResolutionTextureContainer = false;
    uint64_t fSuperResolutionTextureCacheLimit = kKivSuperResolutionTextureCacheLimit;

  private:
    std::array<const KivMesh*, kKivMaxMeshesInTile> fMeshes{};
    int fMeshesInTileCount = kKivNoTileList;
};
