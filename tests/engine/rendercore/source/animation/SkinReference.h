#pragma once
// A plain double-precision skinner written from the rules alone, the reference for the skin
// transformer's streams: blend shapes (weight at least 1e-13, name equal to its weight
// record, the last record per vertex), then linear blend skinning with at most four
// influences (none or more than four follow bone 0; with four the last weight is 1 minus
// the others), normals through the inverse transpose.

#include <array>
#include <cstring>
#include <vector>

#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"

namespace reference {

using Vec = std::array<double, 4>;
using Mat = std::array<double, 16>;  // column-major, element (r, c) at 4c + r

inline Mat FromFloat(const gml::Matrix4f& m) {
    Mat r{};
    for (int i = 0; i < 16; ++i)
        r[i] = m.data()[i];
    return r;
}

inline Vec Apply(const Mat& m, const Vec& v) {
    Vec r{};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            r[row] += m[4 * c + row] * v[c];
    return r;
}

// The inverse transpose by Gauss-Jordan elimination with partial pivoting.
inline Mat InverseTranspose(const Mat& m) {
    double a[4][8] = {};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            a[r][c] = m[4 * c + r];
        a[r][4 + r] = 1.0;
    }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        std::swap(a[c], a[pivot]);
        const double d = a[c][c];
        for (double& x : a[c])
            x /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    Mat inverseTranspose{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverseTranspose[4 * r + c] = a[r][4 + c];  // (c, r) of the inverse
    return inverseTranspose;
}

struct Skinned {
    std::vector<Vec> positions, normals, tangents, binormals;
};

// Blend shapes only when blend is set, bones only when bones is set; positions, normals,
// and tangent frames moved by the bones alone (blend shapes carry no tangent deltas).
inline Skinned Skin(const fake::Geometry& g, const fake::Bones* bones, const fake::Morphs* morphs,
                    bool blend, bool applyBones) {
    const int n = g.GetVertexCount();
    std::vector<std::vector<std::pair<int, double>>> influences(static_cast<std::size_t>(n));
    std::vector<Mat> m, nm;
    if (bones != nullptr) {
        for (int b = 0; b < bones->GetBoneCount(); ++b) {
            m.push_back(FromFloat(bones->GetBoneMatrix(b)));
            nm.push_back(InverseTranspose(m.back()));
            const KivBone* bone = bones->GetBone(b);
            for (int k = 0; k < bone->weightCount; ++k)
                influences[bone->weights[k].vertex].push_back({b, bone->weights[k].weight});
        }
    }
    auto lbs = [&](const std::vector<Mat>& mats, const Vec& p, int i) {
        auto list = influences[static_cast<std::size_t>(i)];
        if (list.empty() || list.size() > 4) list = {{0, 1.0}};
        if (list.size() == 4)
            list[3].second = 1.0 - (list[0].second + list[1].second + list[2].second);
        Vec sum{};
        for (const auto& [b, w] : list) {
            const Vec q = Apply(mats[static_cast<std::size_t>(b)], p);
            for (int k = 0; k < 4; ++k)
                sum[k] += w * q[k];
        }
        return sum;
    };
    // The last record of each target for each vertex, by brute force over the records.
    std::vector<std::vector<const KivMorphDelta*>> lastPosition, lastNormal;
    const int targetCount = morphs != nullptr ? std::min(morphs->GetMorphTargetCount(), 50) : 0;
    for (int t = 0; t < targetCount; ++t) {
        const KivMorph* target = morphs->GetMorphTarget(t);
        lastPosition.emplace_back(static_cast<std::size_t>(n), nullptr);
        lastNormal.emplace_back(static_cast<std::size_t>(n), nullptr);
        for (int k = 0; k < target->positionDeltaCount; ++k)
            if (target->positionDeltas[k].index < static_cast<uint32_t>(n))
                lastPosition.back()[target->positionDeltas[k].index] = &target->positionDeltas[k];
        for (int k = 0; k < target->normalDeltaCount; ++k)
            if (target->normalDeltas[k].index < static_cast<uint32_t>(n))
                lastNormal.back()[target->normalDeltas[k].index] = &target->normalDeltas[k];
    }
    auto blended = [&](const Vec& p, int i, bool normal) {
        Vec q = p;
        for (int t = 0; t < targetCount; ++t) {
            const KivMorphWeight& record = morphs->block.weights[t];
            const KivMorph* target = morphs->GetMorphTarget(t);
            if (!(record.weight >= 1e-13f) || std::strncmp(record.name, target->name, 255) != 0) {
                continue;
            }
            const KivMorphDelta* last =
                (normal ? lastNormal : lastPosition)[t][static_cast<std::size_t>(i)];
            if (last == nullptr) continue;
            for (int k = 0; k < 3; ++k)
                q[k] += static_cast<double>(record.weight) * last->delta[k];
        }
        return q;
    };
    auto read = [&](const std::vector<float>& a, int i, double w) {
        if (a.empty()) return Vec{0, 0, 0, w};
        return Vec{a[3 * i], a[3 * i + 1], a[3 * i + 2], w};
    };
    Skinned out;
    for (int i = 0; i < n; ++i) {
        Vec p = read(g.positions, i, 1), nrm = read(g.normals, i, 0);
        Vec t = read(g.tangents, i, 0), b = read(g.binormals, i, 0);
        if (blend) {
            p = blended(p, i, false);
            nrm = blended(nrm, i, true);
        }
        if (applyBones && bones != nullptr) {
            p = lbs(m, p, i);
            nrm = lbs(nm, nrm, i);
            t = lbs(nm, t, i);
            b = lbs(nm, b, i);
        }
        out.positions.push_back(p);
        out.normals.push_back(nrm);
        out.tangents.push_back(t);
        out.binormals.push_back(b);
    }
    return out;
}

}  // namespace reference
