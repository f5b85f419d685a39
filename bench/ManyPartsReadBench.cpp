// A model of many parts against the same triangles in one part, read and drawn through
// marvane-render (Solid at 160 x 120, one pass), in seconds: OBJ files of 12,500, 25,000,
// 50,000 and 100,000 triangles, one object line ("o NAME") or one group line ("g NAME")
// before each triangle, or none. The many-part files are wanted at most 2 x the one-part file
// of the same size. The three files of a size are run in turn, the median of three rounds
// each; nothing here is a test.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchMachineLoad.h"
#include "bench/WallClockRounds.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 3;
constexpr int kSizes[] = {12500, 25000, 50000, 100000};
constexpr double kWantedRatio = 2.0;

class TemporaryFolder {
  public:
    TemporaryFolder()
        : mPath(fs::temp_directory_path() / ("marvane-many-parts-" + std::to_string(getpid()))) {
        fs::create_directories(mPath);
    }
    ~TemporaryFolder() { fs::remove_all(mPath); }
    const fs::path& Path() const { return mPath; }

  private:
    fs::path mPath;
};

// Triangles on a grid of unit cells, each line of parts before its triangle (none for "").
fs::path WriteTriangles(const fs::path& folder, int triangles, const std::string& keyword) {
    const fs::path path = folder / ((keyword.empty() ? std::string("one") : keyword) +
                                    std::to_string(triangles) + ".obj");
    std::ofstream file(path);
    constexpr int kColumns = 316;
    for (int t = 0; t < triangles; ++t) {
        const int x = t % kColumns, y = t / kColumns;
        file << "v " << x << ' ' << y << " 0\nv " << x + 0.9 << ' ' << y << " 0\nv " << x << ' '
             << y + 0.9 << " 0\n";
    }
    for (int t = 0; t < triangles; ++t) {
        if (!keyword.empty()) file << keyword << " part" << t << '\n';
        file << "f " << 3 * t + 1 << ' ' << 3 * t + 2 << ' ' << 3 * t + 3 << '\n';
    }
    return path;
}

double SecondsToDraw(const fs::path& model, const fs::path& picture) {
    const std::string command = "'" + std::string(MARVANE_RENDER_PATH) + "' '" + model.string() +
                                "' --size 160x120 --mode Solid --passes 1 -o '" + picture.string() +
                                "' >/dev/null 2>&1";
    int status = 0;
    const double ms = bench_timing::Milliseconds([&] { status = std::system(command.c_str()); });
    if (status != 0)
        std::fprintf(stderr, "marvane-render %s ended with %d\n", model.c_str(), status);
    return ms / 1000.0;
}

}  // namespace

int main() {
    const TemporaryFolder folder;
    const fs::path picture = folder.Path() / "picture.png";
    std::printf("%-12s %12s %12s %12s %10s %10s\n", "triangles", "one part s", "o lines s",
                "g lines s", "o / one", "g / one");
    bool within = true;
    for (const int size : kSizes) {
        const fs::path files[3] = {WriteTriangles(folder.Path(), size, ""),
                                   WriteTriangles(folder.Path(), size, "o"),
                                   WriteTriangles(folder.Path(), size, "g")};
        std::vector<double> seconds[3];
        for (int round = 0; round < kRounds; ++round)
            for (int f = 0; f < 3; ++f)
                seconds[f].push_back(SecondsToDraw(files[f], picture));
        double median[3];
        for (int f = 0; f < 3; ++f)
            median[f] = bench_timing::Median(seconds[f]);
        std::printf("%-12d %12.2f %12.2f %12.2f %10.2f %10.2f\n", size, median[0], median[1],
                    median[2], median[1] / median[0], median[2] / median[0]);
        within = within && median[1] <= kWantedRatio * median[0] &&
                 median[2] <= kWantedRatio * median[0];
    }
    std::printf("Many parts within %.0f x one part at every size: %s\n", kWantedRatio,
                within ? "yes" : "no");
    bench_load::PrintMachineLoad();
    return 0;
}
