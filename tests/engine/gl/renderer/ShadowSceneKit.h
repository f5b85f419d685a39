#pragma once
// What the shadow-manager tests share: lights in the light cacher's shading form, a scene of
// boxes that casts and receives (cached for drawing and listed for the camera), a renderer
// that streams the casters with the default program through the render core's scene walk,
// the atlas read back, and the oracle: rays cast against the caster boxes.

#include <GL/glew.h>
#include <boost/make_shared.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/renderer/KivGLShadows.h"
#include "engine/gl/renderer/KivIShadowPassRenderer.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/renderer/TulSceneRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "scene/source/KivLightPlacement.h"
#include "state/source/RenderState.h"
#include "tests/engine/rendercore/source/camera/CameraTestScenes.h"
#include "tests/engine/rendercore/source/geometry/MeshDrawingKit.h"

namespace shadowkit {

inline constexpr unsigned kCasts = TulNodeVisibility::CastsShadows;
inline constexpr unsigned kReceives = TulNodeVisibility::ReceivesShadows;

struct Box {
    gml::Vector4f low, high;
};

// A scene light of kind at position, aimed at target; spot lights get the full cone angle.
inline KivLight MakeLight(KivLightKind kind, const gml::Vector4f& position,
                          const gml::Vector4f& target, float coneDegrees = 60.0f) {
    KivLight light;
    light.kind = kind;
    for (int k = 0; k < 3; ++k) {
        light.position[k] = position[k];
        light.target[k] = target[k];
    }
    light.coneAngle = coneDegrees;
    light.hotspotAngle = coneDegrees * 0.5f;
    light.color[0] = light.color[1] = light.color[2] = 1.0f;
    KivGenerateCoordinateSystemForLightSource(&light, light.orientation);
    return light;
}

// The light cacher's record of a light.
inline boost::shared_ptr<KivCachedLightParameters> Cached(const KivLight& light) {
    auto record = boost::make_shared<KivCachedLightParameters>();
    UpdateLightParameters(record, &light);
    return record;
}

// A light list over records that the caller keeps alive.
inline boost::shared_ptr<KivCachedLightList> ListOf(
    const std::vector<boost::shared_ptr<KivCachedLightParameters>>& records) {
    auto list = boost::make_shared<KivCachedLightList>();
    for (const auto& r : records)
        list->push_back(r);
    return list;
}

// Where a ray from origin along direction first enters the box, as a parameter; a negative
// value when it misses or the box lies behind (t in (tMin, tMax) only).
inline bool RayHitsBox(const gml::Vector4f& origin, const gml::Vector4f& direction, const Box& box,
                       double tMin, double tMax) {
    double enter = tMin, leave = tMax;
    for (int k = 0; k < 3; ++k) {
        const double o = origin[k], d = direction[k];
        if (std::fabs(d) < 1e-12) {
            if (o < box.low[k] || o > box.high[k]) return false;
            continue;
        }
        double t0 = (box.low[k] - o) / d, t1 = (box.high[k] - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

inline bool RayHitsAny(const gml::Vector4f& origin, const gml::Vector4f& direction,
                       const std::vector<Box>& boxes, double tMin, double tMax) {
    for (const Box& box : boxes)
        if (RayHitsBox(origin, direction, box, tMin, tMax)) return true;
    return false;
}

// Streams the casters of a geometry cacher with the default program, as the scene renderer's
// shadow walk does; counts the calls.
class CasterStream : public KivIShadowPassRenderer {
  public:
    CasterStream(const boost::shared_ptr<TulGeometryCacher>& cacher, RenderState* state)
        : mCacher(cacher), mState(state) {}
    void StreamTrianglesForShadowBufferRendering(const gml::Matrix4f*) override {
        ++streams;
        TulSceneRenderer renderer(mCacher, mSwitcher);
        renderer.StreamTrianglesForShadowBufferRendering();
    }
    const RenderState* ShadowPassRenderState() const override { return mState; }
    void ZeroGLState() override {
        ++resets;
        KivActivateDefaultShader();
    }
    int streams = 0;
    int resets = 0;

  private:
    boost::shared_ptr<TulGeometryCacher> mCacher;
    boost::shared_ptr<kit::Switcher> mSwitcher = boost::make_shared<kit::Switcher>();
    RenderState* mState;
};

// Boxes that cast or receive, cached for drawing and listed for the camera.
class BoxScene {
  public:
    BoxScene() : mState(std::make_unique<RenderState>()) { mState->shadowQuality = 1; }

    void Add(const std::string& id, const gml::Vector4f& low, const gml::Vector4f& high,
             unsigned mask, bool ground = false) {
        auto g = mScene.Add(id, low, high, mask, ground);
        g->SetUniqueIDText(id);
        g->SetHashText(id + "-1");
        g->normals.assign(g->positions.size(), 0.0f);
        for (std::size_t v = 1; v < g->normals.size(); v += 3)
            g->normals[v] = 1.0f;
        if ((mask & kCasts) != 0 && !ground) casters.push_back({low, high});
        mGeometries.push_back(g);
    }
    // Caches every mesh and aims the camera from distance at target; false when the camera's
    // frusta cannot be built.
    bool Prepare(const gml::Vector4f& target, float distance, float rotX, float rotY) {
        for (const auto& [id, mesh] : mScene.List()->mMeshes) {
            bool a = false, b = false, c = false, d = false;
            int e = 0;
            cacher->CacheGeometryNode(mesh, a, b, c, d, e);
        }
        cacher->EnumerateCachedGeometryNodes();
        const KivPosition position = camtest::PositionLookingAt(target, distance, rotX, rotY);
        camera->AdjustBase3DLayerSize(KivVPoint{64, 64});
        camera->AdjustTileRect(KivVRect{0, 0, 64, 64});
        float stereo = 0.0f;
        return camera->UpdateShadowFrustums(mScene.List(), mScene.Box(), position, false, 10.0f,
                                            50.0f, stereo, 1.0f);
    }
    RenderState& State() { return *mState; }

    boost::shared_ptr<TulGeometryCacher> cacher = boost::make_shared<TulGeometryCacher>();
    boost::shared_ptr<TulCamera> camera = boost::make_shared<TulCamera>();
    std::vector<Box> casters;

  private:
    camtest::Scene mScene;
    std::vector<boost::shared_ptr<fake::Geometry>> mGeometries;
    std::unique_ptr<RenderState> mState;
};

// The atlas depths, row 0 first.
inline std::vector<float> ReadAtlas(uint32_t texture, int size) {
    std::vector<float> depths(static_cast<std::size_t>(size) * size);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return depths;
}

// The surface shaders' shadow lookup of one face, on the CPU: lit (true) or shadowed, or
// outside the face's clip volume (inside false).
struct Lookup {
    bool inside = false;
    bool lit = true;
    float atlasX = 0.0f, atlasY = 0.0f;  // in texels
};

inline Lookup LookUp(const KivCachedShadowParameters& shadow, int face, const gml::Vector4f& p,
                     const std::vector<float>& atlas, int size) {
    Lookup result;
    const gml::Vector4f c = shadow.worldToShadowMap[face] * p;
    if (!(c.w() > 0.0f) || std::fabs(c.x()) > c.w() || std::fabs(c.y()) > c.w() ||
        std::fabs(c.z()) > c.w())
        return result;
    result.inside = true;
    const float u = c.x() / c.w() * 0.5f + 0.5f, v = c.y() / c.w() * 0.5f + 0.5f;
    const float z = c.z() / c.w() * 0.5f + 0.5f;
    const float depth = static_cast<float>(kKivShadowDepthRangeNear) +
                        (1.0f - static_cast<float>(kKivShadowDepthRangeNear)) * z;
    const gml::Vector4f a = shadow.localToGlobalUV[face] * gml::Vector4f(u, v, 0.0f, 1.0f);
    const gml::Vector4f& bounds = shadow.uvBoundaries[face];
    const float au = std::clamp(a.x(), bounds.x(), bounds.z());
    const float av = std::clamp(a.y(), bounds.y(), bounds.w());
    result.atlasX = au * size;
    result.atlasY = av * size;
    const int tx = std::clamp(static_cast<int>(result.atlasX), 0, size - 1);
    const int ty = std::clamp(static_cast<int>(result.atlasY), 0, size - 1);
    result.lit = depth - 0.0015f <= atlas[static_cast<std::size_t>(ty) * size + tx];
    return result;
}

}  // namespace shadowkit
