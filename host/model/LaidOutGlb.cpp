#include "host/model/LaidOutGlb.h"

#include <assimp/types.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "host/HostScene.h"
#include "host/model/BinaryGlTF.h"
#include "host/model/CreaseNormals.h"
#include "host/model/ModelFile.h"
#include "host/model/ModelMeshPlacing.h"
#include "host/model/PlacingWhileReading.h"
#include "host/model/ReadingMemoryBound.h"
#include "host/model/SharedMaterials.h"

namespace marvane_host {

namespace {

using simdjson::dom::element;

constexpr uint32_t kGlbVersion = 2;

constexpr uint64_t kTriangles = 4;  // a primitive's mode
constexpr uint64_t kFloat = 5126;   // component types
constexpr uint64_t kUnsignedByte = 5121;
constexpr uint64_t kUnsignedShort = 5123;
constexpr uint64_t kUnsignedInt = 5125;
constexpr uint64_t kLongestStride = 252;

// Names longer than this may be cut by the reader, which keeps names in a bounded string.
constexpr std::size_t kLongestName = 1000;

// What the read here does not take: the file stays as it is. Thrown by the readers below and
// caught once, where the file is laid out.
struct StaysAsItIs {};

void Require(bool holds) {
    if (!holds) throw StaysAsItIs{};
}

template <class T>
T Got(simdjson::simdjson_result<T> result) {
    T value{};
    Require(std::move(result).get(value) == simdjson::SUCCESS);
    return value;
}

// The members of an object by the keys of the list, each at most once; any other key, or one
// twice, leaves the file as it is.
template <std::size_t N>
std::array<std::optional<element>, N> Members(element value,
                                              const std::array<std::string_view, N>& keys) {
    std::array<std::optional<element>, N> members;
    for (const simdjson::dom::key_value_pair member : Got(value.get_object())) {
        const auto key = std::find(keys.begin(), keys.end(), member.key);
        Require(key != keys.end());
        std::optional<element>& slot = members[static_cast<std::size_t>(key - keys.begin())];
        Require(!slot);
        slot = member.value;
    }
    return members;
}

std::vector<element> Elements(element value) {
    std::vector<element> elements;
    for (const element item : Got(value.get_array()))
        elements.push_back(item);
    return elements;
}

std::size_t IndexInto(element value, std::size_t size) {
    const uint64_t index = Got(value.get_uint64());
    Require(index < size);
    return static_cast<std::size_t>(index);
}

// As the reader keeps it: a double cut to a float, which must be finite to be written again.
float FloatOf(element value) {
    const auto cut = static_cast<float>(Got(value.get_double()));
    Require(std::isfinite(cut));
    return cut;
}

template <std::size_t N>
std::array<float, N> Floats(element value) {
    std::array<float, N> floats{};
    std::size_t count = 0;
    for (const element item : Got(value.get_array())) {
        Require(count < N);
        floats[count++] = FloatOf(item);
    }
    Require(count == N);
    return floats;
}

// A name the reader takes whole, as a sound string of its own.
std::string_view NameOf(element value) {
    const std::string_view name = Got(value.get_string());
    Require(name.size() <= kLongestName && std::none_of(name.begin(), name.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20;
            }));
    return name;
}

// The elements of an accessor in the binary chunk.
struct Accessor {
    const char* first = nullptr;
    std::size_t count = 0;
    std::size_t stride = 0;
    uint64_t componentType = kFloat;

    float Component(std::size_t item, std::size_t component) const {
        float value = 0.0f;
        std::memcpy(&value, first + item * stride + component * sizeof value, sizeof value);
        return value;
    }
    aiVector3D Vector(std::size_t item) const {
        return {Component(item, 0), Component(item, 1), Component(item, 2)};
    }
    uint32_t Index(std::size_t item) const {
        const char* at = first + item * stride;
        if (componentType == kUnsignedByte) return static_cast<uint8_t>(*at);
        if (componentType == kUnsignedShort) {
            uint16_t value = 0;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        uint32_t value = 0;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
};

std::size_t ComponentBytes(uint64_t type) {
    return type == kUnsignedByte ? 1 : type == kUnsignedShort ? 2 : 4;
}

// The parts of the document that the layout reads, each kept as the parsed element.
struct Document {
    std::vector<element> nodes, meshes, accessors, views, materials, sceneNodes;
    std::string_view buffer;  // the binary chunk, as long as the buffer declares
};

Document ReadDocument(element root, std::string_view binary) {
    const auto [asset, scene, scenes, nodes, meshes, accessors, views, buffers, materials] =
        Members(root, std::array<std::string_view, 9>{"asset", "scene", "scenes", "nodes", "meshes",
                                                      "accessors", "bufferViews", "buffers",
                                                      "materials"});
    Require(asset && scene && scenes && nodes && meshes && accessors && views && buffers);
    const auto [version, generator, copyright] =
        Members(*asset, std::array<std::string_view, 3>{"version", "generator", "copyright"});
    Require(version && Got(version->get_string()) == "2.0");
    if (generator) Got(generator->get_string());
    if (copyright) Got(copyright->get_string());
    Require(Got(scene->get_uint64()) == 0);
    const std::vector<element> sceneList = Elements(*scenes);
    Require(sceneList.size() == 1);
    const auto [sceneNodes, sceneName] =
        Members(sceneList.front(), std::array<std::string_view, 2>{"nodes", "name"});
    Require(sceneNodes.has_value());
    if (sceneName) NameOf(*sceneName);
    const std::vector<element> bufferList = Elements(*buffers);
    Require(bufferList.size() == 1);
    const auto [byteLength, bufferName] =
        Members(bufferList.front(), std::array<std::string_view, 2>{"byteLength", "name"});
    Require(byteLength && Got(byteLength->get_uint64()) <= binary.size());
    if (bufferName) NameOf(*bufferName);
    Document document{Elements(*nodes),
                      Elements(*meshes),
                      Elements(*accessors),
                      Elements(*views),
                      materials ? Elements(*materials) : std::vector<element>(),
                      Elements(*sceneNodes),
                      binary.substr(0, static_cast<std::size_t>(Got(byteLength->get_uint64())))};
    return document;
}

// An accessor of floats of the given type ("VEC3", "VEC2"), or of unsigned integers for
// "SCALAR", read wholly within its view and the buffer.
Accessor ReadAccessor(const Document& document, element index, std::string_view type) {
    const element accessor = document.accessors[IndexInto(index, document.accessors.size())];
    const auto [viewIndex, byteOffset, componentType, normalized, count, typeName, max, min, name] =
        Members(accessor, std::array<std::string_view, 9>{"bufferView", "byteOffset",
                                                          "componentType", "normalized", "count",
                                                          "type", "max", "min", "name"});
    Require(viewIndex && componentType && count && typeName);
    Require(!normalized || !Got(normalized->get_bool()));
    Require(Got(typeName->get_string()) == type);
    if (name) NameOf(*name);
    for (const auto& bound : {max, min})
        if (bound)
            for (const element value : Got(bound->get_array()))
                Got(value.get_double());
    Accessor read;
    read.componentType = Got(componentType->get_uint64());
    const bool indices = type == "SCALAR";
    Require(indices ? read.componentType == kUnsignedByte || read.componentType == kUnsignedShort ||
                          read.componentType == kUnsignedInt
                    : read.componentType == kFloat);
    const std::size_t components = type == "VEC3" ? 3 : type == "VEC2" ? 2 : 1;
    const std::size_t elementBytes = components * ComponentBytes(read.componentType);
    const uint64_t items = Got(count->get_uint64());
    const uint64_t offset = byteOffset ? Got(byteOffset->get_uint64()) : 0;

    const element view = document.views[IndexInto(*viewIndex, document.views.size())];
    const auto [buffer, viewOffset, viewLength, viewStride, target, viewName] =
        Members(view, std::array<std::string_view, 6>{"buffer", "byteOffset", "byteLength",
                                                      "byteStride", "target", "name"});
    Require(buffer && viewLength && Got(buffer->get_uint64()) == 0);
    if (target) Got(target->get_uint64());
    if (viewName) NameOf(*viewName);
    const uint64_t start = viewOffset ? Got(viewOffset->get_uint64()) : 0;
    const uint64_t length = Got(viewLength->get_uint64());
    Require(start <= document.buffer.size() && length <= document.buffer.size() - start);
    uint64_t stride = elementBytes;
    if (viewStride) {
        Require(!indices);
        stride = Got(viewStride->get_uint64());
        Require(stride >= elementBytes && stride <= kLongestStride && stride % 4 == 0);
    }
    Require(items > 0 && offset <= length && length - offset >= elementBytes &&
            (start + offset) % ComponentBytes(read.componentType) == 0);
    // Whole strides within the view, the last one's too: the reader may bound the elements
    // so, more strictly than the format does.
    Require(items <= (length - offset) / stride);
    read.first = document.buffer.data() + start + offset;
    read.count = static_cast<std::size_t>(items);
    read.stride = static_cast<std::size_t>(stride);
    return read;
}

// One primitive of a mesh, checked whole.
struct Primitive {
    Accessor positions;
    std::optional<Accessor> normals, uvs, indices;
    std::size_t material = 0;  // the file's materials' count for the reader's default
    VertexLayout layout = 0;
};

Primitive ReadPrimitive(const Document& document, element value) {
    const auto [attributes, indices, material, mode] = Members(
        value, std::array<std::string_view, 4>{"attributes", "indices", "material", "mode"});
    Require(attributes.has_value());
    Require(!mode || Got(mode->get_uint64()) == kTriangles);
    const auto [position, normal, uv] =
        Members(*attributes, std::array<std::string_view, 3>{"POSITION", "NORMAL", "TEXCOORD_0"});
    Require(position.has_value());
    Primitive primitive;
    primitive.positions = ReadAccessor(document, *position, "VEC3");
    const std::size_t vertices = primitive.positions.count;
    if (normal) {
        primitive.normals = ReadAccessor(document, *normal, "VEC3");
        Require(primitive.normals->count == vertices);
        primitive.layout |= kNormals;
    }
    if (uv) {
        primitive.uvs = ReadAccessor(document, *uv, "VEC2");
        Require(primitive.uvs->count == vertices);
        primitive.layout |= TextureSet(0);
    }
    primitive.material =
        material ? IndexInto(*material, document.materials.size()) : document.materials.size();
    if (!indices) {
        Require(vertices % 3 == 0);
        return primitive;
    }
    primitive.indices = ReadAccessor(document, *indices, "SCALAR");
    Require(primitive.indices->count % 3 == 0);
    std::vector<bool> named(vertices, false);
    for (std::size_t k = 0; k < primitive.indices->count; ++k) {
        const uint32_t index = primitive.indices->Index(k);
        Require(index < vertices);
        named[index] = true;
    }
    Require(std::find(named.begin(), named.end(), false) == named.end());
    return primitive;
}

struct Mesh {
    std::vector<Primitive> primitives;
    std::string name;  // as the reader names it, before a primitive's number
    bool held = false;
};

std::vector<Mesh> ReadMeshes(const Document& document) {
    std::vector<Mesh> meshes;
    meshes.reserve(document.meshes.size());
    for (std::size_t m = 0; m < document.meshes.size(); ++m) {
        const auto [name, primitives] =
            Members(document.meshes[m], std::array<std::string_view, 2>{"name", "primitives"});
        Require(primitives.has_value());
        Mesh mesh;
        for (const element primitive : Got(primitives->get_array()))
            mesh.primitives.push_back(ReadPrimitive(document, primitive));
        Require(!mesh.primitives.empty());
        mesh.name = name ? std::string(NameOf(*name)) : std::string();
        // The reader's own name for a mesh without one.
        if (mesh.name.empty()) mesh.name = "meshes[" + std::to_string(m) + "]";
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

// The reader's name for a primitive's mesh.
std::string PrimitiveName(const Mesh& mesh, std::size_t primitive) {
    return mesh.primitives.size() > 1 ? mesh.name + "-" + std::to_string(primitive) : mesh.name;
}

// A node's local transform as the reader makes it: its matrix (columns first), else
// translation * rotation * scale, each multiplied in only where the node has it.
aiMatrix4x4 LocalTransform(const std::optional<element>& matrix,
                           const std::optional<element>& translation,
                           const std::optional<element>& rotation,
                           const std::optional<element>& scale) {
    aiMatrix4x4 local;
    if (matrix) {
        Require(!translation && !rotation && !scale);
        const std::array<float, 16> m = Floats<16>(*matrix);
        local = aiMatrix4x4(m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10],
                            m[14], m[3], m[7], m[11], m[15]);
        return local;
    }
    if (translation) {
        const std::array<float, 3> t = Floats<3>(*translation);
        aiMatrix4x4 moved;
        aiMatrix4x4::Translation(aiVector3D(t[0], t[1], t[2]), moved);
        local = local * moved;
    }
    if (rotation) {
        const std::array<float, 4> q = Floats<4>(*rotation);  // x, y, z, w
        local = local * aiMatrix4x4(aiQuaternion(q[3], q[0], q[1], q[2]).GetMatrix());
    }
    if (scale) {
        const std::array<float, 3> s = Floats<3>(*scale);
        aiMatrix4x4 scaled;
        aiMatrix4x4::Scaling(aiVector3D(s[0], s[1], s[2]), scaled);
        local = local * scaled;
    }
    return local;
}

// One time that a node holds a primitive.
struct Use {
    std::size_t material;  // the file's, until ReadMaterials numbers it as the reader does
    VertexLayout layout;
    uint32_t mesh;
    uint32_t primitive;
    uint32_t world;  // into the walk's world transforms
};

struct Walk {
    std::vector<Use> uses;
    std::vector<aiMatrix4x4> worlds;  // one for each node that holds a mesh
    // Nodes in the order the reader loads their meshes: each node's children first, in order.
    std::vector<uint32_t> loadingOrder;
    std::vector<int64_t> meshOf;  // of each node, -1 for none
};

// The reader loads what the scene names as it first meets it, a node's children before the
// node's own mesh: the nodes after their children, the scene's in order. That is the walk
// of the scene's nodes in reverse, each node before its children in reverse, read
// backwards. Called on a tree that WalkNodes has checked.
std::vector<uint32_t> LoadingOrder(const Document& document) {
    std::vector<uint32_t> order;
    std::vector<std::size_t> open;
    for (const element top : document.sceneNodes)
        open.push_back(IndexInto(top, document.nodes.size()));
    while (!open.empty()) {
        const std::size_t node = open.back();
        open.pop_back();
        order.push_back(static_cast<uint32_t>(node));
        const auto [name, mesh, children, matrix, translation, rotation, scale] =
            Members(document.nodes[node],
                    std::array<std::string_view, 7>{"name", "mesh", "children", "matrix",
                                                    "translation", "rotation", "scale"});
        if (children)
            for (const element child : Got(children->get_array()))
                open.push_back(IndexInto(child, document.nodes.size()));
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// The tree depth first, each node before its children and those in order, as the host's
// placing walks it; every node reached once.
Walk WalkNodes(const Document& document, std::vector<Mesh>& meshes) {
    struct Visit {
        std::size_t node;
        aiMatrix4x4 parentWorld;
        bool top;
    };
    Walk walk;
    std::vector<bool> reached(document.nodes.size(), false);
    std::vector<Visit> open;
    for (auto top = document.sceneNodes.rbegin(); top != document.sceneNodes.rend(); ++top)
        open.push_back({IndexInto(*top, document.nodes.size()), aiMatrix4x4(), true});
    std::size_t visited = 0;
    walk.meshOf.assign(document.nodes.size(), -1);
    while (!open.empty()) {
        const Visit visit = open.back();
        open.pop_back();
        Require(!reached[visit.node]);
        reached[visit.node] = true;
        ++visited;
        const auto [name, mesh, children, matrix, translation, rotation, scale] =
            Members(document.nodes[visit.node],
                    std::array<std::string_view, 7>{"name", "mesh", "children", "matrix",
                                                    "translation", "rotation", "scale"});
        if (name) NameOf(*name);
        const aiMatrix4x4 local = LocalTransform(matrix, translation, rotation, scale);
        const aiMatrix4x4 world = visit.top ? local : visit.parentWorld * local;
        if (mesh) {
            const std::size_t index = IndexInto(*mesh, meshes.size());
            meshes[index].held = true;
            walk.meshOf[visit.node] = static_cast<int64_t>(index);
            const auto worldIndex = static_cast<uint32_t>(walk.worlds.size());
            walk.worlds.push_back(world);
            const std::vector<Primitive>& primitives = meshes[index].primitives;
            for (std::size_t p = 0; p < primitives.size(); ++p)
                walk.uses.push_back({primitives[p].material, primitives[p].layout,
                                     static_cast<uint32_t>(index), static_cast<uint32_t>(p),
                                     worldIndex});
        }
        if (children) {
            const std::vector<element> childList = Elements(*children);
            for (auto child = childList.rbegin(); child != childList.rend(); ++child)
                open.push_back({IndexInto(*child, document.nodes.size()), world, false});
        }
    }
    Require(visited == document.nodes.size());
    Require(std::all_of(meshes.begin(), meshes.end(), [](const Mesh& mesh) { return mesh.held; }));
    walk.loadingOrder = LoadingOrder(document);
    return walk;
}

// A material by the members the reader takes, its floats by their bits; the name only
// where the engine gives it a meaning.
struct MaterialContent {
    std::array<uint32_t, 4> baseColour{};
    uint32_t metallic = 0, roughness = 0;
    std::array<uint32_t, 3> emissive{};
    std::string alphaMode = "OPAQUE";
    uint32_t alphaCutoff = 0;
    bool doubleSided = false;
    std::string meaningfulName;

    auto Key() const {
        return std::tie(baseColour, metallic, roughness, emissive, alphaMode, alphaCutoff,
                        doubleSided, meaningfulName);
    }
    bool operator<(const MaterialContent& other) const { return Key() < other.Key(); }
};

template <std::size_t N>
std::array<uint32_t, N> Bits(const std::array<float, N>& floats) {
    std::array<uint32_t, N> bits{};
    std::transform(floats.begin(), floats.end(), bits.begin(),
                   [](float value) { return std::bit_cast<uint32_t>(value); });
    return bits;
}

struct Material {
    MaterialContent content;
    std::optional<std::string> name;
};

// The reader's defaults for what a material leaves out: also its default material's.
Material DefaultMaterial() {
    Material material;
    material.content.baseColour = Bits(std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f});
    material.content.metallic = material.content.roughness = std::bit_cast<uint32_t>(1.0f);
    material.content.emissive = Bits(std::array<float, 3>{0.0f, 0.0f, 0.0f});
    material.content.alphaCutoff = std::bit_cast<uint32_t>(0.5f);
    return material;
}

Material ReadMaterial(element value) {
    const auto [name, pbr, emissive, alphaMode, alphaCutoff, doubleSided] = Members(
        value, std::array<std::string_view, 6>{"name", "pbrMetallicRoughness", "emissiveFactor",
                                               "alphaMode", "alphaCutoff", "doubleSided"});
    Material material = DefaultMaterial();
    MaterialContent& content = material.content;
    if (name) {
        material.name = std::string(NameOf(*name));
        if (SharedMaterials::NameMeansSomethingToTheEngine(*material.name))
            content.meaningfulName = *material.name;
    }
    if (pbr) {
        const auto [baseColour, metallic, roughness] =
            Members(*pbr, std::array<std::string_view, 3>{"baseColorFactor", "metallicFactor",
                                                          "roughnessFactor"});
        if (baseColour) content.baseColour = Bits(Floats<4>(*baseColour));
        if (metallic) content.metallic = std::bit_cast<uint32_t>(FloatOf(*metallic));
        if (roughness) content.roughness = std::bit_cast<uint32_t>(FloatOf(*roughness));
    }
    if (emissive) content.emissive = Bits(Floats<3>(*emissive));
    if (alphaMode) {
        content.alphaMode = std::string(Got(alphaMode->get_string()));
        Require(content.alphaMode == "OPAQUE" || content.alphaMode == "MASK" ||
                content.alphaMode == "BLEND");
    }
    if (alphaCutoff) content.alphaCutoff = std::bit_cast<uint32_t>(FloatOf(*alphaCutoff));
    if (doubleSided) content.doubleSided = Got(doubleSided->get_bool());
    // An opacity of 0 is warned of once for each material the host adds.
    Require(std::bit_cast<float>(content.baseColour[3]) != 0.0f);
    return material;
}

// The materials as the reader numbers them: those that a mesh uses, in the order it loads
// them (a mesh's primitives in order, the meshes as WalkNodes' loading order first meets
// them), then its default for primitives without one. The uses are renumbered so.
std::vector<Material> ReadMaterials(const Document& document, const std::vector<Mesh>& meshes,
                                    Walk& walk) {
    const std::size_t readersDefault = document.materials.size();
    constexpr std::size_t kNotLoaded = SIZE_MAX;
    std::vector<std::size_t> numberOf(readersDefault + 1, kNotLoaded);
    std::vector<bool> meshLoaded(meshes.size(), false);
    std::vector<Material> materials;
    for (const uint32_t node : walk.loadingOrder) {
        const int64_t mesh = walk.meshOf[node];
        if (mesh < 0 || meshLoaded[static_cast<std::size_t>(mesh)]) continue;
        meshLoaded[static_cast<std::size_t>(mesh)] = true;
        for (const Primitive& primitive : meshes[static_cast<std::size_t>(mesh)].primitives) {
            if (primitive.material == readersDefault || numberOf[primitive.material] != kNotLoaded)
                continue;
            numberOf[primitive.material] = materials.size();
            materials.push_back(ReadMaterial(document.materials[primitive.material]));
        }
    }
    numberOf[readersDefault] = materials.size();
    materials.push_back(DefaultMaterial());
    for (Use& use : walk.uses)
        use.material = numberOf[use.material];
    return materials;
}

// The meshes the host hands the engine, each one primitive of the new file.
struct Joined {
    std::size_t material;                                     // the file's material written for it
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // ranges of the sorted uses
    std::string name;
};

// The uses' ranges of one material and layout each, as the host's placing joins them.
std::vector<std::pair<std::size_t, std::size_t>> Groups(const std::vector<Use>& uses) {
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t begin = 0; begin < uses.size();) {
        std::size_t end = begin + 1;
        while (end < uses.size() && uses[end].material == uses[begin].material &&
               uses[end].layout == uses[begin].layout)
            ++end;
        groups.emplace_back(begin, end);
        begin = end;
    }
    return groups;
}

std::vector<Joined> JoinedMeshes(const std::vector<Use>& uses, const std::vector<Mesh>& meshes,
                                 const std::vector<Material>& materials, bool manyParts) {
    std::vector<Joined> joined;
    std::map<MaterialContent, std::size_t> ofContent;
    std::set<std::array<uint32_t, 3>> colours;
    for (const auto& group : Groups(uses)) {
        const Use& last = uses[group.second - 1];
        const std::size_t material = uses[group.first].material;
        std::size_t into = joined.size();
        if (manyParts) {
            into = ofContent.try_emplace(materials[material].content, joined.size()).first->second;
            const std::array<uint32_t, 4>& colour = materials[material].content.baseColour;
            if (into == joined.size())
                Require(colours.insert({colour[0], colour[1], colour[2]}).second);
        }
        if (into == joined.size())
            joined.push_back({material, {}, PrimitiveName(meshes[last.mesh], last.primitive)});
        joined[into].groups.push_back(group);
    }
    return joined;
}

// The arrays of one joined mesh as the new file holds them.
struct Arrays {
    std::vector<aiVector3D> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> indices;
    VertexLayout layout = 0;
};

bool IsFinite(const aiVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsSoundDirection(const aiVector3D& v) {
    return IsFinite(v) && (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f);
}

// One group's uses placed and joined, as ModelMeshPlacing.cpp joins them.
Arrays PlacedGroup(std::span<const Use> uses, const std::vector<Mesh>& meshes,
                   const std::vector<aiMatrix4x4>& worlds) {
    Arrays group;
    group.layout = uses.front().layout;
    for (const Use& use : uses) {
        const Primitive& primitive = meshes[use.mesh].primitives[use.primitive];
        const aiMatrix4x4& world = worlds[use.world];
        const auto first = static_cast<uint32_t>(group.positions.size());
        const std::size_t vertices = primitive.positions.count;
        for (std::size_t v = 0; v < vertices; ++v) {
            group.positions.push_back(PlacedPosition(world, primitive.positions.Vector(v)));
            Require(IsFinite(group.positions.back()));
        }
        if (primitive.normals) {
            // Written as transformed, not yet normalized: the host's placing of the new file
            // normalizes them as its placing of this one would.
            const aiMatrix3x3 directions = DirectionTransform(world);
            for (std::size_t v = 0; v < vertices; ++v) {
                const aiVector3D normal = primitive.normals->Vector(v);
                Require(IsSoundDirection(PlacedDirection(directions, normal)));
                group.normals.push_back(TransformedDirection(directions, normal));
            }
        }
        if (primitive.uvs)
            for (std::size_t v = 0; v < vertices; ++v) {
                group.uvs.push_back(
                    {primitive.uvs->Component(v, 0), primitive.uvs->Component(v, 1)});
                Require(std::isfinite(group.uvs.back()[0]) && std::isfinite(group.uvs.back()[1]));
            }
        const std::size_t corners = primitive.indices ? primitive.indices->count : vertices;
        for (std::size_t k = 0; k < corners; ++k)
            group.indices.push_back(first + (primitive.indices ? primitive.indices->Index(k)
                                                               : static_cast<uint32_t>(k)));
    }
    // The importer's steps would make a triangle with two corners at one point a line or a
    // point, and drop texture coordinates that are all one, mesh by mesh.
    for (std::size_t f = 0; f < group.indices.size(); f += 3) {
        const aiVector3D& a = group.positions[group.indices[f]];
        const aiVector3D& b = group.positions[group.indices[f + 1]];
        const aiVector3D& c = group.positions[group.indices[f + 2]];
        Require(a != b && b != c && a != c);
    }
    if (group.uvs.size() > 1)
        Require(std::adjacent_find(group.uvs.begin(), group.uvs.end(), std::not_equal_to<>()) !=
                group.uvs.end());
    return group;
}

std::vector<Float3> AsFloat3(const std::vector<aiVector3D>& vectors) {
    std::vector<Float3> floats;
    floats.reserve(vectors.size());
    for (const aiVector3D& v : vectors)
        floats.push_back({v.x, v.y, v.z});
    return floats;
}

// The direction that the host's placing of the new file (without a transform) turns into
// exactly the normal given, to the last bit: it normalizes what it reads.
aiVector3D DirectionPlacedAs(const Float3& normal) {
    static const aiMatrix3x3 kUntransformed = DirectionTransform(aiMatrix4x4());
    const aiVector3D wanted(normal[0], normal[1], normal[2]);
    Require(IsSoundDirection(wanted));
    // The normal itself, else the nearest few of its multiples.
    float above = 1.0f, below = 1.0f;
    for (int tries = 0; tries < 4; ++tries) {
        for (const float scale : {above, below}) {
            const aiVector3D written = wanted * scale;
            if (PlacedDirection(kUntransformed, written) == wanted) return written;
        }
        above = std::nextafter(above, 2.0f);
        below = std::nextafter(below, 0.0f);
    }
    throw StaysAsItIs{};
}

// The value that the reader, flipping it as 1 - value, turns into exactly this one.
float CoordinateFlippedAs(float value) {
    const float written = 1.0f - value;
    Require(1.0f - written == value);
    return written;
}

// What the host would make for a group that lacks normals or texture coordinates: crease
// normals, each corner then on a vertex of its own, and a planar mapping over the group's
// box. Each is written so that the host reads back the very values it would have made.
void GiveNormalsAndTextureCoordinates(Arrays& group) {
    const std::vector<Float3> positions = AsFloat3(group.positions);
    if ((group.layout & TextureSet(0)) == 0) {
        group.uvs.clear();
        for (const Float2& uv : PlanarUVs(positions))
            group.uvs.push_back({uv[0], CoordinateFlippedAs(uv[1])});
    }
    if ((group.layout & kNormals) == 0) {
        std::vector<std::array<int32_t, 3>> triangles(group.indices.size() / 3);
        for (std::size_t f = 0; f < triangles.size(); ++f)
            for (std::size_t k = 0; k < 3; ++k)
                triangles[f][k] = static_cast<int32_t>(group.indices[3 * f + k]);
        const std::vector<Float3> normals =
            CreaseNormals(positions, triangles, kCreaseAngleDegrees);
        Arrays corners;
        for (std::size_t c = 0; c < group.indices.size(); ++c) {
            corners.positions.push_back(group.positions[group.indices[c]]);
            corners.normals.push_back(DirectionPlacedAs(normals[c]));
            corners.uvs.push_back(group.uvs[group.indices[c]]);
            corners.indices.push_back(static_cast<uint32_t>(c));
        }
        group = std::move(corners);
    }
    group.layout = kNormals | TextureSet(0);
}

void Append(Arrays& into, Arrays&& group) {
    if (into.positions.empty()) {
        into = std::move(group);
        return;
    }
    const auto first = static_cast<uint32_t>(into.positions.size());
    into.positions.insert(into.positions.end(), group.positions.begin(), group.positions.end());
    into.normals.insert(into.normals.end(), group.normals.begin(), group.normals.end());
    into.uvs.insert(into.uvs.end(), group.uvs.begin(), group.uvs.end());
    for (const uint32_t index : group.indices)
        into.indices.push_back(first + index);
}

Arrays JoinedArrays(const Joined& joined, const std::vector<Use>& uses,
                    const std::vector<Mesh>& meshes, const std::vector<aiMatrix4x4>& worlds) {
    const bool severalGroups = joined.groups.size() > 1;
    Arrays arrays;
    for (const auto& [begin, end] : joined.groups) {
        Arrays group = PlacedGroup(std::span(uses).subspan(begin, end - begin), meshes, worlds);
        if (severalGroups) GiveNormalsAndTextureCoordinates(group);
        Append(arrays, std::move(group));
    }
    return arrays;
}

// The new file's JSON and binary chunk, as they are written.
class NewGlb {
  public:
    void AddMesh(const Arrays& arrays, const std::optional<std::size_t>& material,
                 const std::string& name) {
        const std::size_t mesh = mMeshCount++;
        Comma(mMeshes, mesh);
        mMeshes += "{\"name\":";
        AppendString(mMeshes, name);
        mMeshes += ",\"primitives\":[{\"attributes\":{\"POSITION\":";
        mMeshes += std::to_string(AddPositions(arrays.positions));
        if ((arrays.layout & kNormals) != 0)
            mMeshes += ",\"NORMAL\":" + std::to_string(AddFloats(arrays.normals.data(),
                                                                 arrays.normals.size(), "VEC3"));
        if ((arrays.layout & TextureSet(0)) != 0)
            mMeshes += ",\"TEXCOORD_0\":" +
                       std::to_string(AddFloats(arrays.uvs.data(), arrays.uvs.size(), "VEC2"));
        mMeshes += "},\"indices\":" + std::to_string(AddIndices(arrays.indices));
        if (material) mMeshes += ",\"material\":" + std::to_string(*material);
        mMeshes += "}]}";
        Comma(mNodes, mesh);
        mNodes += "{\"mesh\":" + std::to_string(mesh) + "}";
        Comma(mSceneNodes, mesh);
        mSceneNodes += std::to_string(mesh);
    }

    // The material's index in the new file.
    std::size_t AddMaterial(const Material& material) {
        const MaterialContent& content = material.content;
        Comma(mMaterials, mMaterialCount);
        mMaterials += "{";
        if (material.name) {
            mMaterials += "\"name\":";
            AppendString(mMaterials, *material.name);
            mMaterials += ",";
        }
        mMaterials += "\"pbrMetallicRoughness\":{\"baseColorFactor\":";
        AppendFloats(mMaterials, content.baseColour);
        mMaterials += ",\"metallicFactor\":";
        AppendFloat(mMaterials, content.metallic);
        mMaterials += ",\"roughnessFactor\":";
        AppendFloat(mMaterials, content.roughness);
        mMaterials += "},\"emissiveFactor\":";
        AppendFloats(mMaterials, content.emissive);
        mMaterials += ",\"alphaMode\":\"" + content.alphaMode + "\",\"alphaCutoff\":";
        AppendFloat(mMaterials, content.alphaCutoff);
        mMaterials += std::string(",\"doubleSided\":") + (content.doubleSided ? "true" : "false");
        mMaterials += "}";
        return mMaterialCount++;
    }

    std::string File() {
        std::string json =
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[)" + mSceneNodes +
            R"(]}],"nodes":[)" + mNodes + R"(],"meshes":[)" + mMeshes + "]," +
            (mMaterialCount > 0 ? "\"materials\":[" + mMaterials + "]," : "") + "\"accessors\":[" +
            mAccessors + "],\"bufferViews\":[" + mViews +
            "],\"buffers\":[{\"byteLength\":" + std::to_string(mBinary.size()) + "}]}";
        json.append((4 - json.size() % 4) % 4, ' ');
        mBinary.append((4 - mBinary.size() % 4) % 4, '\0');
        // Its sizes are words: a file of 4 GiB or more, which the file itself may not be,
        // stays as it is.
        Require(kGlbHeaderBytes + 2 * kGlbChunkHeaderBytes + json.size() + mBinary.size() <=
                std::numeric_limits<uint32_t>::max());
        std::string file;
        file.reserve(kGlbHeaderBytes + 2 * kGlbChunkHeaderBytes + json.size() + mBinary.size());
        PutGlbWord(file, kGlbMagic);
        PutGlbWord(file, kGlbVersion);
        PutGlbWord(file, static_cast<uint32_t>(kGlbHeaderBytes + 2 * kGlbChunkHeaderBytes +
                                               json.size() + mBinary.size()));
        PutGlbWord(file, static_cast<uint32_t>(json.size()));
        PutGlbWord(file, kGlbJsonChunk);
        file += json;
        PutGlbWord(file, static_cast<uint32_t>(mBinary.size()));
        PutGlbWord(file, kGlbBinChunk);
        file += mBinary;
        return file;
    }

  private:
    static void Comma(std::string& list, std::size_t before) {
        if (before > 0) list += ',';
    }
    // Nine digits give back the float they were written from.
    static void AppendFloat(std::string& json, uint32_t bits) {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, std::bit_cast<float>(bits),
                                           std::chars_format::general, 9);
        json.append(text, written.ptr);
    }
    static void AppendFloat(std::string& json, float value) {
        AppendFloat(json, std::bit_cast<uint32_t>(value));
    }
    template <std::size_t N>
    static void AppendFloats(std::string& json, const std::array<uint32_t, N>& bits) {
        json += '[';
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0) json += ',';
            AppendFloat(json, bits[i]);
        }
        json += ']';
    }
    // Names hold no control character (NameOf).
    static void AppendString(std::string& json, std::string_view text) {
        json += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\') json += '\\';
            json += c;
        }
        json += '"';
    }

    std::size_t AddView(const void* data, std::size_t bytes) {
        const std::size_t offset = mBinary.size();
        mBinary.append(static_cast<const char*>(data), bytes);
        Comma(mViews, mViewCount);
        mViews += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                  ",\"byteLength\":" + std::to_string(bytes) + "}";
        return mViewCount++;
    }
    std::size_t AddAccessor(std::size_t view, uint64_t componentType, std::size_t count,
                            std::string_view type, const std::string& bounds = {}) {
        Comma(mAccessors, mAccessorCount);
        mAccessors += "{\"bufferView\":" + std::to_string(view) +
                      ",\"componentType\":" + std::to_string(componentType) +
                      ",\"count\":" + std::to_string(count) + ",\"type\":\"" + std::string(type) +
                      "\"" + bounds + "}";
        return mAccessorCount++;
    }
    template <class Item>
    std::size_t AddFloats(const Item* items, std::size_t count, std::string_view type) {
        static_assert(sizeof(Item) % sizeof(float) == 0);
        return AddAccessor(AddView(items, count * sizeof(Item)), kFloat, count, type);
    }
    std::size_t AddPositions(const std::vector<aiVector3D>& positions) {
        static_assert(sizeof(aiVector3D) == 3 * sizeof(float));
        std::array<float, 3> low{}, high{};
        for (unsigned a = 0; a < 3; ++a) {
            low[a] = high[a] = positions.front()[a];
            for (const aiVector3D& p : positions) {
                low[a] = std::min(low[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
        }
        std::string bounds = ",\"min\":";
        AppendFloats(bounds, Bits(low));
        bounds += ",\"max\":";
        AppendFloats(bounds, Bits(high));
        return AddAccessor(AddView(positions.data(), positions.size() * sizeof(aiVector3D)), kFloat,
                           positions.size(), "VEC3", bounds);
    }
    std::size_t AddIndices(const std::vector<uint32_t>& indices) {
        return AddAccessor(AddView(indices.data(), indices.size() * sizeof(uint32_t)), kUnsignedInt,
                           indices.size(), "SCALAR");
    }

    std::string mSceneNodes, mNodes, mMeshes, mMaterials, mAccessors, mViews, mBinary;
    std::size_t mMeshCount = 0, mMaterialCount = 0, mAccessorCount = 0, mViewCount = 0;
};

// The JSON and binary chunks of a glb with exactly those two.
struct Chunks {
    std::string_view json, binary;
};

std::optional<Chunks> ChunksOf(std::string_view file) {
    if (file.size() < kGlbHeaderBytes + 2 * kGlbChunkHeaderBytes ||
        GlbWord(file.data()) != kGlbMagic || GlbWord(file.data() + kGlbVersionAt) != kGlbVersion ||
        GlbWord(file.data() + kGlbLengthAt) != file.size() ||
        GlbWord(file.data() + kGlbHeaderBytes + kGlbChunkTypeAt) != kGlbJsonChunk)
        return std::nullopt;
    const std::size_t jsonBytes = GlbWord(file.data() + kGlbHeaderBytes + kGlbChunkLengthAt);
    const std::size_t binaryHeader = kGlbHeaderBytes + kGlbChunkHeaderBytes + jsonBytes;
    // Chunks padded to four bytes, as the format asks: the reader refuses a file whose binary
    // chunk starts out of step.
    if (jsonBytes > file.size() - kGlbHeaderBytes - 2 * kGlbChunkHeaderBytes ||
        jsonBytes % 4 != 0 || file.size() % 4 != 0 ||
        GlbWord(file.data() + binaryHeader + kGlbChunkTypeAt) != kGlbBinChunk ||
        GlbWord(file.data() + binaryHeader + kGlbChunkLengthAt) !=
            file.size() - binaryHeader - kGlbChunkHeaderBytes)
        return std::nullopt;
    const std::string_view json = file.substr(kGlbHeaderBytes + kGlbChunkHeaderBytes, jsonBytes);
    // An object from its first byte: a byte order mark or white space before it may be read
    // otherwise by the reader than by the parser here.
    if (!json.starts_with('{')) return std::nullopt;
    return Chunks{json, file.substr(binaryHeader + kGlbChunkHeaderBytes)};
}

GlbForTheReader LaidOut(const Document& document) {
    std::vector<Mesh> meshes = ReadMeshes(document);
    Walk walk = WalkNodes(document, meshes);
    Require(walk.uses.size() > kMeshesPlacedWhileReading);
    const std::vector<Material> materials = ReadMaterials(document, meshes, walk);
    std::stable_sort(walk.uses.begin(), walk.uses.end(), [](const Use& a, const Use& b) {
        return a.material != b.material ? a.material < b.material : a.layout < b.layout;
    });
    // As ModelImport.cpp decides it, on the meshes that the placing makes and the materials
    // that the reader makes (the file's and its default).
    const bool manyParts =
        Groups(walk.uses).size() > kPartsKeptApart || materials.size() > kPartsKeptApart;
    NewGlb glb;
    // The reader's default, last, stays the default: a primitive without a material.
    std::vector<std::optional<std::size_t>> written(materials.size());
    for (const Joined& joined : JoinedMeshes(walk.uses, meshes, materials, manyParts)) {
        std::optional<std::size_t>& material = written[joined.material];
        if (!material && joined.material + 1 < materials.size())
            material = glb.AddMaterial(materials[joined.material]);
        glb.AddMesh(JoinedArrays(joined, walk.uses, meshes, walk.worlds), material, joined.name);
    }
    return {glb.File(), manyParts};
}

}  // namespace

std::optional<GlbForTheReader> GlbLaidOut(std::string_view file) {
    const std::optional<Chunks> chunks = ChunksOf(file);
    if (!chunks) return std::nullopt;
    // Laying out only saves the reader time: where memory runs out here, the reader takes the
    // file as it is, and the shortage is this step's, not the read's.
    const StepsOwnShortage fastPath;
    try {
        simdjson::dom::parser parser;
        element root;
        if (parser.parse(chunks->json.data(), chunks->json.size()).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        return LaidOut(ReadDocument(root, chunks->binary));
    } catch (const StaysAsItIs&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool StartsAsGlb(const ModelFile& file) {
    const std::string magic = file.Head(4);
    return magic.size() == 4 && GlbWord(magic.data()) == kGlbMagic;
}

std::optional<GlbForTheReader> GlbFileLaidOut(const std::string& path) {
    const ModelFile file(path);
    if (!StartsAsGlb(file)) return std::nullopt;
    const StepsOwnShortage fastPath;
    try {
        const std::optional<std::string> bytes = file.Whole();
        return bytes ? GlbLaidOut(*bytes) : std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace marvane_host
