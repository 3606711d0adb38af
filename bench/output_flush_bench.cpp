// output_flush_bench FOLDER [ROUNDS]
//
// What flushing every output to the disk before it is renamed into place costs a folder run:
// runs FOLDER's gallery ROUNDS times (default 7) with the flush and as often without it,
// alternating, and prints the median wall time of each and the difference per written file.
// FOLDER's gallery is rewritten each time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/Jobs.h>
#include <pixelquarry/ProgressDisplay.h>

#include "files/FileIo.h"
#include "files/Listing.h"
#include "files/OutputFile.h"

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double RunOnce(const std::string& folder, bool flush) {
    pq::SetFlushOutputs(flush);
    pq::NoProgress progress;
    const auto start = std::chrono::steady_clock::now();
    pq::RunOptions options;
    options.jobs = pq::DefaultJobCount();
    pq::GalleryRun(std::move(options))
        .ProcessRequest(pq::FolderSet::OneFolder(folder), pq::GallerySettings{}, progress);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: output_flush_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    try {
        pq::UniqueFd dir = pq::EnterFolder(folder);
        std::size_t photos = 0;
        for (const std::string& name : pq::ListJpegFiles(dir.get()))
            photos += !pq::IsSkippedName(name);
        const std::size_t files = photos + 4;
        RunOnce(folder, true);  // warm the page cache and write the gallery once
        std::vector<double> with, without;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which comes first, so a busy moment of the machine hits both alike.
            if (round % 2 == 0) {
                with.push_back(RunOnce(folder, true));
                without.push_back(RunOnce(folder, false));
            } else {
                without.push_back(RunOnce(folder, false));
                with.push_back(RunOnce(folder, true));
            }
        }
        const double a = Median(with), b = Median(without);
        std::printf("%zu photos, %zu files written per run, %d rounds\n", photos, files, rounds);
        std::printf("median with flush:    %.1f ms\n", a);
        std::printf("median without flush: %.1f ms\n", b);
        std::printf("flush costs %.1f ms per run (%.0f%%), %.2f ms per file\n", a - b,
                    100.0 * (a - b) / b, (a - b) / static_cast<double>(files));
    } catch (const pq::Failure& failure) {
        std::fprintf(stderr, "output_flush_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
