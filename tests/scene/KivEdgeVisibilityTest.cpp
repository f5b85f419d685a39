// The edge rule on a folded pair of triangles, whose face normals and viewing rays give
// every answer in closed form.

#include "scene/source/KivEdgeVisibility.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/source/KivEdge.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshEdgeLists.h"
#include "tests/scene/HostMeshes.h"

namespace {

// Face 0 lies in z = 0 (normal +z), face 1 in x = 0 (normal +x); they share the edge from
// (0, 1, 0) to the origin and meet at 90 degrees. Materials 0 and 1.
std::unique_ptr<KivMesh> Fold() {
    auto mesh = HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                         {{0, 1, 2}, {2, 3, 0}});
    const float normals[2][3] = {{0, 0, 1}, {1, 0, 0}};
    for (int f = 0; f < 2; ++f) {
        mesh->faces[f].flags |= KivFaceFlags::Visible;
        mesh->faces[f].materialIndex = f;
        for (int k = 0; k < 3; ++k)
            mesh->faces[f].normal[k] = normals[f][k];
    }
    int err = 0;
    KivBuildEdgeLists(err, mesh.get());
    EXPECT_EQ(err, 0);
    EXPECT_EQ(mesh->edgeCount, 5);
    return mesh;
}

const KivEdge* SharedEdge(const KivMesh& mesh) {
    for (int e = 0; e < mesh.edgeCount; ++e)
        if (mesh.edges[e].halves[1].present != 0) return &mesh.edges[e];
    return nullptr;
}

// A view whose rays run along direction (world space), as an orthographic clip matrix.
struct View {
    gml::Matrix4f clip;
    gml::Matrix4f inverse;
};

View LookingAlong(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    const gml::Vector4f d = gml::Direction(x / length, y / length, z / length);
    // Any two axes across the ray complete the frame.
    gml::Vector4f u = std::fabs(d[1]) < 0.9f ? gml::Direction(0, 1, 0) : gml::Direction(1, 0, 0);
    u = u - d * gml::Dot3(u, d);
    u = u / std::sqrt(gml::Dot3(u, u));
    const gml::Vector4f v = gml::Cross(d, u);
    View view;
    view.inverse = gml::Matrix4f::FromColumns(u, v, d, gml::Point(0, 0, 0));
    view.clip = gml::Inverse(view.inverse);
    return view;
}

bool Drawn(const KivMesh& mesh, const KivEdge* edge, float crease, const View& view,
           int filter = kKivNoMaterialFilter) {
    int a = -7, b = -7;
    const bool drawn = KivGetEdgeVisibilityAndVertexIndices(&a, &b, &mesh, nullptr, edge, crease,
                                                            view.clip, view.inverse, filter);
    EXPECT_EQ(a, static_cast<int>(edge->halves[0].origin));
    EXPECT_EQ(b, static_cast<int>(edge->halves[0].destination));
    return drawn;
}

}  // namespace

TEST(KivEdgeVisibilityTest, SilhouetteCreaseAndZeroAngleFollowTheFaceNormals) {
    const auto mesh = Fold();
    const KivEdge* shared = SharedEdge(*mesh);
    ASSERT_NE(shared, nullptr);
    // Along (1, 0, -1) face 0 faces the eye and face 1 turns away: a silhouette. Along
    // (-1, 0, -1) both face the eye, and along the edge itself both are edge-on (dot 0, which
    // counts as facing away): no silhouette either way.
    const View silhouetteView = LookingAlong(1, 0, -1);
    const View frontView = LookingAlong(-1, 0, -1);
    const View edgeOnView = LookingAlong(0, -1, 0);
    struct Case {
        const View* view;
        float crease;
        bool drawn;
    };
    const Case cases[] = {
        {&frontView, 0.0f, true},       {&frontView, -1.0f, false},
        {&silhouetteView, -1.0f, true}, {&edgeOnView, -1.0f, false},
        {&frontView, 30.0f, true},      {&frontView, 89.0f, true},
        {&frontView, 100.0f, false},    {&silhouetteView, 100.0f, true},
    };
    const View topView = LookingAlong(0, 0, -1);
    for (const Case& c : cases)
        EXPECT_EQ(Drawn(*mesh, shared, c.crease, *c.view), c.drawn) << "crease " << c.crease;

    // Border edges have one face: silhouettes in every view.
    for (int e = 0; e < mesh->edgeCount; ++e) {
        if (&mesh->edges[e] == shared) continue;
        EXPECT_TRUE(Drawn(*mesh, &mesh->edges[e], -1.0f, topView));
    }
}

TEST(KivEdgeVisibilityTest, HiddenFacesAndMaterialFiltersDecideFirst) {
    const auto mesh = Fold();
    const KivEdge* shared = SharedEdge(*mesh);
    const View topView = LookingAlong(0, 0, -1);
    // Material 1 borders material 0 along the shared edge: drawn for either filter, even
    // with a crease angle that would keep it; a filter that no face carries draws nothing.
    EXPECT_TRUE(Drawn(*mesh, shared, 100.0f, topView, 1));
    EXPECT_TRUE(Drawn(*mesh, shared, 100.0f, topView, 0));
    EXPECT_FALSE(Drawn(*mesh, shared, 0.0f, topView, 5));

    mesh->faces[1].flags &= ~KivFaceFlags::Visible;
    EXPECT_TRUE(Drawn(*mesh, shared, 0.0f, topView));
    EXPECT_FALSE(Drawn(*mesh, shared, 0.0f, topView, 1));  // its only face of 1 is hidden
    mesh->faces[0].flags &= ~KivFaceFlags::Visible;
    EXPECT_FALSE(Drawn(*mesh, shared, 0.0f, topView));

    KivEdge absent{};
    int a = -7, b = -7;
    EXPECT_FALSE(KivGetEdgeVisibilityAndVertexIndices(&a, &b, mesh.get(), nullptr, &absent, 0.0f,
                                                      topView.clip, topView.inverse, -1));
    EXPECT_EQ(a, -7);
}

TEST(KivEdgeVisibilityTest, AFaceIndexOutsideTheMeshIsNeverRead) {
    auto mesh = Fold();
    KivEdge broken = *SharedEdge(*mesh);
    broken.halves[1].face = 1000;
    const View topView = LookingAlong(0, 0, -1);
    // The face it names is hidden by being absent; the other face still shows the edge.
    EXPECT_TRUE(Drawn(*mesh, &broken, -1.0f, topView));
}
