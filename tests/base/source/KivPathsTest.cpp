/*
 * Runs the path, marker-file and file helpers against real temporary folders and checks both what
 * they return and what they leave on disk. The fixture redirects the application and documents
 * folders through environment variables and the folder of ".running" files through the global
 * gCommonFolderBinaries. Tests outside the fixture use literal paths or a ScopedTempFolder of
 * their own, and one works beside the real executable. The last documents folder and the feature
 * answers are kept by the process and outlive a fixture, so the tests that touch them set them
 * first or use names of their own.
 */
#include "base/source/KivPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/PlatformFileSpec.h"
#include "platform/os/PlatformFolders.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// The application, documents and ".running" folders each redirected to a fresh folder.
class KivPathsTest : public ::testing::Test {
  protected:
    KivPathsTest()
        : mAppVariable(kPlatformAppDirVariable, mApp.Path()),
          mDocsVariable(kPlatformDocumentsDirVariable, mDocs.Path()) {
        // strcpy needs the path and its terminator to fit in the global array.
        std::strcpy(gCommonFolderBinaries, mCommon.Path().c_str());
    }
    // The array outlives the fixture, so it is emptied to keep a later test from inheriting this
    // folder.
    ~KivPathsTest() override { gCommonFolderBinaries[0] = '\0'; }

    void PutMarker(const std::string& name, const std::string& text) {
        WriteWholeFile(mApp.File(name), text);
    }

    // The order of these members matters: the folders are constructed before the variables that
    // take their paths, and at the end the variables are destroyed first, while the folders still
    // exist.
    ScopedTempFolder mApp;
    ScopedTempFolder mDocs;
    ScopedTempFolder mCommon;
    ScopedEnvironmentVariable mAppVariable;
    ScopedEnvironmentVariable mDocsVariable;
};

TEST(KivPathsMarkers, MarkerBesideTheRealExecutableIsFoundFromAnyWorkingFolder) {
    ScopedEnvironmentVariable noRedirection(kPlatformAppDirVariable, std::nullopt);
    // The executable's folder is shared between runs, so the process id keeps two running test
    // processes from using the same marker.
    const std::string name = "kiv_paths_test_marker_" + std::to_string(getpid()) + ".txt";
    const fs::path marker = fs::path(PlatformExecutablePath()).parent_path() / name;
    WriteWholeFile(marker.string(), "17\n");

    ScopedTempFolder elsewhere;
    fs::create_directories(elsewhere.File("deeper"));
    // A lookup relative to the working folder would miss the marker from each of these three
    // places.
    for (const std::string& folder :
         {elsewhere.Path(), elsewhere.File("deeper"), std::string("/")}) {
        ScopedWorkingFolder working(folder);
        EXPECT_TRUE(KivAskForCookieFile(name.c_str())) << folder;
        EXPECT_EQ(KivGetNumberFromCookieFile(name.c_str()), 17) << folder;
        EXPECT_EQ(std::string(KivAskForCookieFilePath(name.c_str())), marker.string());
    }
    // The marker lies outside the temporary folders, so it is removed by hand. The check after it
    // also shows that a found marker is not remembered: the disk is asked again.
    fs::remove(marker);
    EXPECT_FALSE(KivAskForCookieFile(name.c_str()));
}

TEST_F(KivPathsTest, FolderTextsEndInASeparator) {
    char text[kKivPathBufferBytes];
    KivGetCurrentAppPath(text, sizeof(text));
    EXPECT_EQ(std::string(text), mApp.Folder());
    KivGetCurrentFrameworksPath(text, sizeof(text));
    EXPECT_EQ(std::string(text), mApp.Folder() + "Frameworks/");
    EXPECT_EQ(std::string(KivGetCurrentUserDocFolder(text, sizeof(text))), mDocs.Folder());

    // Four bytes cannot hold the folder, and the result is an empty text, not its first three
    // characters.
    KivGetCurrentAppPath(text, 4);
    EXPECT_EQ(std::string(text), "") << "a cut folder would name another folder";
}

TEST_F(KivPathsTest, DocumentsFolderKeepsTheLastTextFound) {
    char text[kKivPathBufferBytes];
    // This call makes the fixture's folder the remembered one. Without it the fallback below could
    // only return whatever an earlier call had left.
    KivGetCurrentUserDocFolder(text, sizeof(text));
    {
        // The variable now names a folder that does not exist, so the previous answer is expected
        // again.
        ScopedEnvironmentVariable gone(kPlatformDocumentsDirVariable, mDocs.File("missing"));
        EXPECT_EQ(std::string(KivGetCurrentUserDocFolder(text, sizeof(text))), mDocs.Folder());
    }
    // Six bytes hold five characters and the terminator. Unlike the application path, the
    // documents folder is cut to fit, and a file name added to it is lost in the cut.
    char small[6];
    KivGetCurrentUserDocFolder(small, sizeof(small));
    EXPECT_EQ(std::string(small), mDocs.Folder().substr(0, 5));

    KivGetFileNameInCurrentUserDocFolder(text, "leaks.txt", sizeof(text));
    EXPECT_EQ(std::string(text), mDocs.File("leaks.txt"));
    KivGetFileNameInCurrentUserDocFolder(small, "leaks.txt", sizeof(small));
    EXPECT_EQ(std::string(small), mDocs.Folder().substr(0, 5));
}

// With a name of 4096 characters the helpers that open or test a file refuse, each with its own
// failure value: false, -1 or an empty text. KivAskForCookieFilePath still returns a text, cut to
// kKivMaxMarkerPathLength characters, so its result alone does not show that the marker can exist.
TEST_F(KivPathsTest, OverlongMarkerNameFailsAtOnce) {
    const std::string name(4096, 'm');
    EXPECT_FALSE(KivAskForCookieFile(name.c_str()));
    EXPECT_FALSE(KivAppendToCookieFile(name.c_str(), "x"));
    EXPECT_FALSE(KivClearCookieFile(name.c_str()));
    EXPECT_EQ(KivGetNumberFromCookieFile(name.c_str()), -1);
    EXPECT_EQ(KivGetStringFromCookieFile(name.c_str()), "");
    EXPECT_EQ(KivGetFullCookieFile(name.c_str()), "");
    const std::string path = KivAskForCookieFilePath(name.c_str());
    EXPECT_EQ(path.size(), kKivMaxMarkerPathLength);
    EXPECT_EQ(path, (mApp.Folder() + name).substr(0, kKivMaxMarkerPathLength));
}

// Leading blanks are skipped and reading stops at the first character that is not part of the
// number. A file that does not start with a number gives 0, as an empty one does; -1 stands for a
// missing file.
TEST_F(KivPathsTest, NumberMarkerReadsTheFirstDecimalInteger) {
    const struct {
        const char* text;
        int number;
    } cases[] = {{"42 apples", 42}, {"  -7\n", -7}, {"apples 42", 0}, {"", 0}};
    for (const auto& c : cases) {
        PutMarker("kiv_focal.txt", c.text);
        EXPECT_EQ(KivGetNumberFromCookieFile("kiv_focal.txt"), c.number) << '"' << c.text << '"';
    }
    EXPECT_EQ(KivGetNumberFromCookieFile("missing.txt"), -1);
}

// The line comes back without its newline. An empty first line, an empty file and a missing file
// all give the same empty text, so a caller cannot tell them apart by this result.
TEST_F(KivPathsTest, StringMarkerReadsTheFirstLine) {
    PutMarker("line.txt", "first line\nsecond line\n");
    EXPECT_EQ(KivGetStringFromCookieFile("line.txt"), "first line");
    PutMarker("line.txt", "\n");
    EXPECT_EQ(KivGetStringFromCookieFile("line.txt"), "");
    PutMarker("line.txt", "");
    EXPECT_EQ(KivGetStringFromCookieFile("line.txt"), "");
    EXPECT_EQ(KivGetStringFromCookieFile("missing.txt"), "");
}

// The limit of 1 << 20 = 1048576 bytes is inclusive. One byte more, a NUL or a byte from 0x80 up
// makes the whole text come back empty; nothing is cut or replaced.
TEST_F(KivPathsTest, FullMarkerIsOnlyASmallFileOfSevenBitText) {
    const std::string mebibyte(1 << 20, 'a');
    const struct {
        // A std::string is used so that the text can contain a NUL: built with the explicit length
        // 10, "nul", the NUL and "inside" all reach the file, where a plain literal would end
        // after three characters.
        std::string text;
        bool whole;
    } cases[] = {
        {"seed 42\nlevel 3\n", true},
        {mebibyte, true},
        {"", false},
        {mebibyte + "a", false},
        {"caf\xc3\xa9", false},
        {std::string("nul\0inside", 10), false},
        {std::string(1, '\x80'), false},
    };
    for (const auto& c : cases) {
        PutMarker("full.txt", c.text);
        EXPECT_EQ(KivGetFullCookieFile("full.txt"), c.whole ? c.text : "")
            << "size " << c.text.size();
    }
    EXPECT_EQ(KivGetFullCookieFile("missing.txt"), "");
    fs::create_directory(mApp.File("folder.txt"));
    EXPECT_EQ(KivGetFullCookieFile("folder.txt"), "");
}

// Appending creates the file when needed and ends each text with a newline.
TEST_F(KivPathsTest, AppendAndClearWriteTheMarker) {
    EXPECT_TRUE(KivAppendToCookieFile("log.txt", "one"));
    EXPECT_TRUE(KivAppendToCookieFile("log.txt", "two"));
    EXPECT_EQ(ReadWholeFile(mApp.File("log.txt")), "one\ntwo\n");
    // Clearing leaves an empty file in place instead of deleting it, and creates one that was
    // missing, so the marker exists afterwards either way.
    EXPECT_TRUE(KivClearCookieFile("log.txt"));
    EXPECT_EQ(ReadWholeFile(mApp.File("log.txt")), "");
    EXPECT_TRUE(KivClearCookieFile("fresh.txt"));
    EXPECT_TRUE(KivAskForCookieFile("fresh.txt"));
    EXPECT_FALSE(KivAppendToCookieFile("no/such/folder.txt", "x"));
}

// The first question about a name fixes its answer. The names must therefore not be used by other
// tests, whose earlier query would decide the result here.
TEST_F(KivPathsTest, FeatureAnswerIsKeptForTheLifeOfTheProcess) {
    const std::string present = "kiv_feature_present_" + std::to_string(getpid());
    const std::string absent = "kiv_feature_absent_" + std::to_string(getpid());
    PutMarker(present + ".txt", "");
    EXPECT_TRUE(KivIs3DFeatureAllowed(present.c_str()));
    EXPECT_FALSE(KivIs3DFeatureAllowed(absent.c_str()));

    // The disk now says the opposite for both names, yet both answers stay as first given.
    fs::remove(mApp.File(present + ".txt"));
    PutMarker(absent + ".txt", "");
    EXPECT_TRUE(KivIs3DFeatureAllowed(present.c_str()));
    EXPECT_FALSE(KivIs3DFeatureAllowed(absent.c_str()));
    EXPECT_TRUE(KivIs3DFeatureAllowed(nullptr));
}

// Creation succeeds only while no marker of that name exists, so its result tells the caller
// whether it was first. Deleting the marker makes the next creation succeed again.
TEST_F(KivPathsTest, RunningMarkerIsCreatedOnceUntilDeleted) {
    const std::string file = mCommon.File("render.running");
    EXPECT_FALSE(KivCheckIfAppCookieFileExists("render"));
    EXPECT_TRUE(KivCreateAppCookieFile("render"));
    EXPECT_TRUE(KivCheckIfAppCookieFileExists("render"));
    EXPECT_EQ(ReadWholeFile(file), "Running!\r\n");
    EXPECT_FALSE(KivCreateAppCookieFile("render"));

    EXPECT_TRUE(KivDeleteAppCookieFile("render"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(KivDeleteAppCookieFile("render")) << "nothing left to delete";
    EXPECT_TRUE(KivCreateAppCookieFile("render"));

    // The global may hold the folder with or without its final separator; both forms must lead to
    // the same file.
    std::strcat(gCommonFolderBinaries, "/");
    EXPECT_TRUE(KivCheckIfAppCookieFileExists("render")) << "folder with its separator";
}

TEST_F(KivPathsTest, RunningMarkerDeletionReportsFailure) {
    // A folder that is not empty takes the marker's name, so it cannot be removed as a file would
    // be. This is reported as false, whereas a marker that is merely absent counts as deleted.
    fs::create_directories(mCommon.File("stuck.running/inside"));
    EXPECT_FALSE(KivDeleteAppCookieFile("stuck"));
    EXPECT_FALSE(KivDeleteAppCookieFile(std::string(kKivCommonFolderBytes, 'n').c_str()));
    EXPECT_FALSE(KivCreateAppCookieFile("no/such/folder"));
}

// An empty folder text must not turn into a path at the root of the disk, which is what joining it
// with a separator and the name would give. Creation and lookup answer false, and deletion answers
// true because nothing is there.
TEST_F(KivPathsTest, RunningMarkersNeedAFolder) {
    gCommonFolderBinaries[0] = '\0';
    EXPECT_FALSE(KivCreateAppCookieFile("kiv_paths_root_probe"));
    EXPECT_FALSE(fs::exists("/kiv_paths_root_probe.running"));
    EXPECT_FALSE(KivCheckIfAppCookieFileExists("kiv_paths_root_probe"));
    EXPECT_TRUE(KivDeleteAppCookieFile("kiv_paths_root_probe"));
}

// Slash and backslash both separate, whichever comes last: "/a\\b/c" gives "c". A path ending in a
// separator has an empty name, and one without separators is returned whole.
TEST(KivPathPieces, FileNameIsTheTextAfterTheLastSeparator) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/a/b/c.txt", "c.txt"}, {"C:\\maps\\wood.png", "wood.png"}, {"/a\\b/c", "c"},
                 {"/a/b/", ""},           {"bare.txt", "bare.txt"},           {"", ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(KivGetFileNameFromPathC(c.path), c.name) << c.path;
}

// A dot at the first character does not count, and without a later dot the whole text is returned,
// so ".profile" and "noextension" come back unchanged. A caller must not take a non-null result as
// proof of an extension.
TEST(KivPathPieces, ExtensionIsTheLastDotAfterTheFirstCharacter) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {{"scene.tar.gz", ".gz"},
                 {"noextension", "noextension"},
                 {".profile", ".profile"},
                 {"a.", "."},
                 {"x", "x"}};
    for (const auto& c : cases)
        EXPECT_STREQ(KivGetExtensionFromPathC(c.path), c.extension) << c.path;
    EXPECT_EQ(KivGetExtensionFromPathC(""), nullptr);
    EXPECT_EQ(KivGetExtensionFromPathC(nullptr), nullptr);

    const unsigned short wide[] = {'a', '.', 'b', '.', 'c', 0};
    // The result points into the text passed in, at its second dot (index 3), so it is valid only
    // as long as that text.
    EXPECT_EQ(KivGetExtensionFromPath16(wide), wide + 3);
    const unsigned short empty[] = {0};
    EXPECT_EQ(KivGetExtensionFromPath16(empty), nullptr);
}

// The size counts the terminator, so 3 leaves room for "/a" out of "/a/b". The output is not
// written at all when there is no separator, when the only one is the first character, or when the
// size is 0.
TEST(KivPathPieces, DirectoryNameIsTheTextBeforeTheLastSeparator) {
    const struct {
        const char* path;
        unsigned int size;
        const char* folder;
    } cases[] = {{"/a/b/c.txt", 64, "/a/b"}, {"C:\\maps\\wood.png", 64, "C:\\maps"},
                 {"/a/b/c.txt", 3, "/a"},    {"/c.txt", 64, "untouched"},
                 {"c.txt", 64, "untouched"}, {"/a/b", 0, "untouched"}};
    for (const auto& c : cases) {
        char out[64] = "untouched";
        KivGetDirectoryNameFromPathC(out, c.path, c.size);
        EXPECT_STREQ(out, c.folder) << c.path << " in " << c.size;

        // The added 1 takes the terminator along into the wide copy.
        std::vector<unsigned short> wide(c.path, c.path + std::strlen(c.path) + 1);
        unsigned short wideOut[64] = {'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd', 0};
        KivGetDirectoryNameFromPath16(wideOut, wide.data(), c.size);
        EXPECT_EQ(std::string(wideOut, wideOut + std::strlen(c.folder)), c.folder);
        EXPECT_EQ(wideOut[std::strlen(c.folder)], 0);
    }
}

TEST(KivPathPieces, FolderSeparatorIsAppendedOnce) {
    for (const auto& [text, expected] : {std::pair{"", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}}) {
        // The buffer must have room for one more character than the text, since the separator is
        // written in place.
        char path[8];
        std::strcpy(path, text);
        KivAppendFolderSeparator(path);
        EXPECT_STREQ(path, expected);
    }
}

TEST(KivFiles, DeleteRemovesExactlyThePathGiven) {
    ScopedTempFolder folder;
    // The names "my" and "file.txt" are the two halves of "my file.txt" split at the space. Both
    // must survive, which shows that the path is taken as one name.
    for (const char* name : {"my file.txt", "my", "file.txt"})
        WriteWholeFile(folder.File(name), "x");
    EXPECT_EQ(KivDeleteFile(folder.File("my file.txt").c_str()), 0);
    EXPECT_FALSE(fs::exists(folder.File("my file.txt")));
    EXPECT_TRUE(fs::exists(folder.File("my")));
    EXPECT_TRUE(fs::exists(folder.File("file.txt")));

    fs::create_directories(folder.File("tree/branch"));
    WriteWholeFile(folder.File("tree/branch/leaf"), "x");
    fs::create_directories(folder.File("kept"));
    WriteWholeFile(folder.File("kept/inside"), "x");
    // The link lies inside the tree and points to a folder outside it: deleting the tree must
    // remove the link and leave its target's contents.
    fs::create_directory_symlink(folder.File("kept"), folder.File("tree/link"));
    EXPECT_EQ(KivDeleteFile(folder.File("tree").c_str()), 0);
    EXPECT_FALSE(fs::exists(folder.File("tree")));
    EXPECT_TRUE(fs::exists(folder.File("kept/inside"))) << "links are not followed";

    // Shell syntax in a path is plain text here. A path that does not exist counts as deleted and
    // gives 0, while an empty or null path is an error.
    EXPECT_EQ(KivDeleteFile(folder.File("missing; rm -rf kept").c_str()), 0);
    EXPECT_TRUE(fs::exists(folder.File("kept/inside")));
    EXPECT_NE(KivDeleteFile(""), 0);
    EXPECT_NE(KivDeleteFile(nullptr), 0);
}

// Missing parent folders are created too, and a folder that already exists is a success. A plain
// file at the path, or in place of a parent, makes the call fail.
TEST(KivFiles, EnsureDirectoryReportsWhetherTheFolderExists) {
    ScopedTempFolder folder;
    EXPECT_TRUE(KivEnsureDirectoryExists(folder.File("a b/c/d/").c_str()));
    EXPECT_TRUE(fs::is_directory(folder.File("a b/c/d")));
    EXPECT_TRUE(KivEnsureDirectoryExists(folder.File("a b/c").c_str())) << "existing";

    WriteWholeFile(folder.File("plain"), "x");
    EXPECT_FALSE(KivEnsureDirectoryExists(folder.File("plain").c_str()));
    EXPECT_FALSE(KivEnsureDirectoryExists(folder.File("plain/sub").c_str()));
    EXPECT_FALSE(KivEnsureDirectoryExists(("/" + std::string(2047, 'd')).c_str()));
    EXPECT_FALSE(KivEnsureDirectoryExists(nullptr));
}

TEST(KivFiles, SharedTextFileRoundTrips) {
    ScopedTempFolder folder;
    const std::string file = folder.File("shader.glsl");
    EXPECT_TRUE(KivSharedTextFileWrite(file.c_str(), "void main() {}\n"));
    char* text = KivSharedTextFileRead(file.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "void main() {}\n");
    // The reader hands over an array the caller owns and must release with delete[].
    delete[] text;

    EXPECT_TRUE(KivSharedTextFileWrite(file.c_str(), ""));
    // Null covers an empty file as well as a missing one, so null does not prove that the file is
    // absent.
    EXPECT_EQ(KivSharedTextFileRead(file.c_str()), nullptr) << "empty file";
    EXPECT_EQ(KivSharedTextFileRead(folder.File("missing").c_str()), nullptr);
    EXPECT_EQ(KivSharedTextFileRead(folder.Path().c_str()), nullptr) << "a folder";
    EXPECT_EQ(KivSharedTextFileRead(nullptr), nullptr);
    EXPECT_FALSE(KivSharedTextFileWrite(nullptr, "x"));
    EXPECT_FALSE(KivSharedTextFileWrite(folder.File("no/such").c_str(), "x"));
}

TEST_F(KivPathsTest, RawDumpsAreNumberedBesideTheApplication) {
    unsigned char bytes[] = {0, 1, 2, 255};
    WriteRawFileFromChunky(77, bytes, 4);
    WriteRawFileFromChunky(77, bytes, 2);
    std::vector<std::string> names = EntriesOf(mApp.Path());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    // The starting number is read from the first name instead of being assumed, because the
    // counter may already have advanced in this process. Only the step of one between the two
    // dumps is fixed.
    int first = -1;
    ASSERT_EQ(std::sscanf(names[0].c_str(), "tplugin_77_%d.raw", &first), 1);
    // The explicit length is needed because the data starts with a NUL.
    EXPECT_EQ(ReadWholeFile(mApp.File(names[0])), std::string("\0\1\2\xff", 4));
    EXPECT_EQ(names[1], "tplugin_77_" + std::to_string(first + 1) + ".raw");
    EXPECT_EQ(ReadWholeFile(mApp.File(names[1])), std::string("\0\1", 2));
}

TEST(KivFiles, PathFromSpecIsUtf16) {
    ScopedTempFolder folder;
    const std::string file = folder.File("caf\xc3\xa9 \xf0\x9f\x98\x80.psd");  // é and U+1F600
    WriteWholeFile(file, "x");
    PlatformFileSpecW spec{};
    ASSERT_TRUE(PlatformMakeFileRef(file.c_str(), spec.reference));

    unsigned short out[kKivSpecPathUnits];
    KivGetPathFromSpec(&spec, out);
    const std::string prefix = folder.Folder();
    std::vector<unsigned short> expected(prefix.begin(), prefix.end());
    // The two UTF-8 bytes of é become the single unit 0xE9. U+1F600 lies above 0xFFFF and takes a
    // surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give 0xD83D and lower
    // ten bits 0x200 give 0xDE00.
    expected.insert(expected.end(), {'c', 'a', 'f', 0xE9, ' ', 0xD83D, 0xDE00, '.', 'p', 's', 'd'});
    size_t length = 0;
    while (out[length] != 0)
        ++length;
    EXPECT_EQ(std::vector<unsigned short>(out, out + length), expected);

    fs::remove(file);
    KivGetPathFromSpec(&spec, out);
    EXPECT_EQ(out[0], 0) << "the object is gone";
    // The mark shows that a null spec leaves the output untouched, unlike a deleted file, which
    // empties it.
    out[0] = 'u';
    KivGetPathFromSpec(nullptr, out);
    EXPECT_EQ(out[0], 'u');
}

}  // namespace
