/*
 * Interpolates a hit face's vertex attributes into a surface record, with one class instantiated
 * per key. MakeTriMeshPreShader corrects the requested key against the mesh's mask, then
 * constructs the matching instantiation. preShade relies on that correction: outside the general
 * member, Layout computes slots from the key and the colour stream alone. Order matters in
 * preShade, since the shading normal turns the face normal or is copied from it, and a fallback
 * tangent is built from the shading normal.
 */
#include "engine/quor/src/preshaders/QuorTriMeshPreShader.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <new>
#include <utility>

#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"

namespace Quor {

namespace {

constexpr uint32_t kNormal = eVertexNormal;
constexpr uint32_t kTangent = eVertexTangent;
constexpr uint32_t kBinormal = eVertexBinormal;
constexpr uint32_t kColor = eVertexColor0;
constexpr uint32_t kAux = eVertexColor1;
constexpr int kFirstTexCoordBit = 6;

constexpr uint32_t TexCoordBit(int set) {
    return 1u << (kFirstTexCoordBit + set);
}

const float4 kNoBinormal(0.0f, 0.0f, 1.0f, 0.0f);
const float4 kNoColor(1.0f, 1.0f, 0.0f, 1.0f);
const float4 kAxisX(1.0f, 0.0f, 0.0f, 0.0f);
const float4 kAxisY(0.0f, 1.0f, 0.0f, 0.0f);

// 1 / sqrt(s): the refined estimate where it is valid, exact for the tiny squares the estimate
// cannot take, 0 for a zero or non-finite square (a degenerate face gives zero vectors rather
// than infinities).
float ReciprocalLength(float s) {
    // Subnormal squares fail this test and go through double below; zero, negative, infinite and
    // NaN squares fail both tests and give 0.
    if (s >= FLT_MIN && s <= FLT_MAX) return gml::ApproxReciprocalSqrt(s);
    if (s > 0.0f && s <= FLT_MAX)
        return static_cast<float>(1.0 / std::sqrt(static_cast<double>(s)));
    return 0.0f;
}

// Sums all four lanes, so v needs 0 in the fourth or the length comes out wrong.
float4 Normalise(const float4& v) {
    return v * ReciprocalLength(gml::Dot4(v, v));
}

// Borrows the three vertex records of one face; offset is a byte distance from a record's start,
// with the position at 0.
struct Corners {
    const uint8_t* r[3];

    const float4& at(int corner, int offset) const {
        return *reinterpret_cast<const float4*>(r[corner] + offset);
    }
    // b0·A0 + b1·A1, then + b2·A2, lane by lane.
    float4 blend(const float4& b, int offset) const {
        const float4 first = at(0, offset) * b[0] + at(1, offset) * b[1];
        return first + at(2, offset) * b[2];
    }
};

// X × normal, or Y × normal where the first vanishes, made unit.
float4 TangentFromNormal(const float4& normal) {
    float4 t = gml::Cross(kAxisX, normal);
    const double length2 = static_cast<double>(t[0]) * t[0] + static_cast<double>(t[1]) * t[1] +
                           static_cast<double>(t[2]) * t[2];
    // A normal along X makes the first product vanish: (1, 0, 0) then gets Y × X = (0, 0, -1). A
    // zero normal leaves the tangent zero.
    if (std::sqrt(length2) < 1e-12) t = gml::Cross(kAxisY, normal);
    return Normalise(t);
}

// Where the attributes of key N lie in the owner's records. A member of its own finds them
// from N and the one run-time fact that moves them, the colour slot; the general member reads
// the owner's slot table and the mesh's mask.
template <uint32_t N>
struct Layout {
    static constexpr bool kGeneral = N == kGeneralTriMeshPreShaderKey;

    Layout(const TransformedTriMesh& owner, TriangleMesh* mesh)
        : meshMask(mesh != nullptr ? mesh->getVertexAttribMask() : eVertexPosition),
          offsets(owner.getOffsets()) {}

    bool has(uint32_t bit) const {
        if constexpr (kGeneral) return (meshMask & bit) != 0;
        return (N & bit) != 0;
    }
    int offset(uint32_t bit) const {
        if constexpr (kGeneral) return offsets[std::countr_zero(bit)];
        // Colour is left out of this count and added from the mesh's mask, because a mesh may
        // carry a colour slot the key does not read. For key 67, set 0 (bit 64) counts position
        // and normal: offset 32, or 48 when the mesh has colours.
        const int below = std::popcount(N & (bit - 1) & ~kColor);
        const bool afterColor = bit > kColor && (meshMask & kColor) != 0;
        return 16 * (below + (afterColor ? 1 : 0));
    }

    uint32_t meshMask;
    const int32_t* offsets;
};

template <uint32_t N>
constexpr bool KeyHas(uint32_t bit) {
    return N == kGeneralTriMeshPreShaderKey || (N & bit) != 0;
}

// Texture sets the member writes: those of its key, all eight for the general one.
template <uint32_t N>
constexpr int kTexCoordSetsOf = N == kGeneralTriMeshPreShaderKey
                                    ? kSurfaceTexCoordSets
                                    : std::popcount((N >> kFirstTexCoordBit) & 0xFu);

template <uint32_t Key>
PreShader* Make(Shader* shader, TriangleMesh* mesh, TransformedTriMesh* owner) {
    return new (std::nothrow) TriMeshPreShader<Key>(shader, mesh, owner);
}

// Turns the run-time key into a template argument by comparing it with the table's entries until
// one matches. The comma yields true even when allocation failed, which ends the search; an
// unlisted key also gives null.
template <std::size_t... I>
PreShader* MakeFor(uint32_t key, Shader* shader, TriangleMesh* mesh, TransformedTriMesh* owner,
                   std::index_sequence<I...>) {
    PreShader* made = nullptr;
    ((key == kTriMeshPreShaderKeys[I]
          ? (made = Make<kTriMeshPreShaderKeys[I]>(shader, mesh, owner), true)
          : false) ||
     ...);
    return made;
}

}  // namespace

template <uint32_t N>
TriMeshPreShader<N>::TriMeshPreShader(Shader* shader, TriangleMesh* mesh, TransformedTriMesh* owner)
    : PreShader(shader, mesh, owner) {}

template <uint32_t N>
const TransformedTriMesh* TriMeshPreShader<N>::getTriMesh() const {
    return static_cast<const TransformedTriMesh*>(mpOwner);
}

template <uint32_t N>
void TriMeshPreShader<N>::preShade(int index, const float4& barycentric, const float4&,
                                   SurfaceContext* surface) const {
    const TransformedTriMesh& owner = *getTriMesh();
    const uint32_t* face = mpMesh != nullptr ? mpMesh->getFaceIndices(index) : nullptr;
    if (face == nullptr || owner.getVertexData() == nullptr) return;
    const Layout<N> layout(owner, mpMesh);
    const Corners corners{{owner.getVertexRecord(face[0]), owner.getVertexRecord(face[1]),
                           owner.getVertexRecord(face[2])}};
    const float4& b = barycentric;
    SurfaceContext& s = *surface;

    s.mBarycentric = barycentric;
    const float4 e1 = corners.at(1, 0) - corners.at(0, 0);
    const float4 e2 = corners.at(2, 0) - corners.at(0, 0);
    float4 faceNormal = gml::Cross(e1, e2);
    faceNormal[3] = 0.0f;
    s.mFaceNormal = Normalise(faceNormal);
    s.mPosition = corners.blend(b, 0);
    // The weights are used as given, so a sum other than 1 would otherwise show in this lane.
    s.mPosition[3] = 1.0f;

    if (layout.has(kNormal)) {
        s.mNormal = Normalise(corners.blend(b, layout.offset(kNormal)));
        // The corners' winding may face the other way: (0, 0, -1) against a shading normal of (0,
        // 0, 1) gives a dot product of -1 and is turned.
        if (gml::Dot4(s.mNormal, s.mFaceNormal) < 0.0f) s.mFaceNormal = -s.mFaceNormal;
    } else {
        s.mNormal = s.mFaceNormal;
    }
    if (layout.has(kTangent)) {
        s.mTangent = Normalise(corners.blend(b, layout.offset(kTangent)));
    } else {
        s.mTangent = TangentFromNormal(s.mNormal);
    }
    s.mBinormal =
        layout.has(kBinormal) ? Normalise(corners.blend(b, layout.offset(kBinormal))) : kNoBinormal;

    s.mColor = kNoColor;
    if constexpr (KeyHas<N>(kColor)) {
        const bool colorPresent = mpMesh != nullptr && mpMesh->getVertexColorPresenceFlag();
        // The mask is tested as well as the flag because key correction lets a missing colour
        // stream pass; without the slot this offset would land on the next attribute or past the
        // record.
        if (colorPresent && (layout.meshMask & kColor) != 0) {
            s.mColor = corners.blend(b, layout.offset(kColor));
            s.mColor[3] = 1.0f;
        }
    }
    if constexpr (N == kGeneralTriMeshPreShaderKey) {
        s.mAuxAttrib = layout.has(kAux) ? corners.blend(b, layout.offset(kAux)) : float4{};
    }

    // The first half of the >> closes the template argument list, so this asks whether the set
    // count for N is above 0.
    if constexpr (kTexCoordSetsOf < N >> 0) {
        const float inverseEdge = ReciprocalLength(gml::Dot4(e1, e1));
        for (int set = 0; set < kTexCoordSetsOf<N>; ++set) {
            const uint32_t bit = TexCoordBit(set);
            // Only the general member takes this branch; a keyed member's sets start at 0 without
            // gaps.
            if (!layout.has(bit)) {
                s.mTexCoord[set] = float4{};
                s.mTexCoordScale[set] = 0.0f;
                continue;
            }
            const int offset = layout.offset(bit);
            s.mTexCoord[set] = corners.blend(b, offset);
            const float du = corners.at(1, offset)[0] - corners.at(0, offset)[0];
            const float dv = corners.at(1, offset)[1] - corners.at(0, offset)[1];
            // A UV change of (0.3, 0.4) over an edge 2 long gives 0.5 * 0.5 = 0.25. A zero-length
            // edge has inverseEdge 0, hence scale 0.
            s.mTexCoordScale[set] = std::sqrt(du * du + dv * dv) * inverseEdge;
        }
    }

    s.mpGeometry = mpOwner;
    const GeometryInst* instance = owner.getGeometryInst();
    s.mpLightCollection = instance != nullptr ? instance->getLightCollectionPtr() : nullptr;
    s.mpVirtualLightCollection = owner.getVirtualLightCollectionPtr();
    s.mPrimitiveIndex = index;
}

// preShade is defined in this source, so other sources link to these instantiations; the list
// matches kTriMeshPreShaderKeys.
template class TriMeshPreShader<1>;
template class TriMeshPreShader<3>;
template class TriMeshPreShader<7>;
template class TriMeshPreShader<15>;
template class TriMeshPreShader<31>;
template class TriMeshPreShader<67>;
template class TriMeshPreShader<71>;
template class TriMeshPreShader<79>;
template class TriMeshPreShader<95>;
template class TriMeshPreShader<195>;
template class TriMeshPreShader<199>;
template class TriMeshPreShader<207>;
template class TriMeshPreShader<223>;
template class TriMeshPreShader<451>;
template class TriMeshPreShader<455>;
template class TriMeshPreShader<463>;
template class TriMeshPreShader<479>;
template class TriMeshPreShader<963>;
template class TriMeshPreShader<967>;
template class TriMeshPreShader<975>;
template class TriMeshPreShader<991>;
template class TriMeshPreShader<kGeneralTriMeshPreShaderKey>;

uint32_t TriMeshPreShaderKeyForMesh(uint32_t classKey, uint32_t meshVertexMask) {
    if (classKey == kGeneralTriMeshPreShaderKey) return classKey;
    // Colour counts as available because preShade tests for it at each hit, so a mesh without
    // colours can keep a coloured key.
    const uint32_t available = meshVertexMask | kColor | eVertexPosition;
    uint32_t key = classKey;
    // Key 15 on mask 7 loses the binormal and becomes 7; key 67 on mask 65 is left with 65, which
    // maps to 1.
    if ((key & ~available) != 0) key = TriMeshPreShaderClassKey(key & available);
    if (key == kGeneralTriMeshPreShaderKey) return key;
    // A member finds its slots by counting its own attributes; that is the record's layout
    // only when the mesh has no other attribute below the last one the member reads.
    const uint32_t below = (std::bit_floor(key) - 1) & ~kColor;
    // Key 67 on mask 71 would look for set 0 at offset 32, where the tangent lies, so it becomes
    // the general key. Attributes above the key's last one move nothing: key 3 on mask 7 stays 3.
    if ((meshVertexMask & below) != (key & below)) return kGeneralTriMeshPreShaderKey;
    return key;
}

PreShader* MakeTriMeshPreShader(uint32_t classKey, Shader* shader, TriangleMesh* mesh,
                                TransformedTriMesh* owner) {
    const uint32_t meshMask = mesh != nullptr ? mesh->getVertexAttribMask() : eVertexPosition;
    // The inner call first turns a mask that has no member into the general key, so MakeFor finds
    // a match for whatever classKey was passed.
    const uint32_t key = TriMeshPreShaderKeyForMesh(TriMeshPreShaderClassKey(classKey), meshMask);
    return MakeFor(key, shader, mesh, owner,
                   std::make_index_sequence<std::size(kTriMeshPreShaderKeys)>{});
}

}  // namespace Quor
