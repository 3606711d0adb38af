// The album's own bookkeeping: the date taken it shows, the manifest that says which files of
// the album folder are ours, and the picture names it gives any photograph name.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>

#include "RecordingProgress.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "jpeg/AlbumPictures.h"
#include "jpeg/ExifOrientation.h"
#include "jpeg/PhotoDecoder.h"
#include "run/AlbumStore.h"

namespace {

// An Exif block (big-endian) whose first IFD points to an Exif IFD holding DateTimeOriginal
// of `count` bytes with `value` (padded with zero bytes).
std::string ExifWithDate(const std::string& value, int count = 20) {
    // The length is passed because the header holds zero bytes, at the first of which a plain C
    // string would end. Its last four bytes place the first IFD at offset 8.
    std::string tiff = std::string("MM\0*\0\0\0\x08", 8);
    // Both writers put the high byte first, as the MM mark announces.
    const auto u16 = [&](int v) {
        tiff += static_cast<char>(v >> 8), tiff += static_cast<char>(v & 0xff);
    };
    const auto u32 = [&](int v) { u16(v >> 16), u16(v & 0xffff); };
    u16(1);  // IFD0: the Exif IFD's place
    // Offsets count from the MM mark, not from the Exif prefix. An IFD with one entry takes 2 + 12
    // + 4 = 18 bytes, so the one at 8 ends at 26, where the Exif IFD begins, and that one ends at
    // 44, where the date begins. Another entry in either would shift these places.
    u16(0x8769), u16(4), u32(1), u32(26);
    u32(0);
    u16(1);  // the Exif IFD
    // The date is found through its offset, which holds only for a count above 4: TIFF keeps
    // shorter values inside the entry itself.
    u16(0x9003), u16(2), u32(count), u32(44);
    u32(0);
    std::string data = value;
    // Pads a short value with zero bytes and cuts a long one. A full date has 19 characters, so
    // the default of 20 leaves room for the closing zero.
    data.resize(static_cast<std::size_t>(count), '\0');
    return std::string("Exif\0\0", 6) + tiff + data;
}

// Passes the size along with the bytes, so zero bytes inside the block do not end it.
std::string Taken(const std::string& block) {
    return pq::ExifDateTaken(reinterpret_cast<const unsigned char*>(block.data()), block.size());
}

TEST(AlbumStoreTest, TheDateTakenIsShownOnlyWhenItIsADate) {
    // The seconds are dropped and the date's colons become dashes. All the other blocks must give
    // no date: one has the right shape but zeros for numbers, one has markup where the hour
    // belongs, one has a day without a time, one is blank, one ends right after the TIFF mark, and
    // the last has no bytes at all.
    EXPECT_EQ(Taken(ExifWithDate("2023:07:14 18:05:33")), "2023-07-14 18:05");
    EXPECT_EQ(Taken(ExifWithDate("0000:00:00 00:00:00")), "");  // a camera's unset clock
    EXPECT_EQ(Taken(ExifWithDate("2023:07:14 <b>:05:33")), "");
    EXPECT_EQ(Taken(ExifWithDate("2023:07:14", 11)), "");
    EXPECT_EQ(Taken(ExifWithDate("                   ")), "");
    EXPECT_EQ(Taken(std::string("Exif\0\0MM\0*", 10)), "");
    EXPECT_EQ(pq::ExifDateTaken(nullptr, 0), "");
}

TEST(AlbumStoreTest, TheManifestKeepsEveryNameAndDropsWhatItDidNotWrite) {
    std::vector<pq::AlbumEntry> entries;
    // Tab and line feed are the manifest's own separators, so these names come back whole only if
    // they are escaped. The percent sign checks that text which already looks escaped is not
    // decoded once too often, and the zero byte needs the length 12 to be in the name at all.
    const std::vector<std::string> names = {"plain.jpg",
                                            "tab\there.jpg",
                                            "new\nline.jpg",
                                            "100%25.jpg",
                                            std::string("nul\0byte.jpg", 12),
                                            "\xff\xfe.jpg",
                                            " space .jpg"};
    for (const std::string& name : names) {
        pq::AlbumEntry entry;
        entry.photo.name = name;
        entry.photo.width = 6000;
        entry.photo.height = 4000;
        entry.photo.bytes = 8123456;
        entry.photo.taken = "2023-07-14 18:05";
        // Nineteen digits, odd at the end: passing through a double, which is exact only up to
        // about 9 * 10^15, would change the number and fail the comparison below.
        entry.modified = 1700000000123456789;
        entry.recipe = pq::AlbumRecipe(2048);
        entry.photo.display = {pq::PictureStem(name) + "_d.jpg", 2048, 1365};
        entry.photo.tiles = {{pq::PictureStem(name) + "_t1.jpg", 270, 180}};
        // One group of three numbers for each picture, the display copy's first and then the
        // tile's.
        entry.files = {{400000, 1700000000223456789, 4242}, {9000, 1700000000323456789, 4343}};
        entries.push_back(entry);
    }
    const std::string text = pq::ManifestText(entries);
    const auto parsed = pq::ParseManifest(text);
    // Stops here if an entry was lost, since at() below throws for a name that is not in the map.
    ASSERT_EQ(parsed.size(), names.size());
    for (const pq::AlbumEntry& entry : entries) {
        SCOPED_TRACE(entry.photo.name);
        const pq::AlbumEntry& back = parsed.at(entry.photo.name);
        EXPECT_EQ(back.photo.display.file, entry.photo.display.file);
        EXPECT_EQ(back.photo.tiles.at(0).file, entry.photo.tiles.at(0).file);
        EXPECT_EQ(back.photo.tiles.at(0).height, 180);
        EXPECT_EQ(back.photo.taken, entry.photo.taken);
        EXPECT_EQ(back.modified, entry.modified);
        EXPECT_EQ(back.files, entry.files);
        EXPECT_EQ(back.recipe, entry.recipe);
    }
    // A line that names a file outside the album folder, a hidden file or something we never
    // name is not ours, and so never removed or replaced.
    const std::string line =
        text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n'));
    // `line` is the entry of plain.jpg, the first after the heading, with its line feed. Only the
    // display copy's name, 15 characters long, is swapped for the bad one, so nothing else can be
    // the reason the entry is dropped. The last name has nothing wrong with its form: it is the
    // manifest's own.
    for (const char* bad : {"../index.html", ".pixelquarry-x.tmp", "a/b.jpg", "manifest.txt"}) {
        std::string forged = line;
        forged.replace(forged.find("plain.jpg_d.jpg"), 15, bad);
        EXPECT_TRUE(pq::ParseManifest("pixelquarry album files 2\n" + forged).empty()) << bad;
    }
    // Nor is a line whose numbers or date the page could not show as they are.
    const auto fieldsOf = [](const std::string& text) {
        // Starts with one field and keeps empty ones, so the number of fields is always the number
        // of tabs plus one.
        std::vector<std::string> fields{""};
        for (const char c : text) {
            if (c == '\t') {
                fields.emplace_back();
            } else {
                fields.back().push_back(c);
            }
        }
        return fields;
    };
    // The closing line feed is cut off first, or it would become part of the last field.
    const std::vector<std::string> fields = fieldsOf(line.substr(0, line.size() - 1));
    // Seven fields for the photograph and six for each of its two pictures make 19, so index 18,
    // the highest used below, is the last one.
    ASSERT_EQ(fields.size(), 7u + 2 * 6);
    // Fields 4 and 5 are the photograph's width and height and 6 is the date taken. 7 to 12 belong
    // to the display copy and 13 to 18 to the tile: the file name, two sides, then the three
    // numbers of `files`.
    const std::pair<std::size_t, const char*> badFields[] = {{4, "0"},
                                                             {5, "-4000"},
                                                             {6, "2023-07-14 <b>"},
                                                             {6, "14.07.2023 18:05"},
                                                             {8, "0"},
                                                             {9, "-1365"},
                                                             {14, "-1"},
                                                             {16, "1.5"},
                                                             {17, ""},
                                                             {18, "x"}};
    for (const auto& [field, bad] : badFields) {
        // A fresh copy for each row, so that one bad field at a time has to be enough to drop the
        // line.
        std::vector<std::string> forged = fields;
        forged[field] = bad;
        std::string text = "pixelquarry album files 2\n";
        for (std::size_t i = 0; i < forged.size(); ++i) text += (i > 0 ? "\t" : "") + forged[i];
        EXPECT_TRUE(pq::ParseManifest(text + "\n").empty()) << field << " " << bad;
    }
    // The unaltered line under the same heading is accepted, which shows that the forged ones
    // failed for their bad field and not for the way they were put together. Under another heading
    // the same line counts for nothing.
    EXPECT_EQ(pq::ParseManifest("pixelquarry album files 2\n" + line).size(), 1u);
    EXPECT_TRUE(pq::ParseManifest("something else\n" + line).empty());
}

TEST(AlbumStoreTest, DifferentPhotoNamesGetDifferentShortStems) {
    // The names are close on purpose: they differ in letter case alone, look like an escaped form
    // of one another, or end like a picture's own suffix. The two long ones share their first 300
    // characters, so cutting a name to 200 would give both the same stem.
    const std::vector<std::string> names = {"a.jpg",
                                            "A.jpg",
                                            "a~2Ejpg",
                                            "a_d.jpg",
                                            "a.jpg_d",
                                            ".hidden.jpg",
                                            "~.jpg",
                                            "a b.jpg",
                                            "a%20b.jpg",
                                            "a\nb.jpg",
                                            "a/b.jpg",
                                            std::string(300, 'x') + ".jpg",
                                            std::string(300, 'x') + "y.jpg",
                                            std::string(100, '\xe9') + ".jpg"};
    std::set<std::string> stems;
    for (const std::string& name : names) {
        const std::string stem = pq::PictureStem(name);
        // insert() reports false for a stem that is already there, so this is the check that no
        // two names share one.
        EXPECT_TRUE(stems.insert(stem).second) << stem;
        EXPECT_LE(stem.size(), 200u);
        // A name with a leading dot is one ParseManifest refuses, as the test above shows, and a
        // slash would lead out of the album folder.
        EXPECT_NE(stem[0], '.');
        EXPECT_EQ(stem.find('/'), std::string::npos);
        // 255 bytes is the longest file name common file systems take; a stem of at most 200
        // leaves the rest for what PictureNames adds.
        for (const std::string& file : pq::PictureNames(stem, 4, 9999))
            EXPECT_LE(file.size(), 255u);
    }
}

TEST(AlbumStoreTest, TilesKeepTheAspectWithinTheirBoundAndNeverGrow) {
    const std::int32_t heights[] = {180, 360, 540};
    using Sizes = std::vector<pq::PictureSize>;
    // The photograph's own size and its display copy's both go in, since the display copy is the
    // upper bound for each tile.
    const auto tiles = [&](pq::PictureSize photo, std::int32_t longest = 2048) {
        return pq::TileSizes(photo, heights, 3, 3, pq::DisplaySize(photo, longest));
    };
    EXPECT_EQ(tiles({6000, 4000}), (Sizes{{270, 180}, {540, 360}, {810, 540}}));
    // A tile is at most three times as wide as its nominal height: 180 allows 540, and 540 * 800 /
    // 20000 = 21.6 gives a height of 22. In the same way 1080 gives 43.2, so 43, and 1620 gives
    // 64.8, so 65.
    EXPECT_EQ(tiles({20000, 800}), (Sizes{{540, 22}, {1080, 43}, {1620, 65}}));
    // Height 360 would need a width of 540, more than the photograph has, so the photograph's own
    // size takes its place. Height 540 would end at that same size again and is left out, so the
    // list has two tiles and not three.
    EXPECT_EQ(tiles({300, 200}), (Sizes{{270, 180}, {300, 200}}));
    EXPECT_EQ(tiles({1, 1}), (Sizes{{1, 1}}));
    // Never larger than the display copy: a tile that would be is the display copy.
    EXPECT_EQ(tiles({720, 540}, 320), (Sizes{{240, 180}, {320, 240}}));
    EXPECT_EQ(tiles({6000, 4000}, 810), (Sizes{{270, 180}, {540, 360}, {810, 540}}));
    // The display copy is 800 x 533 here, just short of the 810 x 540 tile, and replaces it. With
    // 810 in the line above, the two sizes are equal and the tile stays as it is.
    EXPECT_EQ(tiles({6000, 4000}, 800), (Sizes{{270, 180}, {540, 360}, {800, 533}}));
    EXPECT_EQ(tiles({20000, 800}, 1000), (Sizes{{540, 22}, {1000, 40}}));
    // Even the first tile, 540 wide, is larger than the 320 x 13 display copy, which is then the
    // only one.
    EXPECT_EQ(tiles({20000, 800}, 320), (Sizes{{320, 13}}));
    // The longer side becomes 2048 and the other follows: 4000 * 2048 / 6000 = 1365.3 gives 1365,
    // and for the tall strip 100 * 2048 / 60000 = 3.4 gives 3. A photograph already within the
    // bound keeps its size.
    EXPECT_EQ(pq::DisplaySize({6000, 4000}, 2048), (pq::PictureSize{2048, 1365}));
    EXPECT_EQ(pq::DisplaySize({4000, 6000}, 2048), (pq::PictureSize{1365, 2048}));
    EXPECT_EQ(pq::DisplaySize({100, 60000}, 2048), (pq::PictureSize{3, 2048}));
    EXPECT_EQ(pq::DisplaySize({1024, 768}, 2048), (pq::PictureSize{1024, 768}));
}

// Several averagers over one decode give each picture exactly what the smooth thumbnail's own
// averaging gives at the same DCT scale: a 180 x 120 picture makes the decode take a quarter,
// which is what a 90 x 60 smooth thumbnail of a 720 x 480 photo takes.
TEST(AlbumPicturesTest, EachAveragerGivesTheSmoothThumbnailsPixels) {
    for (const int components : {1, 3, 4}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(components) + " components, orientation " +
                         std::to_string(orientation));
            const auto photo = pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(720, 480, components),
                                                      720, 480, components);
            // The sizes asked for are those of the turned picture, so orientations that lay the
            // photograph on its side need 60 x 90 in place of 90 x 60.
            const bool swapped = pq::SwapsSides(orientation);
            const int w = swapped ? 60 : 90, h = swapped ? 90 : 60;
            // Three bytes a pixel whatever the JPEG's components. The large picture has both sides
            // doubled, so it needs four times as many: 12 for each pixel of the small one.
            std::vector<unsigned char> alone(static_cast<std::size_t>(w) * h * 3);
            std::vector<unsigned char> large(static_cast<std::size_t>(w) * h * 12),
                small(alone.size());
            pq::PhotoDecoder decoder;
            decoder.ReadHeader(photo.data(), photo.size());
            decoder.DecodeAveraged(w, h, alone.data(), orientation);
            // The header is read again before the second decode, which uses the same decoder on
            // the same photograph.
            decoder.ReadHeader(photo.data(), photo.size());
            decoder.DecodeAveragedPictures({{2 * w, 2 * h, large.data()}, {w, h, small.data()}},
                                           orientation);
            // Only the small picture is compared; the large one is there to set the scale of the
            // shared decode.
            EXPECT_EQ(small, alone);
        }
    }
}

}  // namespace

namespace {

// What the run tells the front ends of an album: the galleries page takes its cover from here.
TEST(AlbumOutcomeTest, TheOutcomeNamesTheAlbumAndTheSmallestTileOfItsFirstPhoto) {
    pqtest::TempFolder temp;
    const std::filesystem::path folder = temp / "trip";
    std::filesystem::create_directories(folder);
    // The three shapes tell the photographs apart by their tiles: at height 180 they are 270, 120
    // and 180 wide, so a width of 120 can only be img_9.
    pqtest::WriteFile(folder / "IMG_10.jpg", pqtest::GradientJpeg(900, 600));
    pqtest::WriteFile(folder / "img_9.jpg", pqtest::GradientJpeg(400, 600));
    pqtest::WriteFile(folder / "IMG_11.jpg", pqtest::GradientJpeg(600, 600));
    std::vector<pq::FolderOutcome> outcomes;
    pq::RunOptions options;
    options.album = true;
    // Collects one outcome for each folder. The list is cleared before each later run, so
    // outcomes[0] belongs to the run just made.
    options.onFolderOutcome = [&](const std::string&, const pq::FolderOutcome& outcome) {
        outcomes.push_back(outcome);
    };
    pqtest::RecordingProgress progress;
    pq::GalleryRun(options).ProcessRequest(pq::FolderSet::OneFolder(folder.string()), {}, progress);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].album);
    // img_9 comes first in natural order, whatever the letter case: its 180-px tile.
    EXPECT_EQ(outcomes[0].albumCover, ".pixelquarry-album/img_9.jpg_t1.jpg");
    EXPECT_EQ(outcomes[0].albumCoverWidth, 120);
    EXPECT_EQ(outcomes[0].albumCoverHeight, 180);
    // Opens the file the outcome names, relative to the folder, so that the size reported is also
    // the size of the picture on disk.
    const pqtest::DecodedJpeg cover =
        pqtest::DecodeJpeg(pqtest::ReadFile(folder / outcomes[0].albumCover));
    EXPECT_EQ(cover.width, 120);
    EXPECT_EQ(cover.height, 180);

    // Files someone puts, while the folder is at work, under the names its photographs'
    // pictures were given (after they were made, before they go in place) stay as they are:
    // the pictures go in place under other names.
    const std::filesystem::path pictures = folder / ".pixelquarry-album";
    // With the album folder gone, the next run has to make every picture again.
    std::filesystem::remove_all(pictures);
    std::vector<std::string> put;
    // Called from inside the run. It acts on the first recorded call that begins with "add -" and
    // then no more, because `put` is no longer empty.
    progress.onAdd = [&] {
        if (!progress.calls.back().starts_with("add -") || !put.empty()) return;
        for (const char* photo : {"IMG_10.jpg", "img_9.jpg", "IMG_11.jpg"}) {
            put.push_back(std::string(photo) + "_t1.jpg");
            pqtest::WriteFile(pictures / put.back(), "someone's " + put.back());
        }
    };
    outcomes.clear();
    pq::GalleryRun(options).ProcessRequest(pq::FolderSet::OneFolder(folder.string()), {}, progress);
    progress.onAdd = nullptr;
    // Proves that the hook did its work: with an empty list the loop below would pass without
    // checking anything.
    ASSERT_EQ(put.size(), 3u);
    for (const std::string& name : put) {
        EXPECT_EQ(pqtest::ReadFile(pictures / name), "someone's " + name);
    }
    ASSERT_EQ(outcomes.size(), 1u);
    // The plain name is taken, so the stem gets ~1 before the suffix, and the outcome must give
    // the name really used.
    EXPECT_EQ(outcomes[0].albumCover, ".pixelquarry-album/img_9.jpg~1_t1.jpg");
    EXPECT_EQ(pqtest::DecodeJpeg(pqtest::ReadFile(folder / outcomes[0].albumCover)).width, 120);
    // Names in the manifest are the ones a later run may replace or remove, so someone else's must
    // not be there. A plain search is enough, as img_9.jpg~1_t1.jpg does not contain
    // img_9.jpg_t1.jpg.
    const std::string manifest = pqtest::ReadFile(pictures / "manifest.txt");
    for (const std::string& name : put) EXPECT_EQ(manifest.find(name), std::string::npos) << name;

    // Without the album, nothing of it.
    outcomes.clear();
    // The album folder of the run before is still on disk, so the outcome has to follow the option
    // and not what lies in the folder.
    options.album = false;
    pq::GalleryRun(options).ProcessRequest(pq::FolderSet::OneFolder(folder.string()), {}, progress);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].album);
    EXPECT_TRUE(outcomes[0].albumCover.empty());
}

}  // namespace
