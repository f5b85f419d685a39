// Building GLSL programs in the real offscreen context: the driver's logs in the error
// text, the failure reports that the marker file "log_glsl.txt" switches on, and the
// fixed attribute locations.

#include "opengl_core/KivGLSL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "opengl_core/KivGLNames.h"
#include "platform/os/PlatformFolders.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

// Both attributes feed an output. An attribute that the linked program does not use would have no
// location to query.
const std::string kGoodVertex =
    "#version 120\n\nattribute vec4 kiv_position;\nattribute vec4 kiv_color;\n"
    "varying vec4 c;\nvoid main() { c = kiv_color; gl_Position = kiv_position; }\n";
const std::string kGoodFragment =
    "#version 120\n\nvarying vec4 c;\nvoid main() { gl_FragColor = c; }\n";
// The undeclared name is distinctive, so finding it in the error text shows that the driver's own
// log was copied there.
const std::string kBrokenFragment =
    "#version 120\n\nvoid main() { gl_FragColor = undeclaredColour; }\n";
const std::string kBrokenVertex = "#version 120\n\nvoid main() { gl_Position = 1.0 +; }\n";
// Compiles, but reads a varying that the vertex stage never writes: a link error.
const std::string kUnmatchedFragment =
    "#version 120\n\nvarying vec4 neverWritten;\nvoid main() { gl_FragColor = neverWritten; }\n";

// Counts matches that do not overlap, since each search resumes after the previous match. The
// piece must not be empty, or the search would never advance.
int Occurrences(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The length check comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The marker file beside a stand-in application folder, and a stand-in documents folder.
class GLSLReports : public GLTestContext {
  protected:
    // The file is empty: its presence in the application folder is what turns the reports on, not
    // its content.
    void PlaceMarker() { WriteWholeFile(mApp.File(kKivGLSLReportMarker), ""); }
    // Directory order is not guaranteed, so the names are sorted. For one build this puts the
    // error report first, then the fragment source, then the vertex source.
    std::vector<std::string> Reports() const {
        std::vector<std::string> names = EntriesOf(mDocuments.Path());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declaration order matters: the folders must exist before the variables below take their
    // paths, and members are destroyed in reverse, so the variables go before the folders do.
    ScopedTempFolder mApp;
    ScopedTempFolder mDocuments;
    ScopedEnvironmentVariable mAppDir{kPlatformAppDirVariable, mApp.Folder()};
    ScopedEnvironmentVariable mDocumentsDir{kPlatformDocumentsDirVariable, mDocuments.Folder()};
};

// The vertex stage compiles first and leaves its log, then the fragment stage fails and adds a
// second one. With no marker in place the report flag stays false and no file is written.
TEST_F(GLSLReports, BrokenFragmentGivesNoObjectAndBothCompileLogs) {
    const unsigned program = CreateGLSLProgram(kGoodVertex, kBrokenFragment);
    EXPECT_EQ(program, kInvalidGLName);
    const std::string text = gGLSLErrorMessages;
    EXPECT_EQ(Occurrences(text, "COMPILE LOG:\n"), 2);
    EXPECT_TRUE(EndsWith(text,
                         "\n-------------------------------\n"
                         "ERROR: Fragment compilation failed, bad GLSL program."))
        << text;
    // The driver names the culprit in the fragment log.
    EXPECT_NE(text.find("undeclaredColour"), std::string::npos) << text;
    EXPECT_FALSE(gErrorReport);
    EXPECT_TRUE(Reports().empty());
    ExpectNoGLError();
}

TEST_F(GLSLReports, EachStageThatFailsNamesItself) {
    EXPECT_EQ(CreateGLSLProgram(kBrokenVertex, kGoodFragment), kInvalidGLName);
    std::string text = gGLSLErrorMessages;
    // A vertex failure ends the build before the fragment stage is compiled, so there is a single
    // log.
    EXPECT_EQ(Occurrences(text, "COMPILE LOG:\n"), 1);
    EXPECT_TRUE(EndsWith(text, "ERROR: Vertex compilation failed, bad GLSL program.")) << text;

    EXPECT_EQ(CreateGLSLProgram(kGoodVertex, kUnmatchedFragment), kInvalidGLName);
    text = gGLSLErrorMessages;
    // Two and not three: the text starts afresh with each build instead of growing from the
    // previous one.
    EXPECT_EQ(Occurrences(text, "COMPILE LOG:\n"), 2);
    EXPECT_TRUE(text.find("LINK LOG:\n") != std::string::npos) << text;
    EXPECT_TRUE(EndsWith(text, "ERROR: Link Failed.")) << text;
    ExpectNoGLError();
}

TEST_F(GLSLReports, MarkerLeavesThreeNumberedFilesForABadProgramAndNoneForAGoodOne) {
    PlaceMarker();
    unsigned good = CreateGLSLProgram(kGoodVertex, kGoodFragment);
    EXPECT_NE(good, kInvalidGLName);
    // The flag follows the marker, not the outcome: it is set even though this build succeeded and
    // wrote nothing.
    EXPECT_TRUE(gErrorReport);
    EXPECT_TRUE(Reports().empty());

    EXPECT_EQ(CreateGLSLProgram(kGoodVertex, kBrokenFragment), kInvalidGLName);
    const std::vector<std::string> names = Reports();
    // Asserted rather than expected, because the lines below index the three names.
    ASSERT_EQ(names.size(), 3u);
    const std::string head = "glsl_error_report_", tail = ".txt";
    // A reverse search limited to position 0 can match just at the start, which makes this a
    // prefix test.
    ASSERT_EQ(names[0].rfind(head, 0), 0u) << names[0];
    ASSERT_TRUE(EndsWith(names[0], tail)) << names[0];
    // Cuts out what lies between head and tail: glsl_error_report_12.txt would give 12. The number
    // is taken from the file name, so the test does not depend on how many builds ran before it.
    const std::string n = names[0].substr(head.size(), names[0].size() - head.size() - tail.size());
    ASSERT_FALSE(n.empty());
    ASSERT_EQ(n.find_first_not_of("0123456789"), std::string::npos) << names[0];
    EXPECT_EQ(names[1], "glsl_fragment_bad_shader_" + n + ".txt");
    EXPECT_EQ(names[2], "glsl_vertex_bad_shader_" + n + ".txt");
    EXPECT_EQ(ReadWholeFile(mDocuments.File(names[2])), kGoodVertex);
    EXPECT_EQ(ReadWholeFile(mDocuments.File(names[1])), kBrokenFragment);
    EXPECT_EQ(ReadWholeFile(mDocuments.File(names[0])), std::string(gGLSLErrorMessages));

    // The next build has the next number; once good, only its own files go.
    EXPECT_EQ(CreateGLSLProgram(kBrokenVertex, kGoodFragment), kInvalidGLName);
    // The second failure adds three files beside the first three, so an earlier report is not
    // overwritten.
    EXPECT_EQ(Reports().size(), 6u);
    EXPECT_TRUE(ReadWholeFile(
        mDocuments.File("glsl_error_report_" + std::to_string(std::stoi(n) + 1) + ".txt")));
    DeleteGLSLProgram(good);
    ExpectNoGLError();
}

TEST_F(GLSLReports, GoodProgramBindsTheFixedAttributeLocationsDespiteAStaleError) {
    glEnable(0xFFFF);  // leaves GL_INVALID_ENUM pending
    unsigned program = CreateGLSLProgram(kGoodVertex, kGoodFragment);
    ASSERT_NE(program, kInvalidGLName) << gGLSLErrorMessages;
    EXPECT_EQ(glGetAttribLocation(program, "kiv_position"), 0);
    EXPECT_EQ(glGetAttribLocation(program, "kiv_color"), 1);
    const std::string text = gGLSLErrorMessages;
    // A successful build also leaves both compile logs in the text, so an empty text is not the
    // sign of success; the missing ERROR is.
    EXPECT_EQ(Occurrences(text, "COMPILE LOG:\n"), 2);
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;

    // The variable is passed by reference and set to the invalid name, which is what makes the
    // repeated call below harmless.
    DeleteGLSLProgram(program);
    EXPECT_EQ(program, kInvalidGLName);
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    DeleteGLSLProgram(program);  // no object: no GL call, still no object
    EXPECT_EQ(program, kInvalidGLName);
    // Nothing in this test reads the pending error itself, so an empty error state here means that
    // the build consumed it.
    ExpectNoGLError();
}

TEST(GLSLText, VersionLineAndErrorTextLimit) {
    std::string empty;
    AttachGLSLVersionSpecificationToShaderString(empty);
    EXPECT_EQ(empty, "#version 120\n\n");

    // The buffer is global and may hold text from an earlier build, so it is emptied before the
    // limit is measured.
    gGLSLErrorMessages[0] = '\0';
    const std::string fill(kKivGLSLErrorTextBytes + 100, 'e');
    AppendToGLSLErrorString(fill.c_str());
    // One byte is kept for the terminator, so a text 100 characters longer than the buffer is cut
    // to kKivGLSLErrorTextBytes - 1.
    EXPECT_EQ(std::string(gGLSLErrorMessages), fill.substr(0, kKivGLSLErrorTextBytes - 1));
    // Appending to a full buffer drops the new text and leaves the length unchanged.
    AppendToGLSLErrorString("more");
    EXPECT_EQ(std::string(gGLSLErrorMessages).size(), kKivGLSLErrorTextBytes - 1);
}

}  // namespace
