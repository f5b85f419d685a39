/*
 * Redirects descriptor 2 into a temporary file on construction and puts it back in Restore, which
 * also splits the collected text into lines. Lines() and the destructor both go through Restore,
 * and mSaved tells whether a capture is still running.
 */
#include "host/StandardErrorCapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace marvane_host {

namespace {

constexpr int kStandardError = 2;

}  // namespace

StandardErrorCapture::StandardErrorCapture() {
    char pattern[] = "/tmp/marvane-stderr-XXXXXX";
    mFile = mkstemp(pattern);
    if (mFile < 0) return;
    // The open descriptor keeps the file alive without its name, so nothing is left in the folder
    // even if the process dies.
    unlink(pattern);
    // Text buffered before the capture must leave now, or it would land in the file.
    std::cerr.flush();
    std::fflush(stderr);
    mSaved = dup(kStandardError);
    if (mSaved < 0 || dup2(mFile, kStandardError) < 0) {
        if (mSaved >= 0) close(mSaved);
        mSaved = -1;
        close(mFile);
        mFile = -1;
    }
}

StandardErrorCapture::~StandardErrorCapture() {
    Restore();
}

void StandardErrorCapture::Restore() {
    // A failed constructor leaves -1 here as well, so there is nothing to undo.
    if (mSaved < 0) return;
    // This flush must precede dup2, while descriptor 2 still leads to the file, or buffered text
    // would miss the capture.
    std::cerr.flush();
    std::fflush(stderr);
    dup2(mSaved, kStandardError);
    close(mSaved);
    mSaved = -1;
    std::string text;
    char chunk[512];
    // Descriptor 2 shared this file's position, which stands after the last write, so reading
    // needs a rewind.
    if (lseek(mFile, 0, SEEK_SET) == 0)
        for (ssize_t got; (got = read(mFile, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(got));
    close(mFile);
    mFile = -1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a line feed and then runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty()) mLines.push_back(std::move(line));
        start = end + 1;
    }
}

std::vector<std::string> StandardErrorCapture::Lines() {
    Restore();
    return mLines;
}

}  // namespace marvane_host
