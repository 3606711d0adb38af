// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <gtest/gtest.h>

#include "jpeg/JpegErrorTrap.h"

namespace {

// The rows name libjpeg's codes by symbol because their numbers follow the installed library's
// message table, which differs between versions; the shown numbers are literals, so they must stay
// the same whichever library is built in.
TEST(JpegErrorTrapTest, ShowsLibjpeg6aCodesForTheCommonFaults) {
    struct Row {
        const char* name;
        int libraryCode;
        int shown;
    };
    for (const Row& row : {
             Row{"not a JPEG file", JERR_NO_SOI, 52},
             Row{"empty input", JERR_INPUT_EMPTY, 41},
             Row{"image too big", JERR_IMAGE_TOO_BIG, 40},
             Row{"second SOF marker", JERR_SOF_DUPLICATE, 58},
             Row{"a code libjpeg 6a shares", JERR_NO_IMAGE, JERR_NO_IMAGE},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pq::ShownJpegErrorCode(row.libraryCode), row.shown);
    }
}

}  // namespace
