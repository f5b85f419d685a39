// The renderer object's rules that need no picture: the face-ID list filter, shader choice
// and its bad indices, the normals switch of a missing material, the material-overlay
// colours, the material switcher's decisions, the re-sort byte the engine may not have set,
// and releasing GPU resources.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLMarvaneMaterialSwitcher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivIGLRendererPassParts.h"
#include "engine/gl/renderer/KivMaterialOverlayColors.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivMesh.h"
#include "tests/engine/gl/cache/surfaceshader/SurfaceShaderKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

using rendertest::RendererScene;

// Checks the renderer's decisions by calling its methods directly and reading back its fields, GL
// uniforms or the calls it makes on a recording implementation of its pass parts. The face-list
// tests use a bare renderer with a hand-built state; tests that need shaders or textures use the
// fixture and a scene, which is prepared after its materials, meshes and lights are added and
// before the renderer is asked for anything. The renderer keeps pointers to what is bound to it,
// so a bound state can be changed afterwards. The overlay selection and the scope counters live
// outside the renderer and have to be back at their old values when a test ends.
class RendererObject : public CacherTest {};

// A mesh record of `faces` faces, face f in material materials[f % size].
struct FaceListMesh {
    // The material list repeats along the faces: four faces with {0, 1} get materials 0, 1, 0, 1.
    // It must not be empty, since its size is the divisor.
    explicit FaceListMesh(int faces, std::vector<int> materials = {0}) : records(faces) {
        mesh.faceCount = faces;
        // The mesh only borrows the vector's storage, so the vector must not be resized while the
        // mesh is in use.
        mesh.faces = records.data();
        for (int f = 0; f < faces; ++f)
            records[f].materialIndex = materials[f % materials.size()];
    }
    // The records belong to the vector, not to the mesh.
    ~FaceListMesh() {
        // This runs before the members are destroyed, so the destruction of the mesh finds no
        // faces to deal with.
        mesh.faces = nullptr;
        mesh.faceCount = 0;
    }
    // A copy would carry a faces pointer into the records of the object it was copied from.
    FaceListMesh(const FaceListMesh&) = delete;
    FaceListMesh& operator=(const FaceListMesh&) = delete;

    // Declared before the mesh and therefore destroyed after it.
    std::vector<KivFace> records;
    KivMesh mesh;
};

// A listed id is the mesh's base plus the local face index, and one cursor into the ascending list
// serves all meshes of a walk. With base 5 the ids 7, 9 and 12 become faces 2, 4 and 7; with base
// 15 the id 20 becomes face 5.
TEST(RendererFaceIDList, SteppingThroughAMeshVisitsExactlyItsListedFacesInOrder) {
    RenderState state;
    std::vector<uint32_t> listed = {3, 7, 9, 12, 20};
    state.faceIDs = listed.data();
    state.faceIDCount = static_cast<int32_t>(listed.size());
    // With -1 no material is filtered out, so the list alone decides.
    state.faceIDMaterialFilter = -1;
    KivGLRenderer renderer;
    renderer.BindEngineInfo({}, &state, nullptr);

    // Two meshes: ids 5 to 14, then 15 to 24. The first list entry, 3, lies below both.
    FaceListMesh first(10), second(10);
    struct Case {
        FaceListMesh* mesh;
        int base;
        std::vector<int> visited;
    };
    const Case cases[] = {{&first, 5, {2, 4, 7}}, {&second, 15, {5}}};
    renderer.fMesh.fFaceIDListCursor = 1;  // the walk consumed 3 in an earlier mesh
    for (const Case& c : cases) {
        EXPECT_TRUE(renderer.ValidateMesh(&c.mesh->mesh, c.base));
        std::vector<int> visited;
        // ValidateFaceID answers with the next listed face at or after the one passed in, so the
        // walk resumes at the answer plus one and ends at a negative answer.
        for (int face = renderer.GetStartingFaceID(c.base);;) {
            const int next = renderer.ValidateFaceID(&c.mesh->mesh, face, c.base);
            if (next < 0) break;
            visited.push_back(next);
            face = next + 1;
        }
        EXPECT_EQ(visited, c.visited) << "base " << c.base;
    }
    // The second walk consumed 20, the last entry, so the mesh that passed before is refused now.
    EXPECT_FALSE(renderer.ValidateMesh(&second.mesh, 15)) << "the list is used up";

    // A listed id below the mesh's base never becomes a negative face index.
    renderer.fMesh.fFaceIDListCursor = 0;
    // Entry 3 minus base 5 would give -2, which is also the answer for a face whose material is
    // filtered out. The result has to be -1, and the cursor must not move past the entry.
    EXPECT_EQ(renderer.ValidateFaceID(&first.mesh, 0, 5), -1);
    EXPECT_EQ(renderer.fMesh.fFaceIDListCursor, 0);
}

// Covers the two negative answers of ValidateFaceID: -1 when no face is left to draw, -2 when the
// face is there but its material fails the filter.
TEST(RendererFaceIDList, MaterialFilterAndNoListAndMeshesWithoutFaces) {
    RenderState state;
    std::vector<uint32_t> listed = {1, 2};
    state.faceIDs = listed.data();
    state.faceIDCount = 2;
    state.faceIDMaterialFilter = 1;
    KivGLRenderer renderer;
    renderer.BindEngineInfo({}, &state, nullptr);
    FaceListMesh mesh(4, {0, 1});
    // Face 0 is not listed, so the answer jumps ahead to the listed face 1.
    EXPECT_EQ(renderer.ValidateFaceID(&mesh.mesh, 0, 0), 1) << "face 1 has material 1";
    EXPECT_EQ(renderer.ValidateFaceID(&mesh.mesh, 2, 0), -2) << "face 2 has material 0";

    // The renderer reads the state through the bound pointer, so this needs no second bind. A
    // count of -1 means there is no list: the walk starts at face 0 whatever the base is, and only
    // the filter and the mesh's face count decide.
    state.faceIDCount = -1;
    renderer.fMesh.fFaceIDListCursor = 0;
    EXPECT_EQ(renderer.GetStartingFaceID(100), 0);
    EXPECT_EQ(renderer.ValidateFaceID(&mesh.mesh, 3, 100), 3);
    EXPECT_EQ(renderer.ValidateFaceID(&mesh.mesh, 2, 100), -2);
    state.faceIDMaterialFilter = -1;
    // Face 2, refused with -2 a moment ago, passes once the filter is off; index 4 is one past the
    // last of four faces.
    EXPECT_EQ(renderer.ValidateFaceID(&mesh.mesh, 2, 100), 2);
    EXPECT_EQ(renderer.ValidateFaceID(&mesh.mesh, 4, 100), -1);

    // A mesh without faces is worth visiting only when the mode draws something else. The
    // bounding-box style passes even though the kind is Faces again.
    FaceListMesh empty(0);
    KivRenderMode mode = rendertest::SolidFacesMode();
    renderer.BindRenderMode(mode);
    EXPECT_FALSE(renderer.ValidateMesh(&empty.mesh, 0)) << "faces pass";
    mode.fKind = KivRenderModeKind::Vertices;
    renderer.BindRenderMode(mode);
    EXPECT_TRUE(renderer.ValidateMesh(&empty.mesh, 0)) << "vertices pass";
    mode.fKind = KivRenderModeKind::Faces;
    mode.fStyle = KivRenderStyle::BoundingBox;
    renderer.BindRenderMode(mode);
    EXPECT_TRUE(renderer.ValidateMesh(&empty.mesh, 0)) << "bounding boxes";
    EXPECT_FALSE(renderer.ValidateMesh(nullptr, 0));
}

// The camera matrices are loaded only while OpenGL serves the state: the hardware flag and
// the GL-off byte that the engine sets for every state it renders without OpenGL decide; the
// host's ray-trace-only request alone does not.
TEST_F(RendererObject, MatricesAreLoadedOnlyWhileTheStateIsNotMarkedGLOff) {
    struct Case {
        const char* what;
        uint8_t rayTraceOnly, glOff;
        bool noOpenGL, loaded;
    };
    const Case cases[] = {
        {"OpenGL on", 0, 0, false, true},
        {"ray tracing asked, the state not yet marked", 1, 0, false, true},
        {"the state marked GL off", 0, 1, false, false},
        {"both", 1, 1, false, false},
        {"no OpenGL on the card", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        // A new state and a new renderer for each row keep the flags and the cursor of one case
        // out of the next.
        auto state = std::make_unique<RenderState>();
        state->rayTraceOnly = c.rayTraceOnly;
        state->glOff = c.glOff;
        KivHardwareSupportFlags supports;
        supports.fNoOpenGL = c.noOpenGL;
        KivGLRenderer renderer;
        renderer.BindEngineInfo({}, state.get(), &supports);
        // The cursor is the witness: SetGLMatrices puts it back to 0 when it loads the matrices,
        // so a cursor still at 7 shows that it loaded nothing.
        renderer.fMesh.fFaceIDListCursor = 7;
        renderer.SetGLMatrices();
        EXPECT_EQ(renderer.fMesh.fFaceIDListCursor, c.loaded ? 0 : 7) << c.what;
    }
    ExpectNoGLError();
}

// With true as second argument the choice is the shader without shadows. With false the cacher's
// light tally decides between hard and soft shadows, while the unlit and paint-mask styles take
// their own slots even though the scene has a light.
TEST_F(RendererObject, ShaderChoiceFollowsTheTallyAndBadIndicesGiveNoShader) {
    RendererScene scene;
    scene.host.AddMaterial();
    scene.AddSquare(1.0f, 0.0f, 0);
    scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    scene.Prepare();
    KivGLShaderCacher& shaders = *scene.cacher.ShaderCacher();
    // Locks the cacher's reference to the shader that material 0 has in a slot, so the checks
    // compare shader objects by identity.
    const auto set = [&](KivMaterialShaderSlot slot) {
        return shaders.MaterialShader(0, slot).lock();
    };
    KivGLRenderer& r = scene.renderer;
    EXPECT_EQ(r.SelectPrimaryShader(0, true, KivRenderStyle::Smooth),
              set(KivMaterialShaderSlot::NoShadow));
    EXPECT_EQ(r.SelectPrimaryShader(0, false, KivRenderStyle::Smooth),
              set(KivMaterialShaderSlot::HardShadow))
        << "no soft shadows in the tally";
    EXPECT_EQ(r.SelectPrimaryShader(0, false, KivRenderStyle::UnlitTexture),
              set(KivMaterialShaderSlot::Unlit));
    EXPECT_EQ(r.SelectPrimaryShader(0, false, KivRenderStyle::PaintMask),
              set(KivMaterialShaderSlot::PaintMask));
    // The scene has one material, so 0 is the only valid index and 1 is the first one past the
    // end.
    for (const int bad : {-1, 1, 500})
        EXPECT_FALSE(r.SelectPrimaryShader(bad, false, KivRenderStyle::Smooth)) << bad;
    // Switching a material past the list changes nothing and raises nothing.
    r.BindRenderMode(rendertest::SolidFacesMode());
    r.SwitchMaterial(500);
    r.SwitchMaterial(-3);
    ExpectNoGLError();
}

TEST_F(RendererObject, NormalsOfAMissingMaterialShadeWithAFlatBump) {
    RendererScene scene;
    scene.host.AddMaterial();
    scene.AddSquare(1.0f, 0.0f, 0);
    scene.Prepare();
    KivRenderMode mode = rendertest::SolidFacesMode(KivRenderStyle::Normals);
    scene.renderer.BindRenderMode(mode);
    // Material 0 exists and 42 does not, yet both have to leave the same uniforms: a bump strength
    // of 0 and a normalizer that starts with 1, 1.
    for (const int material : {0, 42}) {
        scene.renderer.SwitchMaterialForRenderNormals(material);
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        // A value of 0 would mean that the switch left no program in use, and then there would be
        // no uniforms to read.
        ASSERT_NE(program, 0);
        EXPECT_FLOAT_EQ(kivtest::UniformFloats<1>(program, "bumpStrength")[0], 0.0f) << material;
        const auto texel = kivtest::UniformFloats<4>(program, "bumpTextureNormalizer");
        EXPECT_FLOAT_EQ(texel[0], 1.0f);
        EXPECT_FLOAT_EQ(texel[1], 1.0f);
    }
    ExpectNoGLError();
}

TEST_F(RendererObject, MaterialOverlayColoursFollowSelectionAndHover) {
    RendererScene scene;
    scene.host.AddMaterial();
    scene.AddSquare(1.0f, 0.0f, 0);
    scene.Prepare();
    KivMaterialOverlayColors colours;
    // The selection is global and is about to refer to this test's local array and colours, so the
    // old one is kept here and put back at the end.
    const KivMaterialOverlaySelection saved = KivCurrentMaterialOverlaySelection();
    const int32_t selection[] = {2, 5};
    struct Case {
        const int32_t* ids;
        int32_t count;
        int32_t hovered;
        int material;
        const float* expected;  // null: the switch leaves the colour alone
    };
    // Transparent black is a colour the switch writes. That is a different outcome from the null
    // row, where it must write nothing.
    static constexpr float kClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Selected wins over hovered: material 5 is both in the fourth row and gets the selected
    // colour. The unselected colour appears only while a selection exists, so material 1 gets it
    // beside {2, 5}, but material 3 without any selection is cleared. A count of 2 with null ids
    // counts as no usable selection.
    const Case cases[] = {
        {nullptr, 0, -1, 3, kClear},
        {nullptr, 0, 3, 3, colours.hovered},
        {selection, 2, -1, 5, colours.selected},
        {selection, 2, 5, 5, colours.selected},
        {selection, 2, 4, 4, colours.hovered},
        {selection, 2, 4, 1, colours.unselected},
        {nullptr, 2, -1, 1, nullptr},
    };
    // Reads the uniform back from the shader's program, so the check sees what a draw would use
    // and not a value kept by the renderer.
    const auto constantColor = [&] {
        const auto shader = scene.cacher.ShaderCacher()->GetConstantColorShader().lock();
        return kivtest::UniformFloats<4>(shader->Program(), "constantColor");
    };
    for (const Case& c : cases) {
        KivSetMaterialOverlaySelection({c.ids, c.count, c.hovered, &colours});
        // Set before each switch, so that a colour left over from the previous row cannot pass for
        // a result. It differs from the clear colour in every component.
        const float marker[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        scene.renderer.ActivateConstantColorShader(marker);
        scene.renderer.SwitchMaterialForMaterialPreviewOverlay(c.material);
        const float* expected = c.expected != nullptr ? c.expected : marker;
        const auto got = constantColor();
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(got[k], expected[k]) << "case material " << c.material;
    }
    KivSetMaterialOverlaySelection(saved);
}

TEST_F(RendererObject, SwitcherDefersTransparentGroupsOnlyWhileTransparencyIsSorted) {
    RendererScene scene;
    scene.host.AddMaterial();
    scene.AddSquare(1.0f, 0.0f, 0);
    scene.Prepare();
    // Set on the cached record after Prepare, so the material counts as transparent without a
    // transparent material in the host scene.
    scene.cacher.fCaches.fCachedMaterials[0].fHasTransparency = true;
    KivGLMarvaneMaterialSwitcher switcher(&scene.renderer);
    scene.renderer.BindRenderMode(rendertest::SolidFacesMode());
    // A false answer tells the caller to leave the group out for now. Only mode 1 gives it; modes
    // 0 and 2 draw the transparent group at once.
    for (const int mode : {0, 1, 2}) {
        scene.renderer.fTransparency.fTransparencyHandlingMode = mode;
        EXPECT_EQ(switcher.SwitchMaterial(0), mode != 1) << "mode " << mode;
    }
    scene.renderer.BindRenderMode(rendertest::SolidFacesMode(KivRenderStyle::Normals));
    EXPECT_TRUE(switcher.SwitchMaterial(0)) << "normals draw every group";
    scene.renderer.BindRenderMode(rendertest::SolidFacesMode(KivRenderStyle::ConstantColor));
    // The constant-colour style paints all groups alike, so the walk can skip the material
    // switches; the flat style needs them.
    EXPECT_FALSE(switcher.IsMaterialSwitchNeeded());
    EXPECT_FALSE(switcher.IsFlatShadingMode());
    scene.renderer.BindRenderMode(rendertest::SolidFacesMode(KivRenderStyle::Flat));
    EXPECT_TRUE(switcher.IsMaterialSwitchNeeded());
    EXPECT_TRUE(switcher.IsFlatShadingMode());

    // A mesh that casts no shadow has no shadow opacity, whatever it reports.
    KivMesh* mesh = scene.host.host.List().root->firstChild->mesh;
    // The mesh is changed after Prepare and not cached again, so SwitchMesh has to read the shadow
    // values from the mesh at the time of the call.
    mesh->shadowOpacity = 0.7f;
    for (const bool casts : {false, true}) {
        mesh->castsShadows = casts ? 1 : 0;
        mesh->catchesShadows = 1;
        // The scene holds a single mesh, so the first entry of the map is its placement.
        const auto placement = scene.host.adapter->SceneGeometries()->mMeshes.begin()->second;
        switcher.SwitchMesh(placement);
        EXPECT_FLOAT_EQ(scene.renderer.fMesh.fMeshShadowOpacity, casts ? 0.7f : 0.0f);
        EXPECT_FLOAT_EQ(scene.renderer.fMesh.fMeshMaskWeight, 1.0f);
        EXPECT_FALSE(scene.renderer.fMesh.fMeshHasVertexColors);
    }
}

// Records what the scene pass and the line walk hand on.
class RecordingParts : public KivIGLRendererPassParts {
  public:
    // Kinds are kept in the order of the calls, which is how a test sees the order of the passes.
    void DrawSectionGeometry(KivGLRenderer&, bool, const KivRenderMode& mode) override {
        sections.push_back(mode.fKind);
    }
    void RenderInvisibleShadowCatchingObjects(KivGLRenderer& renderer) override {
        // Both values are read from the renderer during the call, so they show which mode was
        // bound when the catchers were due.
        catcherStyles.push_back(renderer.CurrentRenderMode().fStyle);
        catcherSingleMode.push_back(renderer.CurrentRenderMode().fSingleMode);
    }
    // The full-pass test expects the catcher call although this answers true, so the scene pass
    // must not make that call depend on it.
    bool NeedToSkipInvisibleShadowCatchers(const KivGLRenderer&) const override { return true; }
    void SwitchMaterialForShadowCatcher(KivGLRenderer&, int) override {}
    void RenderIllustrativeLines(KivGLRenderer&, const KivMesh*, int faceIdBase,
                                 const KivDisplayListNode*, bool resortPending, int) override {
        bases.push_back(faceIdBase);
        resorts.push_back(resortPending);
    }
    void DrawBoundingBox(KivGLRenderer&, const KivMesh*) override {}
    boost::shared_ptr<TulGLCachedTexture> GetCurrentBackroundTexture(KivGLRenderer&) override {
        return {};
    }
    // These lists grow until a test clears them, so a count includes the calls of earlier frames.
    std::vector<int> bases;
    std::vector<bool> resorts;
    std::vector<KivRenderModeKind> sections;
    std::vector<uint64_t> catcherStyles;
    std::vector<bool> catcherSingleMode;
};

// Four frames run through one recorder. The catcher list is never cleared, so its size counts
// frames with catchers: 1 after the first frame, 2 after the second, and still 2 after the face-ID
// frame and the single-mode frame.
TEST_F(RendererObject, FullPassDrawsTheEnabledPassesInOrderThenTheCatchersUnderTheFirstMode) {
    RendererScene scene;
    scene.host.AddMaterial();
    scene.AddSquare(1.0f, 0.0f, 0);
    scene.Prepare();
    rendertest::OffscreenTarget target;
    RecordingParts parts;
    scene.renderer.BindPassParts(&parts);
    KivRenderPass faces{true, rendertest::SolidFacesMode(KivRenderStyle::Flat)};
    KivRenderPass edges{true, rendertest::SolidFacesMode(KivRenderStyle::Wireframe)};
    edges.fRenderMode.fKind = KivRenderModeKind::Edges;
    KivRenderPass vertices{false, rendertest::SolidFacesMode(KivRenderStyle::ConstantColor)};
    vertices.fRenderMode.fKind = KivRenderModeKind::Vertices;
    // Starts at -1, so the 0 expected at the end can only come from RenderScene.
    int err = -1;
    scene.renderer.BindRenderPassSequence(&faces, &edges, &vertices);
    scene.renderer.RenderScene(err);
    EXPECT_EQ(parts.sections,
              (std::vector<KivRenderModeKind>{KivRenderModeKind::Faces, KivRenderModeKind::Edges}));
    // The edges pass with its wireframe style ran last, so finding Flat here shows that the first
    // pass's mode was bound again before the catchers.
    EXPECT_EQ(parts.catcherStyles, std::vector<uint64_t>{KivRenderStyle::Flat});
    EXPECT_EQ(parts.catcherSingleMode, std::vector<bool>{true});

    // All passes off: nothing drawn, but the catchers still come, under the first mode.
    faces.fEnabled = edges.fEnabled = false;
    parts.sections.clear();
    scene.renderer.BindRenderPassSequence(&faces, &edges, &vertices);
    scene.renderer.RenderScene(err);
    EXPECT_TRUE(parts.sections.empty());
    EXPECT_EQ(parts.catcherStyles.size(), 2u);

    // A face-ID frame draws no invisible catchers; a single mode gives a short pass.
    scene.host.record->state.settings.faceStyle = KivRenderStyle::FaceIDs;
    scene.renderer.BindRenderPassSequence(&faces, &edges, &vertices);
    scene.renderer.RenderScene(err);
    EXPECT_EQ(parts.catcherStyles.size(), 2u);
    // Put back before the single-mode frame, so that the absence of catchers there is due to the
    // short pass and not to the face-ID style.
    scene.host.record->state.settings.faceStyle = KivRenderStyle::Smooth;
    scene.renderer.BindRenderMode(edges.fRenderMode);
    scene.renderer.RenderScene(err);
    EXPECT_TRUE(parts.sections.empty());
    EXPECT_EQ(parts.catcherStyles.size(), 2u);
    EXPECT_EQ(err, 0);
    // The recorder is declared after the scene and dies first, so the renderer must not keep a
    // pointer to it.
    scene.renderer.BindPassParts(nullptr);
    ExpectNoGLError();
}

// The re-sort flag reaches the renderer as a pointer that may be null. Null has to be read as
// nothing pending, and a byte of 1 has to reach the line hook for both meshes.
TEST_F(RendererObject, LineWalkReadsTheResortByteOnlyWhenTheEngineSetIt) {
    RendererScene scene;
    scene.host.AddMaterial();
    scene.AddSquare(1.0f, 0.0f, 0);
    scene.AddSquare(1.0f, -1.0f, 0);
    scene.Prepare();
    RecordingParts parts;
    scene.renderer.BindPassParts(&parts);
    scene.renderer.fVisibilitySortPending = nullptr;
    scene.renderer.WalkDisplayListTreeNonTriangleStreamingRender(true, false, false);
    uint8_t pending = 1;
    scene.renderer.fVisibilitySortPending = &pending;
    scene.renderer.WalkDisplayListTreeNonTriangleStreamingRender(true, false, false);
    EXPECT_EQ(parts.resorts, (std::vector<bool>{false, false, true, true}));
    // Each walk hands on both meshes with their face-ID bases, in the cacher's node order.
    ASSERT_EQ(parts.bases.size(), 4u);
    // Each walk's pair is sorted by itself. Sorting all four together would give 0, 0, 2, 2 even
    // if one walk had visited the same mesh twice. The second base is 2 because the first square
    // has two faces.
    std::sort(parts.bases.begin(), parts.bases.begin() + 2);
    std::sort(parts.bases.begin() + 2, parts.bases.end());
    EXPECT_EQ(parts.bases, (std::vector<int>{0, 2, 0, 2}));
    scene.renderer.BindPassParts(nullptr);
}

TEST_F(RendererObject, ReleasingTwiceLeavesNoNoiseTextureAndTheNextSwitchMakesOne) {
    RendererScene scene;
    scene.host.AddMaterial();
    scene.AddSquare(1.0f, 0.0f, 0);
    scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    scene.Prepare();
    rendertest::OffscreenTarget target;
    // The noise texture is made on demand: preparing the scene does not create it, the first draw
    // does.
    EXPECT_EQ(scene.renderer.fNoise.Name(), kKivRendererNoTexture);
    EXPECT_EQ(scene.Draw(rendertest::SolidFacesMode()), 0);
    // Kept in a local because the renderer forgets the name on release, while the check afterwards
    // still has to ask GL about it.
    const uint32_t noise = scene.renderer.fNoise.Name();
    ASSERT_NE(noise, kKivRendererNoTexture);
    EXPECT_TRUE(glIsTexture(noise));
    scene.renderer.ReleaseGPUResources();
    EXPECT_FALSE(glIsTexture(noise));
    // The second release finds nothing to delete and must leave the name at the no-texture value.
    scene.renderer.ReleaseGPUResources();
    EXPECT_EQ(scene.renderer.fNoise.Name(), kKivRendererNoTexture);
    EXPECT_EQ(scene.Draw(rendertest::SolidFacesMode()), 0);
    // Compared with the no-texture value and not with the old name, since GL may hand out a freed
    // name again.
    EXPECT_NE(scene.renderer.fNoise.Name(), kKivRendererNoTexture);
    ExpectNoGLError();
}

// "oncanvascontrols.xml" with a material_overlay element that names two of the three colours.
int16_t ServeOverlayDocument(const char* name, char* buffer, int32_t size) {
    static const std::string document =
        "<material_overlay>"
        "<selected_material_color R=\"255\" G=\"0\" B=\"0\" A=\"128\"/>"
        "<hovered_material_color R=\"0\" G=\"255\" B=\"0\"/>"
        "</material_overlay>";
    // A nonzero result reports that there is no such document.
    if (std::string(name) != kKivOnCanvasControlsDocument) return -43;
    // The copy is limited to the buffer's size, so a short buffer receives only the start of the
    // document.
    std::memcpy(buffer, document.data(), std::min<size_t>(document.size(), size));
    return 0;
}

// Loading starts from a set of default colours and overwrites those the document names. Without a
// provider the defaults come back unchanged.
TEST(RendererOverlayColours, DocumentColoursReplaceTheDefaultsTheyNameAndTheFileIsOptional) {
    const KivMaterialOverlayColors defaults;
    const KivMaterialOverlayColors none =
        KivLoadMaterialOverlayColors(nullptr, kKivOnCanvasControlsDocument);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(none.selected[c], defaults.selected[c]);
        EXPECT_FLOAT_EQ(none.unselected[c], defaults.unselected[c]);
        EXPECT_FLOAT_EQ(none.hovered[c], defaults.hovered[c]);
    }
    KivXMLDocProvider provider(&ServeOverlayDocument);
    const KivMaterialOverlayColors loaded =
        KivLoadMaterialOverlayColors(&provider, kKivOnCanvasControlsDocument);
    // Document channels run from 0 to 255 and are divided by 255, so A=128 becomes about 0.502.
    // The hovered element has no A, which has to give an alpha of 1.
    const float selected[4] = {1.0f, 0.0f, 0.0f, 128.0f / 255.0f};
    const float hovered[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(loaded.selected[c], selected[c]);
        EXPECT_FLOAT_EQ(loaded.hovered[c], hovered[c]);
        EXPECT_FLOAT_EQ(loaded.unselected[c], defaults.unselected[c]) << "not in the document";
    }
    // The third argument replaces the built-in defaults. Its unselected alpha of 0.75 survives
    // because the document is silent there, while its selected red of 0.25 gives way to R=255.
    KivMaterialOverlayColors own;
    own.unselected[3] = 0.75f;
    own.selected[0] = 0.25f;
    const KivMaterialOverlayColors overridden =
        KivLoadMaterialOverlayColors(&provider, kKivOnCanvasControlsDocument, own);
    EXPECT_FLOAT_EQ(overridden.unselected[3], 0.75f) << "the caller's default where silent";
    EXPECT_FLOAT_EQ(overridden.selected[0], 1.0f) << "the document over the caller's default";
}

TEST(RendererGuards, CountersRiseAndFallWithTheirScopesAlsoThroughExceptions) {
    // The counters are shared by the whole process, so the test first makes sure that nothing else
    // has left one raised.
    EXPECT_FALSE(StRenderingMultiPass::RenderingMultiPass());
    EXPECT_EQ(CRenderingAWidget::Count(), 0);
    try {
        // The guards need names: an unnamed temporary would end with its own statement, and the
        // counters would be down again before the checks.
        const StRenderingMultiPass multiPass;
        const CRenderingAWidget widget;
        const StRenderingReflection reflection;
        EXPECT_TRUE(StRenderingMultiPass::RenderingMultiPass());
        EXPECT_TRUE(StRenderingReflection::IsRenderingReflection());
        EXPECT_EQ(CRenderingAWidget::Count(), 1);
        // Leaves the scope by unwinding, which has to run the guards' destructors just as a normal
        // exit does.
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(StRenderingMultiPass::RenderingMultiPass());
    EXPECT_FALSE(StRenderingReflection::IsRenderingReflection());
    EXPECT_EQ(CRenderingAWidget::Count(), 0);
}

}  // namespace
