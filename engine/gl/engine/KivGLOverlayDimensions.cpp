// The object's width and depth as four text labels lying in a plane of the scene: two width
// labels along the object's edges on the plane's first axis and two depth labels along its
// edges on the second, moved apart where they cross at a corner. Each label is a host image
// named by its text; every drawing asks for four new names, so that the host renders the
// values afresh, and releases the images of the same renderer's drawing before.

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "base/math/KivPlanes.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLStateSaving.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "ui/source/gldraw/KivGLTextRenderer.h"

namespace {

enum LabelIndex : int { kWidth0 = 0, kWidth1, kDepth0, kDepth1, kLabelCount };
static_assert(kLabelCount == kKivDimensionLabelCount);

constexpr const char* kLabelNameFormats[kLabelCount] = {
    "@@@/3D/OnCanvasUI/Width/Width0Units%lld=%0.2f%s",
    "@@@/3D/OnCanvasUI/Width/Width1Units%lld=%0.2f%s",
    "@@@/3D/OnCanvasUI/Width/Depth0Units%lld=%0.2f%s",
    "@@@/3D/OnCanvasUI/Width/Depth1Units%lld=%0.2f%s",
};
constexpr int kLabelPixelHeight = 24;
// How far the third anchor lies from the baseline, toward the side the text rises to.
constexpr float kRiseReach = 100.0f;
constexpr double kLabelFarDepth = 0.9999989;

// Drawings of the dimensions begun in the process, by any renderer. The host renders each
// name once, so a name must never come back, whichever engine asks for it.
long long gLabelCounter = 0;

const char* UnitSuffix(KivUnits unit) {
    switch (unit) {
        case kKivUnitPixels:
            return " px";
        case kKivUnitInches:
            return " in";
        case kKivUnitCentimetres:
            return " cm";
        case kKivUnitMillimetres:
            return " mm";
        default:
            return "";
    }
}

// The plane's two axes (a, b); the third is the one the plane stands on.
struct PlaneAxes {
    int a;
    int b;
    int c;
};
constexpr PlaneAxes kXZ{0, 2, 1};
constexpr PlaneAxes kXY{0, 1, 2};
constexpr PlaneAxes kYZ{1, 2, 0};

PlaneAxes LabelPlane(int viewKind, bool zUp) {
    switch (viewKind) {
        case 1:
        case 2:
            return kYZ;
        case 3:
        case 4:
            return zUp ? kXY : kXZ;
        case 5:
        case 6:
            return zUp ? kXZ : kXY;
        default:
            return zUp ? kXY : kXZ;
    }
}

float BoxMin(const KivBoundingBox& box, int axis) {
    return (&box.xMin)[3 * axis];
}
float BoxMax(const KivBoundingBox& box, int axis) {
    return (&box.xMin)[3 * axis + 1];
}

}  // namespace

void AdjustDimensionsBBOXForScaffoldingAndRaft(KivBoundingBox& out, const KivBoundingBox* objectBox,
                                               const KivScene* scene) {
    if (objectBox == nullptr || scene == nullptr) return;
    out = *objectBox;
    float* fields = &out.xMin;
    for (const KivMesh* mesh : scene->meshes) {
        if (mesh == nullptr || (mesh->printSupportKind != KivPrintSupportKind::Raft &&
                                mesh->printSupportKind != KivPrintSupportKind::Scaffolding))
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            fields[3 * axis] = std::min(fields[3 * axis], BoxMin(mesh->boundingBox, axis));
            fields[3 * axis + 1] = std::max(fields[3 * axis + 1], BoxMax(mesh->boundingBox, axis));
        }
    }
}

bool CalculateOffsetIfIntersecting(gml::Vector4f offsets[4], const gml::Vector4f depth0[2],
                                   const gml::Vector4f depth1[2], const gml::Vector4f width0[2],
                                   const gml::Vector4f width1[2], const gml::Matrix4f& toPlane,
                                   const gml::Matrix4f& fromPlane) {
    const auto inPlane = [&](const gml::Vector4f segment[2], gml::Vector4f out[2]) {
        out[0] = toPlane * segment[0];
        out[1] = toPlane * segment[1];
    };
    gml::Vector4f d0[2], d1[2], w0[2], w1[2];
    inPlane(depth0, d0);
    inPlane(depth1, d1);
    inPlane(width0, w0);
    inPlane(width1, w1);
    for (int i = 0; i < 4; ++i)
        offsets[i] = gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    // Each test moves one label toward the far end of the label it crosses; component 0 is
    // the plane's first axis, 1 its second. Strict comparisons: 0 picks the other end.
    struct Test {
        const gml::Vector4f* moved;
        const gml::Vector4f* crossed;
        int component;
        bool negative;
    };
    const Test tests[4] = {
        {d0, w0, 0, true}, {d1, w0, 0, false}, {w0, d0, 1, true}, {w1, d0, 1, false}};
    bool crossing = false;
    for (int i = 0; i < 4; ++i) {
        gml::Vector4f hit;
        gml::Vector4f ends[2];
        if (!KivTestSegmentSegmentXYIntersection(hit, tests[i].moved, tests[i].crossed, ends))
            continue;
        crossing = true;
        const float first = ends[0][tests[i].component];
        const bool takeFirst = tests[i].negative ? first < 0.0f : first > 0.0f;
        gml::Vector4f chosen = takeFirst ? ends[0] : ends[1];
        chosen[3] = 0.0f;
        offsets[i] = fromPlane * chosen;
    }
    return crossing;
}

void KivGLOverlayRenderer::AddDimensionLabels(const gml::Vector4f (*anchors)[3],
                                              const gml::Vector4f* offsets, bool depthTested,
                                              gml::Vector4f (*extents)[2]) {
    // Width 0 moves by the third offset, width 1 by the fourth, depth 0 by the first and
    // depth 1 by the second.
    constexpr int kOffsetOf[kLabelCount] = {2, 3, 0, 1};
    KivGLTextRenderer* text = fText.TextRenderer().get();
    text->ReleaseGPUResources();
    for (int label = 0; label < kLabelCount; ++label) {
        gml::Vector4f points[3];
        for (int k = 0; k < 3; ++k)
            points[k] = offsets != nullptr ? anchors[label][k] + offsets[kOffsetOf[label]]
                                           : anchors[label][k];
        extents[label][0] = extents[label][1] = gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        text->AddLocalizedString(fText.LabelNames()[label].c_str(), points[0], points[1], points[2],
                                 kLabelPixelHeight, extents[label], depthTested);
    }
}

void KivGLOverlayRenderer::RenderBoundingBoxDimensionsOnTheGroundPlane(
    const KivBoundingBox* groundBox, const KivBoundingBox* objectBox, bool zUp, int viewKind,
    bool depthTested) {
    if (groundBox == nullptr || objectBox == nullptr) return;
    KivGLTextRenderer* text = OverlayTextRenderer();
    if (text == nullptr) return;

    const PlaneAxes axes = LabelPlane(viewKind, zUp);
    const float a0 = BoxMin(*objectBox, axes.a);
    const float a1 = BoxMax(*objectBox, axes.a);
    const float b0 = BoxMin(*objectBox, axes.b);
    const float b1 = BoxMax(*objectBox, axes.b);
    const float c = BoxMin(*groundBox, axes.c);
    const auto at = [&](float a, float b) {
        gml::Vector4f p(0.0f, 0.0f, 0.0f, 1.0f);
        p[axes.a] = a;
        p[axes.b] = b;
        p[axes.c] = c;
        return p;
    };
    const gml::Vector4f anchors[kLabelCount][3] = {
        {at(a0, b0), at(a1, b0), at(a0, b0 - kRiseReach)},
        {at(a0, b1), at(a1, b1), at(a0, b1 + kRiseReach)},
        {at(a0, b0), at(a0, b1), at(a0 - kRiseReach, b0 - kRiseReach)},
        {at(a1, b0), at(a1, b1), at(a1 + kRiseReach, b0 - kRiseReach)},
    };

    const KivUnitManagementTransformations& units = text->UnitTransformations();
    const float scale = units.UnitDisplayMatrix()(0, 0);
    const float values[kLabelCount] = {(a1 - a0) * scale, (a1 - a0) * scale, (b1 - b0) * scale,
                                       (b1 - b0) * scale};
    const char* suffix = UnitSuffix(units.Properties().unit);
    std::array<std::string, kLabelCount>& names = fText.LabelNames();
    for (int label = 0; label < kLabelCount; ++label) {
        if (!names[label].empty()) text->ReleaseCachedStringTexture(names[label].c_str());
        char name[512];
        std::snprintf(name, sizeof(name), kLabelNameFormats[label], gLabelCounter,
                      static_cast<double>(values[label]), suffix);
        names[label] = name;
    }
    ++gLabelCounter;

    gml::Vector4f extents[kLabelCount][2];
    AddDimensionLabels(anchors, nullptr, depthTested, extents);

    gml::Matrix4f toPlane = gml::Matrix4f::Identity();
    gml::Matrix4f fromPlane = gml::Matrix4f::Identity();
    for (int column = 0; column < 3; ++column) {
        toPlane(0, column) = column == axes.a ? 1.0f : 0.0f;
        toPlane(1, column) = column == axes.b ? 1.0f : 0.0f;
        toPlane(2, column) = 0.0f;
    }
    for (int row = 0; row < 3; ++row) {
        fromPlane(row, 0) = row == axes.a ? 1.0f : 0.0f;
        fromPlane(row, 1) = row == axes.b ? 1.0f : 0.0f;
        fromPlane(row, 2) = 0.0f;
    }
    gml::Vector4f offsets[4];
    if (CalculateOffsetIfIntersecting(offsets, extents[kDepth0], extents[kDepth1], extents[kWidth0],
                                      extents[kWidth1], toPlane, fromPlane))
        AddDimensionLabels(anchors, offsets, depthTested, extents);

    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    const StRestoreDepthRange range;
    RCONTEXT()->SetDepthRange(0.0, kLabelFarDepth);
    text->DoRender();
}
