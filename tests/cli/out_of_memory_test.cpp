#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const std::vector<unsigned char> kFrameHeader = {0xFF, 0xC2};  // progressive start of frame

// Memory that runs out ends the run with the one text the window's error box shows too,
// wherever it ran out. The program runs with its address space limited, as under `ulimit -v`.
TEST(OutOfMemoryTest, TheRunEndsWithTheSystemsMessage) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under the limit";
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> fill;
        std::vector<std::string> options;
    };
    const std::vector<Row> rows = {
        // 65500 x 65500 x 3 bytes: about 12 GiB.
        {"the work picture",
         [](const fs::path& folder) {
             pqtest::WriteFile(folder / "a.jpg", pqtest::GradientJpeg(16, 12));
             pqtest::WriteFile(folder / "b.jpg", pqtest::GradientJpeg(12, 16));
         },
         {"--width", "65500", "--height", "65500"}},
        // A greyscale photo in several scans is held whole as DCT coefficients: 20000 x 20000
        // of them take 763 MiB of libjpeg's memory, within its own cap but not the limit. The
        // file is a 16 x 16 photo that claims that size; its scans end early, which is no failure.
        {"libjpeg's memory",
         [](const fs::path& folder) {
             pqtest::WriteFile(folder / "a.jpg", pqtest::GradientJpeg(16, 12));
             pqtest::TestJpegOptions progressive;
             progressive.progressive = true;
             std::vector<unsigned char> photo = pqtest::EncodeTestJpeg(
                 std::vector<unsigned char>(16 * 16, 128), 16, 16, 1, progressive);
             const auto frame =
                 std::search(photo.begin(), photo.end(), kFrameHeader.begin(), kFrameHeader.end());
             ASSERT_NE(frame, photo.end());
             // FF C2, length (2 bytes), precision, height, width: both sides big-endian.
             for (std::size_t at : {5u, 7u}) {
                 frame[at] = 20000 >> 8;
                 frame[at + 1] = 20000 & 0xFF;
             }
             pqtest::WriteFile(folder / "b.jpg", photo);
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pqtest::TempFolder folder;
        row.fill(folder.path());
        std::vector<std::string> arguments = row.options;
        arguments.push_back(folder.str());
        pqtest::ProcessOptions options;
        options.addressSpaceLimit = std::size_t{512} << 20;
        const pqtest::ProcessResult result =
            pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments, options);
        EXPECT_EQ(result.exitCode, 1);
        // The photograph whose memory ran out is named before the text, as every failure is.
        const std::string said = "pixelquarry-cli: " + folder.str() + "/";
        EXPECT_EQ(result.err.rfind(said, 0), 0u) << result.err;
        EXPECT_TRUE(result.err.ends_with(".jpg: Cannot allocate memory.\n")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(fs::exists(folder / "thumbs.html"));
        EXPECT_FALSE(fs::exists(folder / "thumb_b.jpg"));
    }
}

}  // namespace
