#pragma once
// A host in miniature for display-list tests and benchmarks: builds a placement tree with
// prepared meshes, lights, materials and node overrides, owns every record, and gives
// each node and mesh a distinct 36-character unique id. Nodes and records keep their
// addresses for the builder's life.
//
//   DisplayListBuilder host;
//   KivDisplayListNode* group = host.AddGroup(host.Root());
//   KivDisplayListNode* placed = host.AddMesh(group, host.NewMesh(12));
//
// A prepared mesh of n triangles is a strip: vertices (i, i mod 2, 0), triangle i over
// vertices i, i + 1, i + 2, one visible face per triangle, and its box set.

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"

class DisplayListBuilder {
  public:
    DisplayListBuilder() { mList.root = AddNode(nullptr, KivNodeKind::Group, nullptr); }
    DisplayListBuilder(const DisplayListBuilder&) = delete;
    DisplayListBuilder& operator=(const DisplayListBuilder&) = delete;

    KivDisplayList& List() { return mList; }
    KivDisplayListNode* Root() { return mList.root; }

    // A node appended as the last child of parent (null: unattached).
    KivDisplayListNode* AddNode(KivDisplayListNode* parent, KivNodeKind kind, void* object) {
        KivDisplayListNode& node = mNodes.emplace_back();
        node.kind = kind;
        node.object = object;
        for (int i = 0; i < 4; ++i)
            node.matrix[i][i] = 1.0f;
        WriteID(node.uniqueID, 'N', mNodes.size());
        if (parent != nullptr) {
            KivDisplayListNode** link = &parent->firstChild;
            while (*link != nullptr)
                link = &(*link)->nextSibling;
            *link = &node;
        }
        return &node;
    }
    KivDisplayListNode* AddGroup(KivDisplayListNode* parent) {
        return AddNode(parent, KivNodeKind::Group, nullptr);
    }
    KivDisplayListNode* AddMesh(KivDisplayListNode* parent, KivMesh* mesh) {
        return AddNode(parent, KivNodeKind::Mesh, mesh);
    }
    KivDisplayListNode* AddLight(KivDisplayListNode* parent, KivLight* light) {
        return AddNode(parent, KivNodeKind::Light, light);
    }

    // Unlinks node from parent's children (its own subtree goes with it).
    void Detach(KivDisplayListNode* parent, KivDisplayListNode* node) {
        for (KivDisplayListNode** link = &parent->firstChild; *link != nullptr;
             link = &(*link)->nextSibling) {
            if (*link == node) {
                *link = node->nextSibling;
                node->nextSibling = nullptr;
                return;
            }
        }
    }

    // A prepared strip mesh of the given number of triangles (see above).
    KivMesh* NewMesh(int triangles) {
        const int vertexCount = triangles > 0 ? triangles + 2 : 0;
        KivMesh* mesh =
            KivMesh::CreateAndInitializeMesh("strip", vertexCount, triangles, 0, vertexCount, 0, 0);
        mMeshes.emplace_back(mesh);
        WriteID(mesh->uniqueID, 'M', mMeshes.size());
        for (int v = 0; v < vertexCount; ++v) {
            mesh->vertices[v][0] = static_cast<float>(v);
            mesh->vertices[v][1] = static_cast<float>(v % 2);
            mesh->normals[v][2] = 1.0f;
        }
        if (triangles > 0) {
            mesh->triangleCount = triangles;
            mesh->triangles = static_cast<int32_t(*)[3]>(
                KIV_ALLOC(sizeof(int32_t[3]) * static_cast<uint64_t>(triangles), true));
        }
        for (int t = 0; t < triangles; ++t) {
            KivFace& face = mesh->faces[t];
            face.cornerCount = 3;
            face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), true));
            face.flags = KivFaceFlags::Visible;
            for (int k = 0; k < 3; ++k) {
                face.vertexIndices[k] = t + k;
                mesh->triangles[t][k] = t + k;
            }
        }
        const float xMax = vertexCount > 0 ? static_cast<float>(vertexCount - 1) : 0.0f;
        mesh->untransformedBox = {0.0f, xMax, xMax * 0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f};
        mesh->boundingBox = mesh->untransformedBox;
        return mesh;
    }

    KivLight* NewLight(KivLightKind kind) {
        KivLight* light = mLights.emplace_back(std::make_unique<KivLight>()).get();
        light->kind = kind;
        WriteID(light->uniqueID, 'L', mLights.size());
        return light;
    }

    // A fresh material appended to the list's materials.
    KivMaterial* AddMaterial() {
        KivMaterial* material = mMaterials.emplace_back(std::make_unique<KivMaterial>()).get();
        WriteID(material->uniqueID, 'T', mMaterials.size());
        mList.materials.push_back(material);
        return material;
    }

    KivNodeProperties* PropertiesOf(KivDisplayListNode* node) {
        if (node->properties == nullptr) node->properties = &mProperties.emplace_back();
        return node->properties;
    }
    KivNodeVisibility* SetVisibility(KivDisplayListNode* node, KivNodeVisibilityMode mode,
                                     uint8_t visible, uint8_t* faceBits = nullptr) {
        KivNodeVisibility& record = mVisibilities.emplace_back();
        record.mode = mode;
        record.visible = visible;
        record.faceBits = faceBits;
        PropertiesOf(node)->visibility = &record;
        return &record;
    }
    KivNodeShadowSettings* SetShadow(KivDisplayListNode* node, bool catches, bool casts,
                                     bool invisible, float opacity) {
        KivNodeShadowSettings& record = mShadows.emplace_back();
        record.catchesShadows = catches;
        record.castsShadows = casts;
        record.invisible = invisible;
        record.shadowOpacity = opacity;
        PropertiesOf(node)->shadow = &record;
        return &record;
    }
    KivBoneInfo* BonesOf(KivDisplayListNode* node) {
        if (node->bones == nullptr) {
            node->bones = mBoneBlocks.emplace_back(std::make_unique<KivBoneInfo>()).get();
            for (KivLegacyMatrix& m : node->bones->boneMatrices)
                for (int i = 0; i < 4; ++i)
                    m[i][i] = 1.0f;
        }
        return node->bones;
    }
    KivMorphInfo* MorphsOf(KivDisplayListNode* node) {
        if (node->morphs == nullptr)
            node->morphs = mMorphBlocks.emplace_back(std::make_unique<KivMorphInfo>()).get();
        return node->morphs;
    }

  private:
    // prefix, then the serial number in 35 digits: 36 characters and the terminator.
    static void WriteID(char* out, char prefix, std::size_t serial) {
        char text[40];
        std::snprintf(text, sizeof text, "%c%035zu", prefix, serial);
        std::memcpy(out, text, 36);
    }

    KivDisplayList mList;
    std::deque<KivDisplayListNode> mNodes;
    std::vector<std::unique_ptr<KivMesh>> mMeshes;
    std::vector<std::unique_ptr<KivLight>> mLights;
    std::vector<std::unique_ptr<KivMaterial>> mMaterials;
    std::deque<KivNodeProperties> mProperties;
    std::deque<KivNodeVisibility> mVisibilities;
    std::deque<KivNodeShadowSettings> mShadows;
    std::vector<std::unique_ptr<KivBoneInfo>> mBoneBlocks;
    std::vector<std::unique_ptr<KivMorphInfo>> mMorphBlocks;
};
