#pragma once
// The colours that mesh-repair vertices are drawn in, one per repair kind: loaded from the
// host's on-canvas controls scheme on first use, into a lookup table that the geometry
// drawing reads.
//
// Ownership: owned by value by the renderer; it owns the scheme and shares the table with
// the drawing code. Threads: host thread only. Errors: a scheme that cannot be loaded is
// dropped, and the table keeps its default colours.

#include <boost/shared_ptr.hpp>
#include <memory>

class MeshRepairTypeColorScheme;
class TulColorLookupTable;
struct RenderState;

// Entries of the mesh-repair colour table; the first six hold the repair kinds' colours.
inline constexpr int kKivMeshRepairColorEntries = 16;

class KivGLMeshRepairColors {
  public:
    KivGLMeshRepairColors();
    ~KivGLMeshRepairColors();
    KivGLMeshRepairColors(const KivGLMeshRepairColors&) = delete;
    KivGLMeshRepairColors& operator=(const KivGLMeshRepairColors&) = delete;

    // Loads the scheme through state's resource provider when there is none yet (nothing
    // without a state), then makes the table when there is none yet.
    void Load(const RenderState* state);
    void DropScheme();
    // Empty until the first Load.
    const boost::shared_ptr<TulColorLookupTable>& Colors() const { return fMeshRepairColors; }

  private:
    std::unique_ptr<MeshRepairTypeColorScheme> fMeshRepairColorScheme;
    boost::shared_ptr<TulColorLookupTable> fMeshRepairColors;
};
