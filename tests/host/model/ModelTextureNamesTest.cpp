// Textures that a model names in ways its importer loses, drawn or warned of through the
// renderer program as a user runs it: a model that names no skin (an MD2 model) wears the
// image beside it whose name begins with the model's own, and a texture name too long for the
// importer's strings is one warning line that says so, and a 3MF wears the textures that its
// package holds, which the importer names but does not embed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "tests/host/PcxFiles.h"
#include "tests/host/RunRenderer.h"
#include "tests/host/model/ZipFiles.h"
#include "tests/platform/LookPNG.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
using host_tests::RunRenderer;
namespace fs = std::filesystem;

template <typename T>
void Append(std::string& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// An MD2 model of a 10-unit box with texture coordinates, in one frame: a header of 17
// little-endian integers, the skin's name when it names one (64 bytes), the texture
// coordinates, the triangles (three vertex and three coordinate indices each), then the frame
// (a scale and an offset that take the byte positions to the model's, a name, four bytes a
// vertex) and one empty GL command list.
std::string BoxMD2(const std::string& skin = "") {
    constexpr int kSkinSize = 4;
    const int16_t coordinates[][2] = {
        {0, 0}, {kSkinSize, 0}, {kSkinSize, kSkinSize}, {0, kSkinSize}};
    const int16_t faces[][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::string texCoords, triangles, frame;
    for (const auto& st : coordinates) {
        Append(texCoords, st[0]);
        Append(texCoords, st[1]);
    }
    for (const auto& quad : faces) {
        const int16_t corner[2][3] = {{quad[0], quad[1], quad[2]}, {quad[0], quad[2], quad[3]}};
        const int16_t st[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < 2; ++t) {
            for (int i = 0; i < 3; ++i)
                Append(triangles, corner[t][i]);
            for (int i = 0; i < 3; ++i)
                Append(triangles, st[t][i]);
        }
    }
    for (const float scale : {10.0f / 255, 10.0f / 255, 10.0f / 255})
        Append(frame, scale);
    for (const float offset : {-5.0f, -5.0f, -5.0f})
        Append(frame, offset);
    frame.append("box\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    for (int v = 0; v < 8; ++v)
        for (const uint8_t byte : {uint8_t(v & 1 ? 255 : 0), uint8_t(v & 2 ? 255 : 0),
                                   uint8_t(v & 4 ? 255 : 0), uint8_t(0)})
            Append(frame, byte);
    std::string skins = skin;
    if (!skin.empty()) skins.resize(64, '\0');
    const int32_t header = 17 * 4;
    const int32_t ofsSkins = header;
    const int32_t ofsSt = ofsSkins + int32_t(skins.size());
    const int32_t ofsTris = ofsSt + int32_t(texCoords.size());
    const int32_t ofsFrames = ofsTris + int32_t(triangles.size());
    const int32_t ofsGLCommands = ofsFrames + int32_t(frame.size());
    const int32_t ofsEnd = ofsGLCommands + 4;
    std::string file = "IDP2";
    for (const int32_t field :
         {8, kSkinSize, kSkinSize, int32_t(frame.size()), skin.empty() ? 0 : 1, 8, 4, 12, 1, 1,
          ofsSkins, ofsSt, ofsTris, ofsFrames, ofsGLCommands, ofsEnd})
        Append(file, field);
    file += skins + texCoords + triangles + frame;
    Append(file, int32_t{0});
    return file;
}

constexpr uint8_t kSkinColour[3] = {40, 200, 60};

RgbaImage PlainImage(int side, const uint8_t* rgb) {
    RgbaImage image;
    image.width = image.height = side;
    for (int i = 0; i < side * side; ++i)
        image.pixels.insert(image.pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
    return image;
}

// A 24-bit BMP of one colour: rows bottom first, each padded to four bytes.
std::string PlainBMP(int side, const uint8_t* rgb) {
    const int rowBytes = (side * 3 + 3) / 4 * 4;
    std::string file = "BM";
    Append(file, int32_t(54 + rowBytes * side));
    Append(file, int32_t{0});
    Append(file, int32_t{54});
    for (const int32_t field : {40, side, side})
        Append(file, field);
    Append(file, int16_t{1});
    Append(file, int16_t{24});
    for (const int32_t field : {0, rowBytes * side, 2835, 2835, 0, 0})
        Append(file, field);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            file += {char(rgb[2]), char(rgb[1]), char(rgb[0])};
        file.append(std::size_t(rowBytes - side * 3), '\0');
    }
    return file;
}

// A PCX skin of one colour, its palette's index 7.
std::string PlainPCX(int side, const uint8_t* rgb) {
    host_tests::PcxPicture picture;
    picture.width = picture.height = side;
    picture.indices.assign(std::size_t(side) * side, 7);
    std::copy(rgb, rgb + 3, &picture.palette[3 * 7]);
    return host_tests::PcxFile(picture);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The picture's middle pixel, where the host's camera puts the model.
std::array<int, 3> Middle(const RgbaImage& picture) {
    const uint8_t* p = picture.At(picture.width / 2, picture.height / 2);
    return {p[0], p[1], p[2]};
}

bool ShowsSkin(const std::array<int, 3>& rgb) {
    return rgb[1] > 2 * rgb[0] && rgb[1] > 2 * rgb[2];
}

int Lines(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// The sample models' MD2 files stand beside their skins, "sydney.bmp" and "faerie2.bmp"
// (with "faerie-source.txt" beside it too): a generated box in their place wears the skin
// in Solid and Ray Traced, in PCX too (the format's own skins), whether the model names it or
// carries its name; an image whose name only begins with the model's letters is not its
// skin, and without one the model stays grey with a warning that it names no skin.
TEST(ModelTextureNames, AModelThatNamesNoSkinWearsTheImageBesideIt) {
    enum class Kind { Png, Bmp, Pcx };
    struct Case {
        const char* model;
        const char* skin;   // the skin the model names, or empty
        const char* image;  // none: nothing beside the model
        Kind kind;
        bool worn;
    } cases[] = {
        {"box.md2", "", "box.png", Kind::Png, true},
        {"box.md2", "", "box2.bmp", Kind::Bmp, true},
        {"Crate.md2", "", "CRATE_skin.bmp", Kind::Bmp, true},
        {"box.md2", "", "box.pcx", Kind::Pcx, true},
        {"box.md2", "models/box/skin.pcx", "skin.pcx", Kind::Pcx, true},
        {"f.md2", "", "faerie2.bmp", Kind::Bmp, false},
        {"box.md2", "", nullptr, Kind::Png, false},
    };
    for (const Case& c : cases)
        for (const char* mode : {"Solid", "Ray Traced"}) {
            const ScopedTempFolder folder;
            WriteFile(folder.File(c.model), BoxMD2(c.skin));
            // Files that carry the model's name but are no image are passed over.
            WriteFile(folder.File(fs::path(c.model).stem().string() + "-source.txt"),
                      "Box: a test model\n");
            std::string error;
            if (c.image != nullptr && c.kind == Kind::Bmp)
                WriteFile(folder.File(c.image), PlainBMP(4, kSkinColour));
            if (c.image != nullptr && c.kind == Kind::Pcx)
                WriteFile(folder.File(c.image), PlainPCX(4, kSkinColour));
            if (c.image != nullptr && c.kind == Kind::Png) {
                ASSERT_TRUE(WritePNGFile(folder.File(c.image), PlainImage(4, kSkinColour), error))
                    << error;
            }
            const std::string output = folder.File("out.png");
            std::string err;
            ASSERT_EQ(RunRenderer({folder.File(c.model), "--mode", mode, "--no-floor", "--size",
                                   "48x36", "--passes", "2", "-o", output},
                                  err),
                      0)
                << c.model << ": " << err;
            RgbaImage picture;
            ASSERT_TRUE(ReadImageFile(output, picture, error)) << error;
            const std::string look = std::string("md2-") + c.model + "-" +
                                     (c.image ? c.image : "none") + "-" +
                                     (mode[0] == 'S' ? "solid" : "rt") + ".png";
            kivtest::KeepLookPNG(look, picture.pixels.data(), picture.width, picture.height);
            const std::array<int, 3> middle = Middle(picture);
            const std::string what =
                std::string(c.model) + " beside " + (c.image ? c.image : "nothing") + " in " + mode;
            if (c.worn) {
                EXPECT_TRUE(ShowsSkin(middle))
                    << what << ": " << middle[0] << ", " << middle[1] << ", " << middle[2];
                EXPECT_EQ(err, "") << what;
            } else {
                EXPECT_FALSE(ShowsSkin(middle)) << what;
                EXPECT_EQ(Lines(err), 1) << what << ": " << err;
                EXPECT_NE(err.find("the model names no skin and no image beside it carries its "
                                   "name"),
                          std::string::npos)
                    << what << ": " << err;
            }
        }
}

namespace {

// A unit square facing the camera, in one material "paint" that maps the texture named.
std::string SquareOBJ(const std::string& library) {
    return "mtllib " + library +
           "\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "usemtl paint\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
}

// A glTF triangle whose one material "paint" wears the image of the URI, its buffer a data URI.
std::string TriangleGLTF(const std::string& uri) {
    // Positions (0,0,0) (1,0,0) (0,1,0), then texture coordinates (0,0) (1,0) (0,1), in base64.
    const std::string buffer =
        "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/";
    return R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":0}]}],)"
           R"("materials":[{"name":"paint","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
           R"("textures":[{"source":0}],"images":[{"uri":")" +
           uri + R"("}],"buffers":[{"byteLength":60,"uri":"data:application/octet-stream;base64,)" +
           buffer +
           R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
           R"({"buffer":0,"byteOffset":36,"byteLength":24}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
           R"("min":[0,0,0],"max":[1,1,0]},{"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"}]})";
}

// A path to "tex.png" beside the model, of the given length at least, made of "./" steps.
std::string LongNameOfTheTexture(std::size_t bytes) {
    std::string name;
    while (name.size() + std::strlen("tex.png") < bytes)
        name += "./";
    return name + "tex.png";
}

}  // namespace

// The importer keeps 1,023 bytes of a name: it drops an OBJ material library's longer texture
// statement and cuts a glTF image's URI. Either is one warning line that says the name was too
// long (naming the material where the model's own words reach the host); a name that fits,
// behind the statement's options, is still drawn.
TEST(ModelTextureNames, ANameTooLongForTheImporterIsOneWarning) {
    const uint8_t red[3] = {230, 20, 20};
    struct Case {
        const char* what;
        std::string model, library, modelText, libraryText;
        bool warned;
    } cases[] = {
        {"an OBJ's map of 1,047 bytes", "m.obj", "m.mtl", SquareOBJ("m.mtl"),
         "newmtl paint\nKd 0.5 0.5 0.5\nmap_Kd " + LongNameOfTheTexture(1047) + "\n", true},
        {"an OBJ's map of 1,024 bytes behind options", "m.obj", "m.mtl", SquareOBJ("m.mtl"),
         "newmtl paint\nKd 0.5 0.5 0.5\nmap_Kd -s 1 1 1 -clamp on " + LongNameOfTheTexture(1024) +
             "\n",
         true},
        {"an OBJ's map of 1,017 bytes behind options", "m.obj", "m.mtl", SquareOBJ("m.mtl"),
         "newmtl paint\nKd 0.5 0.5 0.5\nmap_Kd -s 1 1 1 " + LongNameOfTheTexture(1017) + "\n",
         false},
        {"a glTF image's URI of 1,047 bytes", "m.gltf", "",
         TriangleGLTF(LongNameOfTheTexture(1047)), "", true},
    };
    for (const Case& c : cases) {
        const ScopedTempFolder folder;
        WriteFile(folder.File(c.model), c.modelText);
        if (!c.library.empty()) WriteFile(folder.File(c.library), c.libraryText);
        std::string error;
        ASSERT_TRUE(WritePNGFile(folder.File("tex.png"), PlainImage(2, red), error)) << error;
        const std::string output = folder.File("out.png");
        std::string err;
        ASSERT_EQ(RunRenderer({folder.File(c.model), "--mode", "Solid", "--no-floor", "--size",
                               "32x24", "-o", output},
                              err),
                  0)
            << c.what << ": " << err;
        if (!c.warned) {
            EXPECT_EQ(err, "") << c.what;
            RgbaImage picture;
            ASSERT_TRUE(ReadImageFile(output, picture, error)) << error;
            const std::array<int, 3> middle = Middle(picture);
            EXPECT_GT(middle[0], 2 * middle[1]) << c.what << ": the texture is drawn";
            continue;
        }
        EXPECT_EQ(Lines(err), 1) << c.what << ": " << err;
        EXPECT_EQ(err.rfind("marvane-render: warning: the texture \"./././", 0), 0u)
            << c.what << ": " << err;
        EXPECT_NE(err.find("too long"), std::string::npos) << c.what << ": " << err;
        EXPECT_LT(err.size(), 300u) << c.what << ": the line shows the name's start only";
        if (c.model.ends_with(".obj")) {
            EXPECT_NE(err.find("\"paint\""), std::string::npos) << c.what << ": " << err;
        }
    }
}

// A backslash in a model's file name is a letter of the name, as this system's file names
// have it: the model keeps its material library beside it and that library's texture, as the
// same model does under a plain name; one in a folder's name leaves the folder as it is.
TEST(ModelTextureNames, ABackslashInTheModelsNameKeepsItsSideFiles) {
    const uint8_t red[3] = {230, 20, 20};
    for (const char* name :
         {"plain.obj", "a\\b.obj", "100%d %s %n\\back.obj", "sub\\folder/m.obj"}) {
        const ScopedTempFolder folder;
        const fs::path model = folder.File(name);
        fs::create_directories(model.parent_path());
        WriteFile(model, SquareOBJ("m.mtl"));
        WriteFile(model.parent_path() / "m.mtl", "newmtl paint\nKd 0.5 0.5 0.5\nmap_Kd tex.png\n");
        std::string error;
        ASSERT_TRUE(
            WritePNGFile((model.parent_path() / "tex.png").string(), PlainImage(2, red), error))
            << error;
        const std::string output = folder.File("out.png");
        std::string err;
        ASSERT_EQ(RunRenderer({model.string(), "--mode", "Solid", "--no-floor", "--size", "32x24",
                               "-o", output},
                              err),
                  0)
            << name << ": " << err;
        EXPECT_EQ(err, "") << name;
        RgbaImage picture;
        ASSERT_TRUE(ReadImageFile(output, picture, error)) << error;
        const std::array<int, 3> middle = Middle(picture);
        EXPECT_GT(middle[0], 2 * middle[1]) << name << ": the texture is drawn";
    }
}

namespace {

// A 3MF package of a unit square whose triangles wear the texture of that path through a
// texture group; where texture is given the package holds it under entryName.
std::string TexturedSquare3MF(const std::string& texturePath,
                              const std::optional<std::string>& texture,
                              const std::string& entryName, host_tests::ZipMethod method) {
    const std::string model =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
        "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\"><resources>\n"
        "<m:texture2d id=\"1\" path=\"" +
        texturePath +
        "\" contenttype=\"image/png\"/>\n<m:texture2dgroup id=\"2\" texid=\"1\"><m:tex2coord "
        "u=\"0\" v=\"0\"/><m:tex2coord u=\"1\" v=\"0\"/><m:tex2coord u=\"1\" v=\"1\"/>"
        "<m:tex2coord u=\"0\" v=\"1\"/></m:texture2dgroup>\n<object id=\"3\" type=\"model\">"
        "<mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
        "<vertex x=\"1\" y=\"1\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/></vertices>"
        "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"2\" p1=\"0\" p2=\"1\" "
        "p3=\"2\"/><triangle v1=\"0\" v2=\"2\" v3=\"3\" pid=\"2\" p1=\"0\" p2=\"2\" "
        "p3=\"3\"/></triangles></mesh></object>\n</resources><build><item objectid=\"3\"/>"
        "</build>"
        "</model>\n";
    std::vector<host_tests::ZipItem> parts;
    if (texture) parts.push_back({entryName, *texture});
    return host_tests::ThreeMfPackage(model, method, parts);
}

// How the package holds its parts: stored, deflated, or deflated with the texture's stream cut
// short of its last block.
enum class Packing { Stored, Deflated, TextureCutShort };

// The deflated archive with the stored block that holds those bytes no longer its stream's
// last: the stream ends before its data says it does.
std::string WithoutLastBlockMark(std::string archive, const std::string& bytes) {
    constexpr std::size_t kBlockHeader = 5;  // the mark, then the length and its complement
    const std::size_t at = archive.find(bytes);
    if (at != std::string::npos && at >= kBlockHeader) archive[at - kBlockHeader] = '\0';
    return archive;
}

// The share of the picture's pixels that differ from the other's by more than a few steps
// in some channel, and the share of those that show the skin.
struct Differing {
    double share = 0.0;
    double skin = 0.0;
};

Differing PixelsThatDiffer(const RgbaImage& picture, const RgbaImage& other) {
    int differing = 0, skin = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            const uint8_t* q = other.At(x, y);
            if (std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])}) <=
                8)
                continue;
            ++differing;
            skin += ShowsSkin({p[0], p[1], p[2]}) ? 1 : 0;
        }
    return {double(differing) / (picture.width * picture.height),
            differing > 0 ? double(skin) / differing : 0.0};
}

}  // namespace

// A 3MF's texture is a part of its package, which the importer names "*" and its path but
// does not embed: the texture is worn whether the package stores or deflates it, the square's
// pixels then of the skin's colour where the square with its texture left out is of its
// material's. A part of no bytes is said to be empty, one that is no image not to decode, one
// whose compressed data ends too soon not to read, and one the package does not hold to be
// missing, each by its path, and the square is drawn as it is with its texture left out.
TEST(ModelTextureNames, A3MFWearsTheTexturesItsPackageHolds) {
    using host_tests::ZipMethod;
    std::string error;
    std::string skin;
    {
        const ScopedTempFolder elsewhere;  // not beside the models, where a search would find it
        ASSERT_TRUE(WritePNGFile(elsewhere.File("skin.png"), PlainImage(4, kSkinColour), error))
            << error;
        skin = host_tests::Slurp(elsewhere.File("skin.png"));
    }
    const ScopedTempFolder folder;
    const std::string path = "/3D/Textures/skin.png", entry = "3D/Textures/skin.png";
    const auto render = [&](const std::string& name, const std::string& bytes, std::string& err) {
        WriteFile(folder.File(name), bytes);
        const std::string output = folder.File(name + ".png");
        EXPECT_EQ(RunRenderer({folder.File(name), "--mode", "Solid", "--size", "80x60", "--passes",
                               "1", "-o", output},
                              err),
                  0)
            << name << ": " << err;
        RgbaImage picture;
        EXPECT_TRUE(ReadImageFile(output, picture, error)) << name << ": " << error;
        kivtest::KeepLookPNG("3mf-" + name + ".png", picture.pixels.data(), picture.width,
                             picture.height);
        return picture;
    };
    // The square as it is drawn with its texture left out: in its material's colour.
    std::string leftOutErr;
    const RgbaImage leftOut = render(
        "left-out.3mf", TexturedSquare3MF(path, std::nullopt, "", ZipMethod::Stored), leftOutErr);
    ASSERT_FALSE(leftOut.pixels.empty()) << leftOutErr;
    ASSERT_FALSE(ShowsSkin(Middle(leftOut)));
    const struct {
        const char* name;
        std::optional<std::string> texture;  // none: the package holds no such part
        std::string entryName;
        Packing packing;
        std::string said;  // the one warning, or none where the texture is worn
    } cases[] = {
        {"stored.3mf", skin, entry, Packing::Stored, ""},
        {"deflated.3mf", skin, entry, Packing::Deflated, ""},
        {"cut.3mf", skin, entry, Packing::TextureCutShort,
         "the texture \"/3D/Textures/skin.png\" cannot be read from the package; its materials "
         "keep their colour"},
        {"empty.3mf", "", entry, Packing::Stored,
         "the file's image \"/3D/Textures/skin.png\" is empty; its materials keep their colour"},
        {"noimage.3mf", "not an image", entry, Packing::Stored,
         "the embedded texture \"/3D/Textures/skin.png\" cannot be decoded (unknown image type); "
         "its materials keep their colour"},
        {"missing.3mf", std::nullopt, entry, Packing::Stored,
         "the texture \"/3D/Textures/skin.png\" is missing; its materials keep their colour"},
        {"elsewhere.3mf", skin, "3D/Textures/other.png", Packing::Deflated,
         "the texture \"/3D/Textures/skin.png\" is missing; its materials keep their colour"},
    };
    for (const auto& c : cases) {
        std::string err;
        std::string package = TexturedSquare3MF(
            path, c.texture, c.entryName,
            c.packing == Packing::Stored ? ZipMethod::Stored : ZipMethod::Deflated);
        if (c.packing == Packing::TextureCutShort) package = WithoutLastBlockMark(package, skin);
        const RgbaImage picture = render(c.name, package, err);
        if (picture.pixels.empty()) continue;
        const Differing differing = PixelsThatDiffer(picture, leftOut);
        if (c.said.empty()) {
            EXPECT_EQ(err, "") << c.name;
            EXPECT_GT(differing.share, 0.1) << c.name << ": the square is drawn as without skin";
            EXPECT_GT(differing.skin, 0.95) << c.name << ": the square's pixels show the skin";
        } else {
            EXPECT_EQ(err, "marvane-render: warning: " + c.said + "\n") << c.name;
            EXPECT_EQ(differing.share, 0.0) << c.name << ": drawn as the square without skin";
        }
    }
}
