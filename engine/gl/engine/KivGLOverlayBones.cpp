/*
 * Draws two debug overlays over a display list's skinned meshes: bone segments, and a bounding box
 * with gaze lines. The bones overlay walks the list and looks up a cached streamer per mesh node;
 * CacheBonesForRendering fills it on first sight and again when SkeletonMoved finds the root
 * matrix or a stamp changed. The box overlay caches nothing: it computes, uploads, draws and
 * releases its geometry on each call. Both switch the depth test off for the walk and on again
 * afterwards, so overlay lines show through the meshes.
 */
#include <GL/glew.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "scene/source/KivBoneDrawerIterator.h"
#include "scene/source/KivBoneInfo.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivGazeGeometry.h"
#include "scene/source/KivMesh.h"

namespace {

// Joints closer than this on every axis make no segment.
constexpr float kSmallestBoneLength = 1e-8f;

bool IsBoneNode(const KivDisplayListNode* node) {
    return node != nullptr && node->kind == KivNodeKind::Group && node->isJoint != 0;
}

// Unlike IsBoneNode this dereferences node at once, so callers must pass a non-null one.
bool IsSkinnedMeshNode(const KivDisplayListNode* node) {
    return node->kind == KivNodeKind::Mesh && node->bones != nullptr && node->mesh != nullptr &&
           node->mesh->boneCount != 0 && node->mesh->bones != nullptr;
}

KivZUID NodeKey(const KivDisplayListNode* node) {
    // The extra zeroed byte terminates the text, since memcpy copies exactly the id's characters
    // and no terminator.
    char text[kKivNodeUniqueIDLength + 1] = {};
    std::memcpy(text, node->uniqueID, kKivNodeUniqueIDLength);
    return KivZUID(text);
}

// Stamps are the host's 64-bit words read as doubles: a NaN never equals itself. The bits
// are compared, not the values, so that small stamps (denormal doubles) stay apart even
// where the processor treats denormals as zero.
bool SameStamp(uint64_t a, uint64_t b) {
    // Bit comparison also separates 0.0 from -0.0, which compare equal as doubles. A NaN stamp
    // counts as changed on every draw, so its skeleton is rebuilt each time.
    return a == b && !std::isnan(std::bit_cast<double>(a));
}

// Needs node.bones to be non-null, which DrawBonesOverlay checks first. Without a root bone there
// is nothing to compare, so the cached streamer stands. The fields compared here are the ones
// CacheBonesForRendering records; change both together.
bool SkeletonMoved(const KivGLTimestampedVertexStreamer& streamer, const KivDisplayListNode& node) {
    const KivDisplayListNode* root = node.bones->rootBone;
    if (root == nullptr) return false;
    return std::memcmp(streamer.mMatrix.data(), root->matrix, sizeof(KivLegacyMatrix)) != 0 ||
           !SameStamp(streamer.mTimeStamp, root->timestamp) ||
           !SameStamp(streamer.mChangeCount, node.bones->timestamp);
}

}  // namespace

// The fourth component tells the cases apart: a joint at the origin gives (0, 0, 0, 1), a node
// that is no joint gives (0, 0, 0, 0).
gml::Vector4f GetBoneJointPosition(const KivDisplayListNode* node) {
    if (!IsBoneNode(node)) return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return gml::Vector4f(node->matrix[3][0], node->matrix[3][1], node->matrix[3][2], 1.0f);
}

KivGLTimestampedVertexStreamer* VertexEmitterBonesCache::FindVertexEmitterForNode(
    const KivDisplayListNode* node) const {
    const auto found = mStreamers.find(NodeKey(node));
    return found == mStreamers.end() ? nullptr : found->second.get();
}

void VertexEmitterBonesCache::AddVertexEmitterForNode(
    const KivDisplayListNode* node, std::unique_ptr<KivGLTimestampedVertexStreamer> streamer) {
    // Indexing inserts a null slot for a new key, hence the check before the older streamer's GL
    // objects are released.
    std::unique_ptr<KivGLTimestampedVertexStreamer>& slot = mStreamers[NodeKey(node)];
    if (slot != nullptr) slot->ReleaseGPUResources();
    slot = std::move(streamer);
}

void VertexEmitterBonesCache::ReleaseGPUResources() {
    for (auto& entry : mStreamers)
        entry.second->ReleaseGPUResources();
    mStreamers.clear();
}

// Rebuilds the streamer from scratch: old GL objects and vertices go first, then one line per bone
// is added and uploaded. A node that is not a skinned mesh leaves the streamer untouched, stamps
// included.
void KivGLOverlayRenderer::CacheBonesForRendering(const KivDisplayListNode* node,
                                                  KivGLTimestampedVertexStreamer* streamer) {
    if (node == nullptr || streamer == nullptr || !IsSkinnedMeshNode(node)) return;
    streamer->ReleaseGPUResources();
    streamer->Clear(kKivStreamerLines, kKivStreamColors);

    const KivDisplayListNode* root = node->bones->rootBone;
    if (IsBoneNode(root)) {
        KivBoneDrawerIterator bones(root);
        for (bones.First(); !bones.IsDone(); bones.Next()) {
            const KivDisplayListNode* from = bones.GetDrawFromNode();
            const KivDisplayListNode* to = bones.GetDrawToNode();
            // A pair with an end that is no joint ends the whole walk; segments gathered before it
            // are kept.
            if (!IsBoneNode(from) || !IsBoneNode(to)) break;
            const gml::Vector4f a = GetBoneJointPosition(from);
            const gml::Vector4f b = GetBoneJointPosition(to);
            // One axis is enough: offsets of (0, 0, 1e-7) make a segment, while (1e-9, 1e-9, 1e-9)
            // is skipped.
            const bool apart = std::fabs(a[0] - b[0]) >= kSmallestBoneLength ||
                               std::fabs(a[1] - b[1]) >= kSmallestBoneLength ||
                               std::fabs(a[2] - b[2]) >= kSmallestBoneLength;
            if (!apart) continue;
            streamer->SetColor(0.5f, 0.0f, 0.0f, 1.0f);
            streamer->AddVertex(a[0], a[1], a[2]);
            streamer->AddVertex(b[0], b[1], b[2]);
        }
        streamer->PushOntoGPU();
    }

    // The stamps are recorded even when no segment was made, so an unchanged skeleton without
    // segments is not walked again on the next draw. Without a root they stay zero.
    streamer->mTimeStamp = 0;
    streamer->mChangeCount = 0;
    if (root != nullptr) {
        streamer->mTimeStamp = root->timestamp;
        std::memcpy(streamer->mMatrix.data(), root->matrix, sizeof(KivLegacyMatrix));
        streamer->mChangeCount = node->bones->timestamp;
    }
    streamer->mSpareStamp = 0;
}

void KivGLOverlayRenderer::DrawBonesOverlay() {
    const KivDisplayList* list = DisplayList();
    if (list == nullptr) return;
    RCONTEXT()->DisableDepthTest();
    KivActivateDefaultShader();
    glLineWidth(2.0f);
    KivSetConstantColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    KivWalkDisplayListLaterSiblingsFirst(list->root, [&](KivDisplayListNode* node) {
        if (node->kind != KivNodeKind::Mesh || node->bones == nullptr) return;
        KivGLTimestampedVertexStreamer* streamer =
            fObjectControls.bonesCache.FindVertexEmitterForNode(node);
        if (streamer == nullptr) {
            auto made = std::make_unique<KivGLTimestampedVertexStreamer>(kKivStreamerLines,
                                                                         kKivStreamColors);
            // The raw pointer stays valid after the move below, because the cache then owns the
            // same object.
            streamer = made.get();
            CacheBonesForRendering(node, streamer);
            fObjectControls.bonesCache.AddVertexEmitterForNode(node, std::move(made));
        } else if (SkeletonMoved(*streamer, *node)) {
            // Refilled in place; the cache keeps its entry and ownership.
            CacheBonesForRendering(node, streamer);
        }
        if (!streamer->NothingToDraw()) streamer->Draw();
        RCONTEXT()->CheckGLErrorWarn();
    });
    RCONTEXT()->EnableDepthTest();
}

void KivGLOverlayRenderer::DrawBonesBoundingBoxesOverlay() {
    const KivDisplayList* list = DisplayList();
    if (list == nullptr) return;
    RCONTEXT()->DisableDepthTest();
    KivActivateDefaultShader();
    glLineWidth(2.0f);
    KivSetConstantColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    // The callback returns nothing and so cannot stop the walk; once the gaze geometry fails for
    // one mesh, this flag makes it skip all later nodes. Boxes already drawn stay.
    bool failed = false;
    KivWalkDisplayListLaterSiblingsFirst(list->root, [&](KivDisplayListNode* node) {
        if (failed || !IsSkinnedMeshNode(node)) return;
        gml::Vector4f origin;
        gml::Vector4f direction;
        KivBoundingBox box{};
        gml::Vector4f joints[4];
        if (!KivCalculateGazeGeometry(origin, direction, box, joints, node->bones->rootBone)) {
            failed = true;
            return;
        }
        KivGLVertexStreamer gaze(kKivStreamerLines, kKivStreamColors);
        gaze.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
        // Vertices pair up into lines, so the four joints give two segments: 0 to 1 and 2 to 3.
        for (const gml::Vector4f& joint : joints)
            gaze.AddVertex(joint[0], joint[1], joint[2]);
        // The box diagonal scales the gaze line to the model: sides of 3, 4 and 12 give 13. The
        // line has that length only if direction is a unit vector.
        const float diagonal = std::sqrt((box.xMax - box.xMin) * (box.xMax - box.xMin) +
                                         (box.yMax - box.yMin) * (box.yMax - box.yMin) +
                                         (box.zMax - box.zMin) * (box.zMax - box.zMin));
        const gml::Vector4f tip = origin + direction * diagonal;
        gaze.SetColor(0.0f, 1.0f, 0.0f, 1.0f);
        gaze.AddVertex(origin[0], origin[1], origin[2]);
        gaze.AddVertex(tip[0], tip[1], tip[2]);
        gaze.PushOntoGPU();

        KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        for (const float z : {box.zMin, box.zMax}) {
            // Built without a colour stream, so the loop takes the constant white set above. The
            // corners run round the rectangle, since consecutive vertices are joined and the last
            // closes to the first.
            KivGLVertexStreamer loop(kKivStreamerLineLoop, 0);
            loop.AddVertex(box.xMin, box.yMin, z);
            loop.AddVertex(box.xMax, box.yMin, z);
            loop.AddVertex(box.xMax, box.yMax, z);
            loop.AddVertex(box.xMin, box.yMax, z);
            loop.PushOntoGPU();
            loop.Draw();
            loop.ReleaseGPUResources();
        }
        KivGLVertexStreamer edges(kKivStreamerLines, 0);
        // Four edges along z join the two loops, completing the box's twelve edges.
        for (const float x : {box.xMin, box.xMax})
            for (const float y : {box.yMin, box.yMax}) {
                edges.AddVertex(x, y, box.zMin);
                edges.AddVertex(x, y, box.zMax);
            }
        edges.PushOntoGPU();
        edges.Draw();
        edges.ReleaseGPUResources();

        // The gaze lines carry their own colours, so vertex colours are on for this draw alone;
        // the next mesh's box again needs the constant colour.
        KivEnableVertexColorsInDefaultShader();
        glLineWidth(2.0f);
        gaze.Draw();
        KivDisableVertexColorsInDefaultShader();
        gaze.ReleaseGPUResources();
    });
    RCONTEXT()->EnableDepthTest();
}
