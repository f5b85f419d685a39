// What the importer drops or changes of a model file, and why it reads nothing of one, as the
// user of the program hears it: small files made by the tests as a user's odd files would
// be. A loss is one warning line with its count and the rest is drawn, framed as if the lost
// faces had never been there; a sound model is not refused for one bad face; a refusal gives
// the importer's reason, or says what the file is when the importer reads it as empty.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "tests/host/RunRenderer.h"
#include "tests/host/model/ZipFiles.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using host_tests::Crc32;
using host_tests::RunProgram;
using host_tests::Slurp;
using host_tests::ZipArchive;
namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string err;
    marvane_host::RgbaImage picture;  // empty when none was written
};

// The program on the model, a small Solid frame.
ProgramRun Render(const ScopedTempFolder& folder, const std::string& model) {
    const std::string picture = folder.File(fs::path(model).filename().string() + ".png");
    fs::remove(picture);
    ProgramRun run;
    run.status = RunProgram("/usr/bin/timeout",
                            {"120", MARVANE_RENDER_PATH, model, "-o", picture, "--size", "80x60",
                             "--passes", "1", "--mode", "Solid"},
                            {}, run.err);
    std::string unread;
    if (fs::exists(picture)) {
        EXPECT_TRUE(marvane_host::ReadImageFile(picture, run.picture, unread)) << unread;
    }
    return run;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The mean difference of two pictures of one size, in 8-bit steps a channel.
double MeanDifference(const marvane_host::RgbaImage& a, const marvane_host::RgbaImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 255.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

// Two renders of one scene differ by less than this (the frames are of one machine).
constexpr double kSamePicture = 0.5;

// A model drawn with a status of 0, and its picture that of the model without the faces
// that were lost.
void ExpectDrawnAs(const ProgramRun& run, const ProgramRun& without, const std::string& what) {
    EXPECT_EQ(run.status, 0) << what << ": " << run.err;
    EXPECT_EQ(without.status, 0) << what << ", without the lost faces: " << without.err;
    EXPECT_LT(MeanDifference(run.picture, without.picture), kSamePicture)
        << what << ": not drawn as the model without the lost faces";
}

void Append16(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 2; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

void Append32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

void AppendFloats(std::string& bytes, const std::vector<float>& values) {
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

const std::vector<float> kCubeCorners = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                         0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
const std::vector<std::array<uint16_t, 3>> kCubeTriangles = {
    {0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
    {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

// A binary glTF of one mesh on the cube's 8 corners, with 16-bit indices.
std::string CubeGlb(const std::vector<std::array<uint16_t, 3>>& triangles) {
    std::string bin;
    AppendFloats(bin, kCubeCorners);
    const std::size_t indexOffset = bin.size();
    for (const auto& triangle : triangles)
        for (const uint16_t index : triangle)
            Append16(bin, index);
    bin.append((4 - bin.size() % 4) % 4, '\0');
    std::ostringstream json;
    json << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
            "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
            "{\"POSITION\":0},\"indices\":1}]}],\"accessors\":[{\"bufferView\":0,"
            "\"componentType\":5126,\"count\":8,\"type\":\"VEC3\",\"min\":[0,0,0],"
            "\"max\":[1,1,1]},{\"bufferView\":1,\"componentType\":5123,\"count\":"
         << 3 * triangles.size()
         << ",\"type\":\"SCALAR\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":" << indexOffset
         << "},{\"buffer\":0,\"byteOffset\":" << indexOffset
         << ",\"byteLength\":" << 6 * triangles.size()
         << "}],\"buffers\":[{\"byteLength\":" << bin.size() << "}]}";
    std::string chunk = json.str();
    chunk.append((4 - chunk.size() % 4) % 4, ' ');
    std::string glb = "glTF";
    Append32(glb, 2);
    Append32(glb, static_cast<uint32_t>(12 + 8 + chunk.size() + 8 + bin.size()));
    Append32(glb, static_cast<uint32_t>(chunk.size()));
    glb += "JSON" + chunk;
    Append32(glb, static_cast<uint32_t>(bin.size()));
    glb += std::string("BIN\0", 4) + bin;
    return glb;
}

std::string Chunk3ds(uint16_t id, const std::string& body) {
    std::string chunk;
    Append16(chunk, id);
    Append32(chunk, static_cast<uint32_t>(6 + body.size()));
    return chunk + body;
}

// A 3DS file of one object on the cube's corners.
std::string Cube3ds(const std::vector<std::array<uint16_t, 3>>& triangles) {
    constexpr uint16_t kMain = 0x4D4D, kVersion = 0x0002, kEditor = 0x3D3D, kObject = 0x4000,
                       kTriangleMesh = 0x4100, kVertexList = 0x4110, kFaceList = 0x4120;
    std::string vertices;
    Append16(vertices, static_cast<uint32_t>(kCubeCorners.size() / 3));
    AppendFloats(vertices, kCubeCorners);
    std::string faces;
    Append16(faces, static_cast<uint32_t>(triangles.size()));
    for (const auto& triangle : triangles) {
        for (const uint16_t index : triangle)
            Append16(faces, index);
        Append16(faces, 0);  // edge flags
    }
    std::string version;
    Append32(version, 3);
    const std::string mesh =
        Chunk3ds(kTriangleMesh, Chunk3ds(kVertexList, vertices) + Chunk3ds(kFaceList, faces));
    return Chunk3ds(kMain,
                    Chunk3ds(kVersion, version) +
                        Chunk3ds(kEditor, Chunk3ds(kObject, std::string("cube\0", 5) + mesh)));
}

// An OFF file of a unit square, and faces of the given corners on points of a circle about
// (10, 10) behind it.
std::string SquareOff(const std::vector<int>& cornersOfFarFaces) {
    std::ostringstream points, faces;
    int next = 4;
    for (const int corners : cornersOfFarFaces) {
        faces << corners;
        for (int k = 0; k < corners; ++k) {
            const double angle = 6.283185307179586 * k / corners;
            points << 10 + std::cos(angle) << " " << 10 + std::sin(angle) << " -1\n";
            faces << " " << next++;
        }
        faces << "\n";
    }
    std::ostringstream off;
    off << "OFF\n"
        << next << " " << 2 + cornersOfFarFaces.size() << " 0\n"
        << "0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
        << points.str() << "3 0 1 2\n3 0 2 3\n"
        << faces.str();
    return off.str();
}

// An ASCII FBX of one triangle for each vertex array ("*9 { a: ... }"), each of its own model.
std::string Fbx(const std::vector<std::string>& vertexArrays) {
    std::string objects, connections;
    for (std::size_t g = 0; g < vertexArrays.size(); ++g) {
        const std::string geometry = std::to_string(100 + g), model = std::to_string(200 + g);
        objects += "\tGeometry: " + geometry + ", \"Geometry::g" + geometry + "\", \"Mesh\" {\n" +
                   "\t\tVertices: " + vertexArrays[g] +
                   "\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n"
                   "\t\tGeometryVersion: 124\n\t}\n\tModel: " +
                   model + ", \"Model::m" + model + "\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n";
        connections += "\tC: \"OO\"," + geometry + "," + model + "\n\tC: \"OO\"," + model + ",0\n";
    }
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
           "\tFBXVersion: 7400\n}\nGlobalSettings:  {\n\tVersion: 1000\n}\n"
           "Definitions:  {\n}\nObjects:  {\n" +
           objects + "}\nConnections:  {\n" + connections + "}\n";
}

const std::string kSoundFbxVertices = "*9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}";
// Too few for the triangle's third corner.
const std::string kShortFbxVertices = "*6 {\n\t\t\ta: 0,0,0,1,0,0\n\t\t}";

// The importer drops faces that name a vertex past their mesh's (glTF), moves such a corner
// onto the last vertex (3DS), and drops an OFF face of more than 9 corners under a message
// that speaks of zero indices: each loss is one warning line with its count, and the
// importer's chatter (the 3DS reader's "No hierarchy information") stays unsaid; messages of
// one loss that differ in a number are one line. What is left is drawn, and framed as the
// model without the lost faces is.
TEST(ImporterLosses, EachLossIsOneLineWithItsCountAndTheRestIsFramed) {
    const ScopedTempFolder folder;
    std::vector<std::array<uint16_t, 3>> holed = kCubeTriangles;
    holed[2] = {4, 5, 60000};
    holed[5] = {0, 65535, 4};
    std::vector<std::array<uint16_t, 3>> kept = kCubeTriangles;
    kept.erase(kept.begin() + 5);
    kept.erase(kept.begin() + 2);
    const ProgramRun glTF = Render(folder, folder.Write("holed.glb", CubeGlb(holed)));
    ExpectDrawnAs(glTF, Render(folder, folder.Write("kept.glb", CubeGlb(kept))), "glTF");
    EXPECT_EQ(Occurrences(glTF.err,
                          "warning: faces of 1 mesh name a vertex past the mesh's; the reader "
                          "left them out\n"),
              1u)
        << glTF.err;

    std::vector<std::array<uint16_t, 3>> past = kCubeTriangles;
    past[0] = {0, 2, 8};
    past[1] = {0, 9, 2};
    const ProgramRun threeDS = Render(folder, folder.Write("past.3ds", Cube3ds(past)));
    EXPECT_EQ(threeDS.status, 0) << threeDS.err;
    EXPECT_EQ(Occurrences(threeDS.err,
                          "warning: 2 face corners of the 3DS file name a vertex past their "
                          "mesh's; the reader moved them onto the mesh's last vertex"),
              1u)
        << threeDS.err;
    EXPECT_EQ(threeDS.err.find("No hierarchy"), std::string::npos) << threeDS.err;

    // Losses whose messages differ in their numbers alone (the line of each geometry) are one.
    const ProgramRun fbx = Render(
        folder, folder.Write("two-short.fbx",
                             Fbx({kSoundFbxVertices, kShortFbxVertices, kShortFbxVertices})));
    EXPECT_EQ(fbx.status, 0) << fbx.err;
    EXPECT_EQ(Occurrences(fbx.err, "polygon vertex index out of range (and 1 more like it)\n"), 1u)
        << fbx.err;
    EXPECT_EQ(Occurrences(fbx.err, "polygon vertex index out of range"), 1u) << fbx.err;

    const ProgramRun off = Render(folder, folder.Write("dropped.off", SquareOff({10, 12})));
    ExpectDrawnAs(off, Render(folder, folder.Write("square.off", SquareOff({}))), "OFF");
    EXPECT_EQ(Occurrences(off.err,
                          "warning: 2 faces of the OFF file have no corner or more than 9 "
                          "corners; the reader left them out\n"),
              1u)
        << off.err;
    EXPECT_EQ(off.err.find("zero indices"), std::string::npos) << off.err;
    // A face of 9 corners is read, and framed.
    const ProgramRun nine = Render(folder, folder.Write("nine.off", SquareOff({9})));
    EXPECT_EQ(nine.err.find("warning"), std::string::npos) << nine.err;
    EXPECT_GT(MeanDifference(nine.picture, off.picture), 10 * kSamePicture);
}

// Faces that the importer's own check or its OBJ reader refuses the whole model for (a
// 2-corner face among an OBJ cube's triangles, an OBJ face naming a vertex that the file
// does not have, a PLY face without a corner, of 1 or 2 among triangles, or naming a vertex
// past the mesh's) are left out with a warning that counts them, and the rest is drawn as
// the model without them; a model of such faces alone is refused in one line. An OBJ face
// index names a vertex anywhere in the file when positive, and one of those before its line
// when negative.
TEST(ImporterLosses, ASoundModelIsDrawnWithoutItsBadFaces) {
    const ScopedTempFolder folder;
    const std::string firstCorners = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const std::string lastCorners = "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
    std::string cubeFaces;
    for (const auto& triangle : kCubeTriangles)
        cubeFaces += "f " + std::to_string(triangle[0] + 1) + " " +
                     std::to_string(triangle[1] + 1) + " " + std::to_string(triangle[2] + 1) + "\n";
    const std::string cube = firstCorners + lastCorners + cubeFaces;
    // Sound: a face naming a corner defined after it, and negative indices reaching the first.
    const std::string ahead = "f 1 3 8\nf -1 -2 -4\n";
    const auto ply = [](const std::vector<std::string>& faces) {
        std::string text =
            "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
            "property float z\nelement face " +
            std::to_string(faces.size()) +
            "\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
        for (const std::string& face : faces)
            text += face + "\n";
        return text;
    };
    const struct {
        const char* name;
        std::string bad;
        std::string sound;
        const char* warning;
    } cases[] = {
        {"line.obj", cube + "f 2 7\n", cube, "1 face has only 1 or 2 corners; left out"},
        {"empty.ply", ply({"3 0 1 2", "0", "3 0 2 3", "0"}), ply({"3 0 1 2", "3 0 2 3"}),
         "2 faces have no corner; left out"},
        {"past.ply", ply({"3 0 1 2", "3 0 2 9", "3 0 2 3"}), ply({"3 0 1 2", "3 0 2 3"}),
         "1 face names a vertex that its mesh does not have; left out"},
        {"few.ply", ply({"3 0 1 2", "2 0 1", "1 3", "3 0 2 3"}), ply({"3 0 1 2", "3 0 2 3"}),
         "2 faces have only 1 or 2 corners; left out"},
        {"past.obj", cube + "f 1 2 40\n", cube,
         "1 face names a vertex that the file does not have; left out"},
        {"before.obj", cube + "f 1 2 -30\n", cube,
         "1 face names a vertex that the file does not have; left out"},
        {"zero.obj", cube + "f 0 1 2\n", cube,
         "1 face names a vertex that the file does not have; left out"},
        {"ordered.obj",
         firstCorners + ahead + "f -1 -2 -5\n" + lastCorners + cubeFaces +
             "f 1/1 2//3 9/2/1\nf 1 -9 2\n",
         firstCorners + ahead + lastCorners + cubeFaces,
         "3 faces name a vertex that the file does not have; left out"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Render(folder, folder.Write(c.name, c.bad));
        ExpectDrawnAs(run, Render(folder, folder.Write(std::string("sound-") + c.name, c.sound)),
                      c.name);
        EXPECT_EQ(Occurrences(run.err, std::string("warning: ") + c.warning + "\n"), 1u)
            << c.name << ": " << run.err;
    }
    // The importer's sample of a malformed OBJ: a cube whose faces name vertices 12 and 0 of 8.
    const fs::path malformed = "/usr/share/assimp/models/invalid/malformed.obj";
    if (fs::exists(malformed)) {
        std::string sound = Slurp(malformed);
        for (const std::string bad : {"f 4 12 2 1\n", "f 0 7 8 5\n"}) {
            const std::size_t at = sound.find(bad);
            ASSERT_NE(at, std::string::npos) << bad;
            sound.erase(at, bad.size());
        }
        const ProgramRun run = Render(folder, malformed.string());
        ExpectDrawnAs(run, Render(folder, folder.Write("sound-malformed.obj", sound)),
                      "malformed.obj");
        EXPECT_EQ(Occurrences(run.err,
                              "warning: 2 faces name a vertex that the file does not have; left "
                              "out\n"),
                  1u)
            << run.err;
    }
    const ProgramRun none = Render(folder, folder.Write("none.ply", ply({"0", "3 0 1 9"})));
    EXPECT_GT(none.status, 0) << none.err;
    EXPECT_EQ(Lines(none.err), 1u) << none.err;
    EXPECT_NE(none.err.find("no face is left"), std::string::npos) << none.err;
}

// The bytes as a gzip stream of one stored block.
std::string Gzipped(const std::string& bytes) {
    std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    gz.push_back('\x01');  // the last block, stored
    Append16(gz, static_cast<uint32_t>(bytes.size()));
    Append16(gz, static_cast<uint32_t>(~bytes.size() & 0xFFFF));
    gz += bytes;
    Append32(gz, Crc32(bytes));
    Append32(gz, static_cast<uint32_t>(bytes.size()));
    return gz;
}

std::string Utf16(const std::string& ascii) {
    std::string text("\xff\xfe", 2);
    for (const char c : ascii) {
        text.push_back(c);
        text.push_back('\0');
    }
    return text;
}

// An OFF file whose only face has 1,000 corners, on a circle.
std::string ThousandCornerOff() {
    constexpr int kCorners = 1000;
    std::ostringstream off;
    off << "OFF\n" << kCorners << " 1 0\n";
    for (int k = 0; k < kCorners; ++k)
        off << std::cos(6.283185307179586 * k / kCorners) << " "
            << std::sin(6.283185307179586 * k / kCorners) << " 0\n";
    off << kCorners;
    for (int k = 0; k < kCorners; ++k)
        off << " " << k;
    off << "\n";
    return off.str();
}

// A triangle as a glTF, its buffer the file binName beside it (the positions, three texture
// coordinates, then the image's bytes), textured by one image of those bytes; image holds the
// image's members, extra more members of the whole. Each member of the whole is a line of its
// own.
std::string TriangleGlTF(const ScopedTempFolder& folder, const std::string& binName,
                         const std::string& imageBytes = "",
                         const std::string& image = R"("bufferView":2,"mimeType":"image/png")",
                         const std::string& extra = "") {
    std::string bin;
    AppendFloats(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1});
    bin += imageBytes;
    folder.Write(binName, bin);
    return R"({"asset":{"version":"2.0"},"scene":0,
"scenes":[{"nodes":[0]}],
"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":0}]}],
"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
"textures":[{"source":0}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
{"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"}],
"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},
{"buffer":0,"byteOffset":60,"byteLength":)" +
           std::to_string(imageBytes.size()) + R"(}],
"buffers":[{"byteLength":)" +
           std::to_string(bin.size()) + R"(,"uri":")" + binName + R"("}],
"images":[{)" +
           image + "}]" + extra + "}\n";
}

// The glTF triangle with its positions stored as 16-bit integers, 0 and 1000, as the
// extension that lets a file store them so names.
std::string QuantizedTriangleGlTF(const ScopedTempFolder& folder) {
    std::string glTF = TriangleGlTF(folder, "quantized.bin", "", R"("uri":"skin.png")",
                                    R"(,
"extensionsUsed":["KHR_mesh_quantization"],"extensionsRequired":["KHR_mesh_quantization"])");
    std::string bin;
    for (const uint32_t value : {0, 0, 0, 1000, 0, 0, 0, 1000, 0})
        Append16(bin, value);
    bin.resize(36, '\0');
    AppendFloats(bin, {0, 0, 1, 0, 0, 1});
    folder.Write("quantized.bin", bin);
    const std::string floats =
        R"("componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0])";
    return glTF.replace(
        glTF.find(floats), floats.size(),
        R"("componentType":5123,"count":3,"type":"VEC3","min":[0,0,0],"max":[1000,1000,0])");
}

std::string Replaced(std::string text, const std::string& part, const std::string& by) {
    const std::size_t at = text.find(part);
    return at == std::string::npos ? text : text.replace(at, part.size(), by);
}

// A triangle as text compressed with bzip2 and with xz.
const std::string kBzip2Triangle(
    "\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\x14\x8b\xc2\x85\x00\x00\x0e\xd9\x80\x00\x10"
    "\x40\x00\x78\x00\x01\x00\x01\x00\x20\x00\x31\x0c\x08\x12\xa7\xea\x86\x9f\xaa\x6f\x13"
    "\xa8\xb0\xb7\x28\x35\x07\xc5\xdc\x91\x4e\x14\x24\x05\x22\xf0\xa1\x40",
    59);
const std::string kXzTriangle(
    "\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46\x02\x00\x21\x01\x1c\x00\x00\x00\x10"
    "\xcf\x58\xcc\xe0\x00\x1f\x00\x18\x5d\x00\x3b\x08\x02\x11\x02\x0a\x80\x5b\x9c\x91\xd6"
    "\x00\x57\xaf\xbe\x9d\x6f\x8d\xd0\xae\x4d\x9e\xbd\x00\x00\xd2\x82\x02\x14\x72\x61\x16"
    "\x71\x00\x01\x34\x20\x14\x66\xc2\xa0\x1f\xb6\xf3\x7d\x01\x00\x00\x00\x00\x04\x59\x5a",
    84);

// A model that the importer reads as holding no faces is refused with the importer's own
// reason, not "it has no faces": an FBX whose faces name a vertex it lacks, one whose array
// declares more values than memory holds (memory ran out, and what the read took is said) or
// than a container can, an OFF file whose only face the reader drops (said as the loss is);
// and a file that the importer cannot read as it is (compressed, an archive, UTF-16) given a
// model's name is said to be that. A reason is true: an OBJ of groups and a material but no
// face has no faces, one of lines no triangles (the material the reader could not find is no
// reason), an OBJ the reader refuses for a vertex line it cannot take names the line, a glTF
// of JSON that no reader takes says where the JSON fails, and one whose positions are
// integers under an extension the reader does not read says so.
TEST(ImporterLosses, ARefusalGivesTheImportersReasonOrWhatTheFileIs) {
    const ScopedTempFolder folder;
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    ASSERT_EQ(Render(folder, folder.Write("sound.fbx", Fbx({kSoundFbxVertices}))).status, 0);
    const std::string glTF = TriangleGlTF(folder, "triangle.bin");
    ASSERT_EQ(Render(folder, folder.Write("sound.gltf", glTF)).status, 0);
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"short.fbx", Fbx({kShortFbxVertices}), "polygon vertex index out of range"},
        {"huge.fbx", Fbx({"*99999999999 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}"}),
         "out of memory after the read "},
        {"huger.fbx", Fbx({"*4611686018427387904 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}"}),
         "huger.fbx: out of memory: the file declares more than the reader can hold"},
        {"gzip.obj", Gzipped(triangle), "it is compressed with gzip"},
        {"bzip2.obj", kBzip2Triangle, "it is compressed with bzip2"},
        {"xz.obj", kXzTriangle, "it is compressed with xz"},
        {"zip.obj", ZipArchive({{"model.obj", triangle}}), "it is a zip archive"},
        {"utf16.obj", Utf16(triangle), "it is text in UTF-16"},
        {"utf16-unmarked.obj", Utf16(triangle).substr(2), "it is text in UTF-16"},
        // The OFF reader calls a face of more than 9 corners one of zero indices.
        {"thousand.off", ThousandCornerOff(),
         "1 face of the OFF file has no corner or more than 9 corners; the reader left it out"},
        {"faceless.obj", "g a\nusemtl red\ng b\nv 0 0 0\nv 1 0 0\nv 0 1 0\n",
         "faceless.obj: it has no faces\n"},
        {"rgba.obj", "v 0 0 0\nv 1 0 0 1 0 0 1\nv 0 1 0\nf 1 2 3\n",
         "line 2 is a vertex of 7 numbers; the reader takes 3"},
        {"comma.gltf", Replaced(glTF, R"([{"nodes":[0]}])", R"([{"nodes":[0],}])"),
         "its JSON is not valid: a trailing comma at line 2, column 23"},
        {"cut.gltf", glTF.substr(0, glTF.find("\"textures\"")),
         "its JSON is not valid: the text ends at line 6 before the JSON does"},
        {"nan.gltf", Replaced(glTF, R"("min":[0,0,0])", R"("min":[NaN,0,0])"),
         "its JSON is not valid: \"NaN\", which JSON does not have, at line 7, column 82"},
        {"quantized.gltf", QuantizedTriangleGlTF(folder),
         "it needs the glTF extension KHR_mesh_quantization"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Render(folder, folder.Write(c.name, c.bytes));
        EXPECT_GT(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(Lines(run.err), 1u) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(std::string(c.name) + ": "), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    }
    // Lines alone are no triangles, whatever material the reader could not find.
    const ProgramRun lines =
        Render(folder, folder.Write("lines.obj", "usemtl red\nv 0 0 0\nv 1 0 0\nl 1 2\n"));
    EXPECT_GT(lines.status, 0) << lines.err;
    EXPECT_TRUE(
        lines.err.ends_with("the model has no triangles: " + folder.File("lines.obj") + "\n"))
        << lines.err;
}

// A model drawn is drawn with warnings that are so: an image of no bytes is said to be empty,
// by its name; an embedded image the file does not name is named by its place among the
// model's, not by the importer's "*0"; an extension the file requires that the reader does not
// read is said; and the OBJ reader's error for faces before any object line, which it draws
// all the same, is not said.
TEST(ImporterLosses, AWarningSaysWhatIsSo) {
    const ScopedTempFolder folder;
    folder.Write("ab.mtl", "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 0 1\n");
    const std::string square =
        "mtllib ab.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 2 4 3\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string said;  // the one warning, or none
    } cases[] = {
        {"empty.gltf",
         TriangleGlTF(folder, "empty.bin", "",
                      R"("bufferView":2,"mimeType":"image/png","name":"skin")"),
         "the file's image 0 (\"skin\") is empty; its materials keep their colour"},
        {"unnamed.gltf", TriangleGlTF(folder, "unnamed.bin", "not an image"),
         "the model's embedded image 0 cannot be decoded (unknown image type); its materials "
         "keep their colour"},
        {"required.gltf",
         TriangleGlTF(
             folder, "required.bin", "", R"("uri":"skin.png")",
             R"(,"extensionsRequired":["EXT_unknown_to_all"],"extensionsUsed":["EXT_unknown_to_all"])"),
         "the file needs the glTF extension EXT_unknown_to_all, which the reader does not read; "
         "drawn without it"},
        {"objectless.obj", square, ""},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Render(folder, folder.Write(c.name, c.bytes));
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_FALSE(run.picture.pixels.empty()) << c.name;
        if (c.said.empty())
            EXPECT_EQ(run.err.find("warning"), std::string::npos) << c.name << ": " << run.err;
        else
            EXPECT_EQ(Occurrences(run.err, "warning: " + c.said + "\n"), 1u)
                << c.name << ": " << run.err;
    }
    // Drawn whole: as the square with an object line before its faces.
    ExpectDrawnAs(Render(folder, folder.File("objectless.obj")),
                  Render(folder, folder.Write("object.obj", "o square\n" + square)),
                  "faces before any object line");
}

// Many materials that each name a missing texture, and that each have an opacity of 0, are
// two lines that count them and name the first few, however many; one is said as before.
TEST(ImporterLosses, WarningsOfManyTexturesAreOneLineWithACount) {
    const ScopedTempFolder folder;
    const auto model = [&](int materials) {
        std::string obj = "mtllib m" + std::to_string(materials) + ".mtl\n", library;
        for (int i = 0; i < materials; ++i) {
            const std::string n = std::to_string(i);
            obj += "v " + n + " 0 0\nv " + n + " 1 0\nv " + n + " 0 1\nusemtl m" + n + "\nf " +
                   std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " +
                   std::to_string(3 * i + 3) + "\n";
            library += "newmtl m" + n + "\nKd 1 0 0\nd 0\nmap_Kd t" + n + ".png\n";
        }
        folder.Write("m" + std::to_string(materials) + ".mtl", library);
        return folder.Write("m" + std::to_string(materials) + ".obj", obj);
    };
    const struct {
        int materials;
        const char* missing;
        const char* opaque;
    } cases[] = {
        {1, "the texture \"t0.png\" is missing; its materials keep their colour",
         "the material \"m0\" has an opacity of 0 and no opacity map; drawn opaque"},
        {2, "2 textures are missing, t0.png and t1.png; their materials keep their colour",
         "2 materials have an opacity of 0 and no opacity map, m0 and m1; drawn opaque"},
        {3, "3 textures are missing, t0.png, t1.png and t2.png; their materials keep their colour",
         "3 materials have an opacity of 0 and no opacity map, m0, m1 and m2; drawn opaque"},
        {5000,
         "5,000 textures are missing, t0.png, t1.png, t2.png and 4,997 more; their materials "
         "keep their colour",
         "5,000 materials have an opacity of 0 and no opacity map, m0, m1, m2 and 4,997 more; "
         "drawn opaque"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Render(folder, model(c.materials));
        EXPECT_EQ(run.status, 0) << c.materials << ": " << run.err;
        EXPECT_EQ(Occurrences(run.err, std::string("warning: ") + c.missing + "\n"), 1u)
            << c.materials << ": " << run.err.substr(0, 2000);
        EXPECT_EQ(Occurrences(run.err, std::string("warning: ") + c.opaque + "\n"), 1u)
            << c.materials << ": " << run.err.substr(0, 2000);
        EXPECT_LE(Lines(run.err), 4u) << c.materials << ": " << run.err.substr(0, 2000);
    }
}

}  // namespace
