// rename_window_bench FOLDER [PHOTOS] [ROUNDS] [BYTES]
//
// How long a folder's renames last: the only moment at which a kill or a power loss can leave a
// folder with files of two runs. Makes FOLDER (which must not exist) with the outputs of a
// gallery of PHOTOS photographs (default 2000): a thumbnail of BYTES bytes each (default 3500,
// about a 90 x 90 thumbnail), the three pages and the banner. Then, ROUNDS times (default 7),
// writes a new copy of every output to its temporary file and times the batch's PutInPlace
// (OutputBatch, the run's own code), once over the earlier gallery (each file exchanged with the
// earlier one, which is removed after the last exchange) and once into an empty folder (a first
// run: renames alone). The flushes are left out (SetFlushOutputs(false)): the syncfs comes
// before the first rename and the folder's fsync after the last, outside the window. Prints
// the median and the range of each.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>

#include "files/FileIo.h"
#include "files/OutputFile.h"

namespace {

std::vector<std::string> GalleryNames(int photos) {
    // In the order a run adds them.
    std::vector<std::string> names = {"index.html", "thumb_info.html"};
    for (int k = 0; k < photos; ++k)
        names.push_back("thumb_IMG_" + std::to_string(10000 + k) + ".jpg");
    names.push_back("thumbs.html");
    names.push_back("pixelquarry.jpg");
    return names;
}

// Writes every output to its temporary file and times the batch putting them in place, in ms.
double PutInPlaceOnce(const std::string& folder, const std::vector<std::string>& names,
                      const std::string& bytes) {
    pq::UniqueFd dir = pq::EnterFolder(folder);
    pq::OutputBatch batch(dir.get());
    for (const std::string& name : names)
        batch.Add(pq::StartOutputFile(dir.get(), name, bytes.data(), bytes.size()));
    const auto start = std::chrono::steady_clock::now();
    batch.PutInPlace();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void Report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-28s median %.2f ms (%.2f to %.2f), %zu rounds\n", what, times[times.size() / 2],
                times.front(), times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rename_window_bench FOLDER [PHOTOS] [ROUNDS] [BYTES]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int photos = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    const std::size_t size = argc > 4 ? static_cast<std::size_t>(std::atoll(argv[4])) : 3500;
    try {
        std::filesystem::create_directory(folder);
        const std::vector<std::string> names = GalleryNames(photos);
        const std::string bytes(size, 'x');
        pq::SetFlushOutputs(false);
        PutInPlaceOnce(folder, names, bytes);  // the earlier gallery
        std::vector<double> over, first;
        for (int round = 0; round < rounds; ++round) {
            over.push_back(PutInPlaceOnce(folder, names, bytes));
            for (const std::string& name : names) std::filesystem::remove(folder / name);
            first.push_back(PutInPlaceOnce(folder, names, bytes));
        }
        std::printf("%d photos, %zu files in the batch, %zu bytes each\n", photos, names.size(),
                    size);
        Report("over an earlier gallery:", over);
        Report("into an empty folder:", first);
        std::filesystem::remove_all(folder);
    } catch (const pq::Failure& failure) {
        std::fprintf(stderr, "rename_window_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
