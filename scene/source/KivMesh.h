#pragma once
// A mesh of the scene, a flat 960-byte record that the host builds and the engine reads,
// prepares and edits in place. The scene keeps its meshes as a vector of KivMesh*.
// Arrays are owned by the mesh and come from the engine allocator unless a field says
// otherwise; counts are signed 32-bit. Point arrays hold three floats per entry, UVs two.
// The mesh data sources hash the 960 bytes of the record (not its arrays), so every byte,
// padding included, starts at zero.
//
// The member functions (creation, initialisation with array sizes, release, copy, move)
// are defined with the scene model (KivMeshRecord.cpp); the release of edges, bones and
// morphs is in KivMeshRecord.h.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivBone.h"
#include "scene/source/KivEdge.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivList.h"
#include "scene/source/KivMorph.h"
#include "scene/source/KivPreservation.h"

class KivPrinterCode;  // the host's tool path, owned by the tool-path preview

enum class KivMeshKind : int32_t {
    Ordinary = 0,
    Extrusion = 1,    // with a non-zero weld suppression word: neither welded nor unified
    GroundPlane = 3,  // the ground plane that the engine generates
};

// Values of KivMesh::printSupportKind: the supports a print preview adds under the object.
struct KivPrintSupportKind {
    static constexpr int32_t None = 0;
    static constexpr int32_t Scaffolding = 2;
    static constexpr int32_t Raft = 3;
};

// Values of KivMesh::displayMode.
struct KivMeshDisplayMode {
    // With no faces and one colour per vertex, the GL renderer draws the vertices as points.
    static constexpr int32_t Default = 0;
    static constexpr int32_t NotMerged = 1;  // left out when a scene is merged into one mesh
};

struct KivMesh {
    KivMesh() = default;
    // Copies at most 255 characters of the name; the rest of the record stays zero.
    explicit KivMesh(const char* meshName) {
        if (meshName != nullptr) std::strncpy(name, meshName, sizeof(name) - 1);
    }
    // Releases everything the mesh owns (KillMesh). Meshes come from the standard allocator
    // and are released with delete.
    ~KivMesh();
    // A mesh owns its arrays: copies are deep (CopyMesh), moves go through
    // MoveContentFromMesh.
    KivMesh(const KivMesh&) = delete;
    KivMesh& operator=(const KivMesh&) = delete;

    // A new zero-filled mesh named name with arrays for the given counts (InitMesh), or
    // null when an allocation fails.
    static KivMesh* CreateAndInitializeMesh(const char* meshName, int32_t vertexTotal,
                                            int32_t faceTotal, int32_t uvTotal, int32_t normalTotal,
                                            int32_t auxiliaryTotal, int32_t colorTotal);
    // Releases the mesh's arrays, then sets the initial values and allocates an array for
    // each positive count (faces zero-filled). False, with everything released, when an
    // allocation fails.
    bool InitMesh(int32_t vertexTotal, int32_t faceTotal, int32_t uvTotal, int32_t normalTotal,
                  int32_t auxiliaryTotal, int32_t colorTotal);
    // Releases every owned array, the preservation, bones and morphs; clears the released
    // pointers, the edge, bone and morph counts and the weld suppression word. Other counts
    // keep their values.
    void KillMesh();
    // A deep copy in a new record, or null when an allocation fails. The copy never aliases
    // index arrays; it has kind Ordinary, no weld suppression, and the host fields from 744
    // to 831 and the parts cache zero. The flag has no effect.
    KivMesh* CopyMesh(bool flag) const;
    // Releases this mesh's content, takes over other's 960 bytes and zero-fills other.
    bool MoveContentFromMesh(KivMesh* other);
    void DebugCheckIfAllVertexColorsAreSame() const;
    // The number of closed parts that face outwards (KivMeshParts.cpp): faces joined across
    // their edges form a part, which counts when the volume it bounds is positive. 0 without
    // faces, -1 without an edge list; a positive count is cached in partCount.
    int GetNumberOfParts();

    char name[256] = {};  // preparation names unnamed meshes
    int32_t vertexCount = 0;
    uint8_t reserved260[4] = {};
    float (*vertices)[3] = nullptr;
    int32_t* weldMap = nullptr;  // per vertex: the vertex it was merged into; null until welded
    int32_t uvCount = 0;
    uint8_t reserved284[4] = {};
    float (*uvs)[2] = nullptr;
    int32_t faceCount = 0;
    uint8_t reserved300[4] = {};
    KivFace* faces = nullptr;
    int32_t auxiliaryCount = 0;
    uint8_t reserved316[4] = {};
    float (*auxiliaryA)[3] = nullptr;
    float (*auxiliaryB)[3] = nullptr;
    float* auxiliaryScalars = nullptr;  // may be null while A and B are set
    int32_t hostValue344 = 0;           // 87 after initialisation; copied
    int32_t displayMode = 0;            // KivMeshDisplayMode
    int32_t hostValue352 = 0;           // 1 after initialisation; copied
    KivLegacyMatrix transform = {};     // the mesh's own transform
    uint8_t hasTransform = 0;           // non-zero: measurements apply the transform first
    uint8_t reserved421[3] = {};
    KivLegacyMatrix hostMatrix = {};  // identity after initialisation; copied
    uint8_t hostFlag488 = 0;          // copied
    uint8_t reserved489[3] = {};
    int32_t normalCount = 0;  // 0: preparation makes one normal per vertex
    float (*normals)[3] = nullptr;
    int32_t colorCount = 0;
    uint8_t reserved508[4] = {};
    float (*colors)[3] = nullptr;  // r, g, b; red also carries a colour index, as index / 16
    int32_t tangentCount = 0;
    uint8_t reserved524[4] = {};
    float (*tangents)[3] = nullptr;  // one per unified vertex
    int32_t binormalCount = 0;
    uint8_t reserved540[4] = {};
    float (*binormals)[3] = nullptr;
    int32_t triangleCount = 0;
    uint8_t reserved556[4] = {};
    int32_t (*triangles)[3] = nullptr;     // vertex indices, built by preparation
    KivBoundingBox untransformedBox = {};  // of the vertices as stored
    KivBoundingBox boundingBox = {};       // under the mesh transform
    uint8_t unified = 0;                   // one index per corner for every attribute
    uint8_t volume = 0;                    // volume mesh: two faces per slice
    uint8_t catchesShadows = 0;            // 1 after initialisation
    uint8_t castsShadows = 0;              // 1 after initialisation
    uint8_t invisible = 0;                 // drawn only for its shadow role
    uint8_t reserved645[3] = {};
    int32_t materialRunCount = 0;  // maximal runs of consecutive faces with one material
    uint8_t reserved652[4] = {};
    int32_t* materialRuns = nullptr;  // the material index of each run, in face order
    KivPreservation* preservation = nullptr;
    KivMeshKind kind = KivMeshKind::Ordinary;
    // Placed here: what the mesh is to a print preview (KivPrintSupportKind).
    int32_t printSupportKind = 0;
    uint64_t weldSuppression = 0;  // with kind Extrusion: no welding or unification
    float shadowOpacity = 0.0f;    // 1.0 after initialisation
    char uniqueID[37] = {};        // the 36 characters of a KivZUID and a NUL
    uint8_t reserved729[7] = {};
    KivMesh* simplified = nullptr;  // used by texture-space rendering; not owned
    uint8_t savedEuler[36] = {};    // zeroed by KivKillSavedEulerPositions
    int32_t hostValue780 = 0;       // moved by mesh replacement
    int32_t skipEdgeList = 0;       // non-zero: edge-list building is skipped
    uint8_t reserved788[4] = {};
    KivPrinterCode* toolPath = nullptr;  // the printer tool path, or null; not owned
    int32_t hostValue800 = 0;            // -1 after initialisation
    uint8_t sharesGeometry = 0;          // the geometry comes from geometrySource
    uint8_t reserved805[3] = {};
    KivMesh* geometrySource = nullptr;  // its vertices stand in when this mesh has none
    uint8_t hostData816[16] = {};       // moved by mesh replacement
    int32_t boneCount = 0;
    KivLegacyMatrix boneMatrix = {};  // travels with the bones; copied
    uint8_t reserved900[4] = {};
    KivList* boneNames = nullptr;  // list of bare 264-byte name elements
    KivBone* bones = nullptr;      // boneCount of them
    int32_t morphCount = 0;
    uint8_t reserved924[4] = {};
    KivMorph* morphs = nullptr;
    int32_t edgeCount = 0;
    uint8_t reserved940[4] = {};
    KivEdge* edges = nullptr;
    int32_t partCount = 0;  // closed parts, cached; 0: not computed
    uint8_t reserved956[4] = {};
};
// Hashed as bytes and moved whole by MoveContentFromMesh; the offsets below need a standard
// layout.
static_assert(std::is_standard_layout_v<KivMesh>);
static_assert(sizeof(KivMesh) == 960);
static_assert(offsetof(KivMesh, name) == 0);
static_assert(offsetof(KivMesh, vertexCount) == 256);
static_assert(offsetof(KivMesh, reserved260) == 260);
static_assert(offsetof(KivMesh, vertices) == 264);
static_assert(offsetof(KivMesh, weldMap) == 272);
static_assert(offsetof(KivMesh, uvCount) == 280);
static_assert(offsetof(KivMesh, reserved284) == 284);
static_assert(offsetof(KivMesh, uvs) == 288);
static_assert(offsetof(KivMesh, faceCount) == 296);
static_assert(offsetof(KivMesh, reserved300) == 300);
static_assert(offsetof(KivMesh, faces) == 304);
static_assert(offsetof(KivMesh, auxiliaryCount) == 312);
static_assert(offsetof(KivMesh, reserved316) == 316);
static_assert(offsetof(KivMesh, auxiliaryA) == 320);
static_assert(offsetof(KivMesh, auxiliaryB) == 328);
static_assert(offsetof(KivMesh, auxiliaryScalars) == 336);
static_assert(offsetof(KivMesh, hostValue344) == 344);
static_assert(offsetof(KivMesh, displayMode) == 348);
static_assert(offsetof(KivMesh, hostValue352) == 352);
static_assert(offsetof(KivMesh, transform) == 356);
static_assert(offsetof(KivMesh, hasTransform) == 420);
static_assert(offsetof(KivMesh, reserved421) == 421);
static_assert(offsetof(KivMesh, hostMatrix) == 424);
static_assert(offsetof(KivMesh, hostFlag488) == 488);
static_assert(offsetof(KivMesh, reserved489) == 489);
static_assert(offsetof(KivMesh, normalCount) == 492);
static_assert(offsetof(KivMesh, normals) == 496);
static_assert(offsetof(KivMesh, colorCount) == 504);
static_assert(offsetof(KivMesh, reserved508) == 508);
static_assert(offsetof(KivMesh, colors) == 512);
static_assert(offsetof(KivMesh, tangentCount) == 520);
static_assert(offsetof(KivMesh, reserved524) == 524);
static_assert(offsetof(KivMesh, tangents) == 528);
static_assert(offsetof(KivMesh, binormalCount) == 536);
static_assert(offsetof(KivMesh, reserved540) == 540);
static_assert(offsetof(KivMesh, binormals) == 544);
static_assert(offsetof(KivMesh, triangleCount) == 552);
static_assert(offsetof(KivMesh, reserved556) == 556);
static_assert(offsetof(KivMesh, triangles) == 560);
static_assert(offsetof(KivMesh, untransformedBox) == 568);
static_assert(offsetof(KivMesh, boundingBox) == 604);
static_assert(offsetof(KivMesh, unified) == 640);
static_assert(offsetof(KivMesh, volume) == 641);
static_assert(offsetof(KivMesh, catchesShadows) == 642);
static_assert(offsetof(KivMesh, castsShadows) == 643);
static_assert(offsetof(KivMesh, invisible) == 644);
static_assert(offsetof(KivMesh, reserved645) == 645);
static_assert(offsetof(KivMesh, materialRunCount) == 648);
static_assert(offsetof(KivMesh, reserved652) == 652);
static_assert(offsetof(KivMesh, materialRuns) == 656);
static_assert(offsetof(KivMesh, preservation) == 664);
static_assert(offsetof(KivMesh, kind) == 672);
static_assert(offsetof(KivMesh, printSupportKind) == 676);
static_assert(offsetof(KivMesh, weldSuppression) == 680);
static_assert(offsetof(KivMesh, shadowOpacity) == 688);
static_assert(offsetof(KivMesh, uniqueID) == 692);
static_assert(offsetof(KivMesh, reserved729) == 729);
static_assert(offsetof(KivMesh, simplified) == 736);
static_assert(offsetof(KivMesh, savedEuler) == 744);
static_assert(offsetof(KivMesh, hostValue780) == 780);
static_assert(offsetof(KivMesh, skipEdgeList) == 784);
static_assert(offsetof(KivMesh, reserved788) == 788);
static_assert(offsetof(KivMesh, toolPath) == 792);
static_assert(offsetof(KivMesh, hostValue800) == 800);
static_assert(offsetof(KivMesh, sharesGeometry) == 804);
static_assert(offsetof(KivMesh, reserved805) == 805);
static_assert(offsetof(KivMesh, geometrySource) == 808);
static_assert(offsetof(KivMesh, hostData816) == 816);
static_assert(offsetof(KivMesh, boneCount) == 832);
static_assert(offsetof(KivMesh, boneMatrix) == 836);
static_assert(offsetof(KivMesh, reserved900) == 900);
static_assert(offsetof(KivMesh, boneNames) == 904);
static_assert(offsetof(KivMesh, bones) == 912);
static_assert(offsetof(KivMesh, morphCount) == 920);
static_assert(offsetof(KivMesh, reserved924) == 924);
static_assert(offsetof(KivMesh, morphs) == 928);
static_assert(offsetof(KivMesh, edgeCount) == 936);
static_assert(offsetof(KivMesh, reserved940) == 940);
static_assert(offsetof(KivMesh, edges) == 944);
static_assert(offsetof(KivMesh, partCount) == 952);
static_assert(offsetof(KivMesh, reserved956) == 956);
