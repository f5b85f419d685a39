/*
 * Checks how the application, frameworks and documents folders are looked up, and how a file
 * reference is made from a path and turned back into one. The folder tests first set or unset the
 * environment variables that steer a lookup, then compare the answer, which ends in a slash when
 * there is one. The reference tests create real files, because a reference is refused for a path
 * that names nothing and stops giving its path once the object is gone.
 */
#include "platform/os/PlatformFolders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/PlatformFileSpec.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

TEST(PlatformFolders, ApplicationFolderHoldsTheRunningExecutable) {
    ScopedEnvironmentVariable noRedirection(kPlatformAppDirVariable, std::nullopt);
    const std::string executable = PlatformExecutablePath();
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ(executable.front(), '/');
    // equivalent() compares the files themselves rather than their spelling, so a symbolic link in
    // the path does not matter.
    EXPECT_TRUE(std::filesystem::equivalent(executable, "/proc/self/exe"));

    const std::string folder = PlatformApplicationFolder();
    // parent_path() drops the final separator, so /a/b/test gives /a/b and the slash has to be
    // added back.
    EXPECT_EQ(folder, std::filesystem::path(executable).parent_path().string() + "/");
    EXPECT_EQ(PlatformFrameworksFolder(), folder + "Frameworks/");
}

TEST(PlatformFolders, VariablesRedirectEveryFolderWithATrailingSeparator) {
    // The documents variable needs a folder that exists, since a missing one makes the lookup
    // answer an empty string. /opt/host is only compared as text and is not created here.
    ScopedTempFolder documents;
    ScopedEnvironmentVariable app(kPlatformAppDirVariable, "/opt/host");
    ScopedEnvironmentVariable frameworks(kPlatformFrameworksDirVariable, "/opt/host/libs/");
    ScopedEnvironmentVariable docs(kPlatformDocumentsDirVariable, documents.Path());
    EXPECT_EQ(PlatformApplicationFolder(), "/opt/host/");
    EXPECT_EQ(PlatformFrameworksFolder(), "/opt/host/libs/");
    EXPECT_EQ(PlatformDocumentsFolder(), documents.Folder());
}

TEST(PlatformFolders, EmptyVariableCountsAsUnset) {
    ScopedEnvironmentVariable unset(kPlatformAppDirVariable, std::nullopt);
    const std::string unredirected = PlatformApplicationFolder();
    // Covers the same variable as the guard above; locals are destroyed in reverse order, so this
    // one ends first.
    ScopedEnvironmentVariable empty(kPlatformAppDirVariable, "");
    EXPECT_EQ(PlatformApplicationFolder(), unredirected);
}

TEST(PlatformFolders, DocumentsFolderIsLookedUpWithoutCreatingIt) {
    ScopedTempFolder root;
    ScopedEnvironmentVariable docs(kPlatformDocumentsDirVariable, root.File("missing"));
    EXPECT_EQ(PlatformDocumentsFolder(), "");
    EXPECT_FALSE(std::filesystem::exists(root.File("missing")));
}

TEST(PlatformFolders, DocumentsFolderFollowsTheUserDirsFileThenTheHomeFolder) {
    ScopedTempFolder home;
    ScopedEnvironmentVariable noRedirection(kPlatformDocumentsDirVariable, std::nullopt);
    // HOME and XDG_CONFIG_HOME both point into the temporary folder, so the settings of the user
    // running the tests cannot decide the result.
    ScopedEnvironmentVariable homeVariable("HOME", home.Path());
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", home.File("config"));
    std::filesystem::create_directories(home.File("config"));
    std::filesystem::create_directories(home.File("Papers"));
    std::filesystem::create_directories(home.File("Documents"));

    EXPECT_EQ(PlatformDocumentsFolder(), home.File("Documents/")) << "no user-dirs file";

    WriteWholeFile(home.File("config/user-dirs.dirs"),
                   "# written by xdg-user-dirs-update\n"
                   "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Papers differs from the default Documents, so this answer can only come from the file, with
    // its comment and desktop lines passed over and $HOME expanded.
    EXPECT_EQ(PlatformDocumentsFolder(), home.File("Papers/"));

    WriteWholeFile(home.File("config/user-dirs.dirs"),
                   "XDG_DOCUMENTS_DIR=\"" + home.File("Documents") + "\"\n");
    EXPECT_EQ(PlatformDocumentsFolder(), home.File("Documents/")) << "absolute value";

    // Documents is both the folder the file names and the default under the home folder, so
    // nothing is left to answer. Papers still exists but is no longer named.
    std::filesystem::remove(home.File("Documents"));
    EXPECT_EQ(PlatformDocumentsFolder(), "") << "the named folder is gone";
}

TEST(PlatformFileSpec, ReferenceGivesItsPathWhileTheObjectExists) {
    ScopedTempFolder folder;
    const std::string file = folder.File("picture with blanks.psd");
    WriteWholeFile(file, "x");

    PlatformFileSpecW spec{};
    ASSERT_TRUE(PlatformMakeFileRef(file.c_str(), spec.reference));
    char path[2048];
    ASSERT_TRUE(PlatformFileRefMakePath(spec.reference, path, sizeof(path)));
    EXPECT_EQ(std::string(path), file);
    // A capacity of file.size() holds the characters but not the terminating zero, so it is one
    // byte short.
    EXPECT_FALSE(PlatformFileRefMakePath(spec.reference, path, file.size())) << "no room";

    std::filesystem::remove(file);
    EXPECT_FALSE(PlatformFileRefMakePath(spec.reference, path, sizeof(path)));
}

TEST(PlatformFileSpec, RefusesPathsThatNameNoObject) {
    ScopedTempFolder folder;
    PlatformFileRef reference{};
    EXPECT_FALSE(PlatformMakeFileRef(nullptr, reference));
    EXPECT_FALSE(PlatformMakeFileRef("relative/name", reference));
    EXPECT_FALSE(PlatformMakeFileRef(folder.File("missing").c_str(), reference));
    // Repeated slashes are an absolute path to the root folder, which exists, so the length is
    // what is left to refuse.
    EXPECT_FALSE(PlatformMakeFileRef(std::string(kPlatformFileRefBytes, '/').c_str(), reference));
    // The reference started zeroed and still reads as an empty path, so the four refusals left no
    // partial path in it.
    EXPECT_EQ(reference.path[0], '\0');

    char path[16];
    // With every byte a slash no zero ends the path, so a reader must stop at the array's bound.
    std::fill(std::begin(reference.path), std::end(reference.path), '/');
    EXPECT_FALSE(PlatformFileRefMakePath(reference, path, sizeof(path))) << "unterminated";
}

}  // namespace
