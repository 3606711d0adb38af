// thumbnail_stages_bench [benchmark flags] PHOTO
//
// Times the stages of making one 90 x 90 thumbnail of PHOTO in one process: libjpeg's full
// decode of every row (what djpeg does), our streaming decode that keeps only the sampled
// rows, the read of the whole file, and the whole thumbnail as a folder run makes it (writes
// thumb_ next to PHOTO).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>

#include "ThumbnailMaker.h"
#include "files/FileIo.h"
#include "jpeg/PhotoDecoder.h"
#include "jpeg/Thumbnail.h"

namespace {

std::filesystem::path gPhoto;

// The whole content of a file, read into memory, for the stages that decode from memory.
// Fails with "Cannot open file NAME".
struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

FileBytes ReadWholeFile(int dirFd, const std::string& name) {
    const pq::RegularFile file = pq::OpenRegularFile(dirFd, name, pq::Links::Follow);
    if (file.fd.get() < 0) throw pq::CannotOpenFile(name, file.error);
    FileBytes bytes;
    bytes.size = static_cast<std::size_t>(file.status.st_size);
    bytes.data.reset(new unsigned char[bytes.size > 0 ? bytes.size : 1]);
    // A file that shrank since it was measured is taken as it is.
    const ssize_t got = pq::ReadUpTo(file.fd.get(), bytes.data.get(), bytes.size);
    if (got < 0) throw pq::Failure("Stream read error");
    bytes.size = static_cast<std::size_t>(got);
    return bytes;
}

pq::UniqueFd PhotoFolder() { return pq::EnterFolder(gPhoto.parent_path().string()); }

void FullDecode(benchmark::State& state) {
    pq::UniqueFd folder = PhotoFolder();
    const FileBytes bytes = ReadWholeFile(folder.get(), gPhoto.filename().string());
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);  // the corpus is valid: the default exit is fine
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data.get(), bytes.size);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_ISLOW;
        if (cinfo.jpeg_color_space != JCS_GRAYSCALE) cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        std::vector<unsigned char> row(cinfo.output_width * cinfo.output_components);
        JSAMPROW rows[1] = {row.data()};
        while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(row.data());
    }
}

void StreamingDecode(benchmark::State& state) {
    pq::UniqueFd folder = PhotoFolder();
    const FileBytes bytes = ReadWholeFile(folder.get(), gPhoto.filename().string());
    pq::PhotoDecoder decoder;
    std::vector<unsigned char> rgb(90 * 90 * 3);
    for (auto _ : state) {
        decoder.ReadHeader(bytes.data.get(), bytes.size);
        decoder.DecodeSampled(90, 90, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
}

void ReadFile(benchmark::State& state) {
    pq::UniqueFd folder = PhotoFolder();
    for (auto _ : state) {
        FileBytes bytes = ReadWholeFile(folder.get(), gPhoto.filename().string());
        benchmark::DoNotOptimize(bytes.data.get());
    }
}

void WholeThumbnail(benchmark::State& state) {
    pq::UniqueFd folder = PhotoFolder();
    pqtest::ThumbnailMaker maker;
    for (auto _ : state) {
        maker.MakeThumbnail(folder.get(), gPhoto.filename().string(), 90, 90);
    }
}

BENCHMARK(FullDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamingDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: thumbnail_stages_bench [benchmark flags] PHOTO\n");
        return 2;
    }
    gPhoto = std::filesystem::absolute(argv[1]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
