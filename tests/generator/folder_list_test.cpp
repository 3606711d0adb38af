/*
 * Exercises pq::FolderList on real folders: a flat list of the root, the ancestors down to the
 * current folder and then its subfolders, plus the index of the selected entry. The fixture builds
 * a small tree, and the tests move through it with Select, OpenSelected, ChangeDrive and Refresh,
 * then compare entries, paths and selection with values worked out separately. How many entries
 * precede the tree depends on where the temporary folder lies, so PathEntries computes the
 * expected ancestors and IndexOf looks rows up by text. A move that fails must leave current
 * folder, entries and selection as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>

#include "OrdinaryUser.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using pq::FolderEntry;
using pq::FolderEntryKind;
using pq::FolderList;

namespace {

// Ancestors are expected as open, the one folder the list stands in as current, and its subfolders
// as closed.
constexpr FolderEntryKind kOpen = FolderEntryKind::OpenFolder;
constexpr FolderEntryKind kCurrent = FolderEntryKind::CurrentFolder;
constexpr FolderEntryKind kClosed = FolderEntryKind::ClosedFolder;

// The temporary tree
//   base/photos/trip/{day2, Day1, .cache, a.jpg}
//   base/photos/other
// with `base` spelled canonically, as the folder list spells every path.
class FolderListTest : public ::testing::Test {
  protected:
    // canonical() resolves links in the temporary folder's own path. Without it a temporary folder
    // reached through a link would give expected strings that differ from CurrentFolder(), which
    // is compared as text.
    FolderListTest() : base_(fs::canonical(temp_.path()).string()) {
        fs::create_directories(Trip() + "/day2");
        fs::create_directories(Trip() + "/Day1");
        fs::create_directories(Trip() + "/.cache");
        fs::create_directories(Photos() + "/other");
        pqtest::WriteFile(Trip() + "/a.jpg", "not a photo");
    }

    std::string Photos() const { return base_ + "/photos"; }
    std::string Trip() const { return base_ + "/photos/trip"; }

    // The entries from the root down to `folder` (its own entry current), as text and path.
    static std::vector<FolderEntry> PathEntries(const std::string& folder,
                                                std::vector<std::string>* paths) {
        // The root has no name of its own in relative_path(), so it goes in first by hand; the
        // loop then adds one entry for each name below it.
        std::vector<FolderEntry> entries{{"/", kOpen}};
        paths->assign({"/"});
        for (const fs::path& part : fs::path(folder).relative_path()) {
            entries.push_back({part.string(), kOpen});
            // paths->back() is the parent's path. While the root stands alone it is replaced by
            // "", or its children would come out as "//tmp": for "/tmp/x" the paths are "/",
            // "/tmp" and "/tmp/x".
            paths->push_back((paths->size() == 1 ? "" : paths->back()) + "/" + part.string());
        }
        // Up to here each entry was pushed as open; the last one is the folder itself. For "/" the
        // loop adds nothing and the root's entry becomes the current one.
        entries.back().kind = kCurrent;
        return entries;
    }

    // Searches from the root down, so an ancestor wins over a subfolder of the same text. A miss
    // is recorded as a test failure because the -1 returned is a valid argument to Select and
    // would just clear the selection.
    int IndexOf(const FolderList& list, const std::string& text) const {
        for (int i = 0; i < list.Count(); ++i) {
            if (list.Entries()[static_cast<std::size_t>(i)].text == text) return i;
        }
        ADD_FAILURE() << "no entry " << text;
        return -1;
    }

    // Must stay declared before base_: members are initialised in declaration order, and base_ is
    // computed from this folder's path.
    pqtest::TempFolder temp_;
    std::string base_;
};

TEST_F(FolderListTest, DeepFolderEntriesAndPaths) {
    FolderList list(Trip());

    std::vector<std::string> paths;
    std::vector<FolderEntry> expected = PathEntries(Trip(), &paths);
    // Taken while the folder's own entry is still the last; the two subfolders pushed next come
    // after it.
    const int current = static_cast<int>(expected.size()) - 1;
    // Two closed entries are all that is expected: trip also holds .cache, which is hidden, and
    // a.jpg, which is a file.
    expected.push_back({"Day1", kClosed});
    expected.push_back({"day2", kClosed});
    paths.push_back(Trip() + "/Day1");
    paths.push_back(Trip() + "/day2");

    EXPECT_EQ(list.CurrentFolder(), Trip());
    EXPECT_EQ(list.Entries(), expected);
    // ASSERT rather than EXPECT, since the loop below uses the list's count to index `paths`.
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    EXPECT_EQ(list.SelectedIndex(), current);
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.EntryPath(i), paths[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(list.EntryPath(current - 1), Photos());
    // One past the end and -1 both give an empty path instead of a failure, unlike Select, which
    // throws for an index past the end.
    EXPECT_EQ(list.EntryPath(list.Count()), "");
    EXPECT_EQ(list.EntryPath(-1), "");
}

TEST_F(FolderListTest, PathIsSpelledCanonically) {
    for (const std::string& spelling :
         {Trip() + "/", Trip() + "//", Trip() + "/../trip/.", Photos() + "/./trip"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(FolderList(spelling).CurrentFolder(), Trip());
    }
    // A link the user names is followed to its folder; only listed subfolders never are.
    fs::create_directory_symlink(Trip(), base_ + "/shortcut");
    EXPECT_EQ(FolderList(base_ + "/shortcut").CurrentFolder(), Trip());
}

TEST_F(FolderListTest, RootFolder) {
    FolderList list("/");

    EXPECT_EQ(list.CurrentFolder(), "/");
    ASSERT_GE(list.Count(), 1);
    EXPECT_EQ(list.Entries()[0], (FolderEntry{"/", kCurrent}));
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(list.EntryPath(0), "/");

    // What the machine's root holds is not known beforehand, so the expected names are read from
    // it by the rules the list should follow.
    std::set<std::string> expectedNames;
    for (const fs::directory_entry& entry : fs::directory_iterator("/")) {
        std::string name = entry.path().filename().string();
        // is_directory() follows links, so a link to a folder passes it and has to be ruled out by
        // is_symlink().
        if (name[0] != '.' && entry.is_directory() && !entry.is_symlink()) {
            expectedNames.insert(name);
        }
    }
    std::set<std::string> listedNames;
    for (int i = 1; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        const FolderEntry& entry = list.Entries()[static_cast<std::size_t>(i)];
        EXPECT_EQ(entry.kind, kClosed);
        // One "/" only: a subfolder of the root is not spelled "//name".
        EXPECT_EQ(list.EntryPath(i), "/" + entry.text);
        listedNames.insert(entry.text);
    }
    EXPECT_EQ(listedNames, expectedNames);
    // A set swallows duplicates, so equal names alone would not reveal a folder listed twice; the
    // number of entries below the root does.
    EXPECT_EQ(listedNames.size(), static_cast<std::size_t>(list.Count() - 1));
}

TEST_F(FolderListTest, SubfoldersMixedCaseHiddenAndLinked) {
    const std::string folder = base_ + "/mixed";
    for (const char* name : {"gamma", "alpha", "Beta", "Alpha", ".hidden"}) {
        fs::create_directories(folder + "/" + name);
    }
    // Besides the folders there are links to a folder inside and to one outside, a link leading
    // nowhere, a file, a link to it and a FIFO. None of them may be listed, and the broken link
    // may not make the listing fail.
    fs::create_directory_symlink(folder + "/alpha", folder + "/link");
    fs::create_directory_symlink(Trip(), folder + "/elsewhere");
    fs::create_symlink(folder + "/missing", folder + "/broken");
    pqtest::WriteFile(folder + "/file", "x");
    fs::create_symlink(folder + "/file", folder + "/file-link");
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);

    FolderList list(folder);
    std::vector<std::string> subfolders;
    for (const FolderEntry& entry : list.Entries()) {
        // Ancestors are in the same list as open entries, so filtering by kind leaves the
        // subfolders in listing order.
        if (entry.kind == kClosed) subfolders.push_back(entry.text);
    }
    // Case is ignored; equal names apart from case keep byte order ("A" before "a").
    EXPECT_EQ(subfolders, (std::vector<std::string>{"Alpha", "alpha", "Beta", "gamma"}));
    EXPECT_EQ(pq::ListSubfolders(folder), subfolders);
}

TEST_F(FolderListTest, OpenSelectedOnCurrentEntryDoesNothing) {
    FolderList list(Trip());
    const std::vector<FolderEntry> before = list.Entries();
    const int current = list.SelectedIndex();
    // Made after the list was read, this folder is a probe: it would show up as a new entry if
    // OpenSelected read the folder again.
    fs::create_directory(Trip() + "/Day3");

    list.OpenSelected();
    EXPECT_EQ(list.CurrentFolder(), Trip());
    EXPECT_EQ(list.Entries(), before) << "the list is not rebuilt, so Day3 is not listed";
    EXPECT_EQ(list.SelectedIndex(), current);

    // With nothing selected OpenSelected has nothing to open, and it neither throws nor puts a
    // selection back.
    list.Select(-1);
    list.OpenSelected();
    EXPECT_EQ(list.Entries(), before);
    EXPECT_EQ(list.SelectedIndex(), -1);
}

// A refresh (F5 in the window) reads the subfolders again; the selection stays on its folder.
TEST_F(FolderListTest, RefreshShowsFoldersMadeAndRemovedSince) {
    FolderList list(Trip());
    list.Select(IndexOf(list, "day2"));
    fs::create_directory(Trip() + "/Day3");
    fs::create_directory(Trip() + "/a-first");
    list.Refresh();
    EXPECT_EQ(list.CurrentFolder(), Trip());
    std::vector<std::string> texts;
    for (const FolderEntry& entry : list.Entries()) texts.push_back(entry.text);
    // The ancestors vary with the machine, so just the last four entries are compared. "a-first"
    // precedes "Day1" because case is ignored; by bytes it would follow, 'D' being 68 and 'a' 97.
    EXPECT_EQ(std::vector<std::string>(texts.end() - 4, texts.end()),
              (std::vector<std::string>{"a-first", "Day1", "day2", "Day3"}));
    EXPECT_EQ(list.EntryPath(list.SelectedIndex()), Trip() + "/day2")
        << "the same folder, a row further down";

    // The selected folder is gone: the current folder's entry is selected.
    fs::remove(Trip() + "/day2");
    list.Refresh();
    EXPECT_EQ(list.EntryPath(list.SelectedIndex()), Trip());
    // Day3 is the last entry, so its index plus one is the count; a leftover day2 entry would
    // still be caught by the selection check above.
    EXPECT_EQ(list.Count(), IndexOf(list, "Day3") + 1);

    // No selection is a state of its own and must not be taken for a selected folder that has
    // vanished, which falls back to the current folder.
    list.Select(-1);
    list.Refresh();
    EXPECT_EQ(list.SelectedIndex(), -1) << "nothing selected stays so";

    // The current folder itself is gone: the refresh fails and the list stays as it was.
    const std::vector<FolderEntry> before = list.Entries();
    fs::remove_all(Trip());
    try {
        list.Refresh();
        ADD_FAILURE() << "a refresh of a removed folder succeeded";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "File not found");
    }
    EXPECT_EQ(list.Entries(), before);
    EXPECT_EQ(list.CurrentFolder(), Trip());
}

TEST_F(FolderListTest, OpenSelectedMovesDownAndUp) {
    FolderList list(Trip());

    list.Select(IndexOf(list, "Day1"));
    list.OpenSelected();
    std::vector<std::string> paths;
    EXPECT_EQ(list.CurrentFolder(), Trip() + "/Day1");
    EXPECT_EQ(list.Entries(), PathEntries(Trip() + "/Day1", &paths));
    // Day1 has no subfolders, so the current folder's entry is also the last.
    EXPECT_EQ(list.SelectedIndex(), list.Count() - 1);

    // Opening an ancestor's entry moves up. The list is then built anew for photos, with trip now
    // one of its closed subfolders.
    list.Select(IndexOf(list, "photos"));
    list.OpenSelected();
    std::vector<FolderEntry> expected = PathEntries(Photos(), &paths);
    const int current = static_cast<int>(expected.size()) - 1;
    expected.push_back({"other", kClosed});
    expected.push_back({"trip", kClosed});
    EXPECT_EQ(list.CurrentFolder(), Photos());
    EXPECT_EQ(list.Entries(), expected);
    EXPECT_EQ(list.SelectedIndex(), current);

    list.Select(0);
    list.OpenSelected();
    EXPECT_EQ(list.CurrentFolder(), "/");
    // Just the first entry is compared, since the entries after it depend on the machine.
    EXPECT_EQ(list.Entries()[0], (FolderEntry{"/", kCurrent}));
    EXPECT_EQ(list.SelectedIndex(), 0);
}

TEST_F(FolderListTest, FolderThatCannotBeEnteredKeepsTheState) {
    // `spoil` changes Day1 after the list has been read, so the entry is still there to select but
    // can no longer be opened as listed.
    struct Row {
        const char* name;
        std::function<void(const std::string& day1)> spoil;
        const char* message;
        bool needsPermissionChecks;
    };
    const std::vector<Row> rows = {
        {"removed", [](const std::string& p) { fs::remove(p); }, "File not found", false},
        {"replaced by a file",
         [](const std::string& p) {
             fs::remove(p);
             pqtest::WriteFile(p, "x");
         },
         "Invalid filename", false},
        {"no permission", [](const std::string& p) { fs::permissions(p, fs::perms::none); },
         "File access denied", true},
        {"replaced by a link loop",
         [](const std::string& p) {
             fs::remove(p);
             // The link names itself, so resolving it fails with ELOOP, which is 40 on Linux and
             // gives the number in the expected message.
             fs::create_symlink(p, p);
         },
         "I/O error 40", false},
    };
    // The permission case is run by an ordinary user (root enters anything), who must be
    // able to reach the tree.
    fs::permissions(temp_.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string day1 = Trip() + "/Day1";
        // Clears whatever the row before left under this name, be it a file, a link or nothing;
        // remove_all deletes the link itself and accepts a missing path.
        fs::remove_all(day1);
        fs::create_directory(day1);

        FolderList list(Trip());
        list.Select(IndexOf(list, "Day1"));
        const std::vector<FolderEntry> before = list.Entries();
        const int selected = list.SelectedIndex();
        row.spoil(day1);

        // The failure's text, and whether the model kept its state.
        auto openSelected = [&]() -> std::string {
            // Text and state are folded into one string, the lambda's single result, so the state
            // is judged inside it, right after the attempt: "File not found (state kept)", for
            // example.
            std::string message = "no failure";
            try {
                list.OpenSelected();
            } catch (const pq::Failure& failure) {
                message = failure.what();
            }
            const bool kept = list.CurrentFolder() == Trip() && list.Entries() == before &&
                              list.SelectedIndex() == selected;
            return message + (kept ? " (state kept)" : " (state changed)");
        };
        const std::string outcome =
            row.needsPermissionChecks ? pqtest::RunAsOrdinaryUser(openSelected) : openSelected();
        EXPECT_EQ(outcome, std::string(row.message) + " (state kept)");
        std::error_code ignored;  // gives the next row a folder it can remove
        // The overload with an error_code does not throw. After the "removed" row Day1 is missing,
        // and after the last it is a link loop, so failing here is expected.
        fs::permissions(day1, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

TEST_F(FolderListTest, StartingInAFolderThatCannotBeEnteredFails) {
    // The inner handler checks the text and throws again; without the rethrow EXPECT_THROW would
    // see no failure, and without EXPECT_THROW a constructor that succeeds would pass.
    EXPECT_THROW(
        {
            try {
                FolderList list(base_ + "/missing");
            } catch (const pq::Failure& failure) {
                EXPECT_STREQ(failure.what(), "File not found");
                throw;
            }
        },
        pq::Failure);
}

TEST_F(FolderListTest, ChangeDrive) {
    FolderList list(Trip());
    list.Select(0);

    // The folder already current: nothing happens, not even to the selection.
    list.ChangeDrive(Trip() + "/");
    EXPECT_EQ(list.CurrentFolder(), Trip());
    EXPECT_EQ(list.SelectedIndex(), 0);

    const std::vector<FolderEntry> before = list.Entries();
    // A file and a missing folder: both are refused, and the copy taken above shows that nothing
    // of the list was changed on the way.
    EXPECT_THROW(list.ChangeDrive(Trip() + "/a.jpg"), pq::Failure);
    EXPECT_THROW(list.ChangeDrive(base_ + "/unmounted"), pq::Failure);
    EXPECT_EQ(list.CurrentFolder(), Trip());
    EXPECT_EQ(list.Entries(), before);
    EXPECT_EQ(list.SelectedIndex(), 0);

    list.ChangeDrive(Photos() + "/other");
    std::vector<std::string> paths;
    EXPECT_EQ(list.CurrentFolder(), Photos() + "/other");
    EXPECT_EQ(list.Entries(), PathEntries(Photos() + "/other", &paths));
    EXPECT_EQ(list.SelectedIndex(), list.Count() - 1);
}

TEST_F(FolderListTest, SelectingChangesOnlyTheSelection) {
    FolderList list(Trip());
    const std::vector<FolderEntry> entries = list.Entries();
    const int last = list.Count() - 1;
    const int current = list.SelectedIndex();

    struct Step {
        const char* name;
        std::function<void()> move;
        int selected;
    };
    // The steps run in order on one list. The last leaves entry 2 selected, which the refused
    // calls further down must not disturb; it exists wherever the tree lies, as photos and trip
    // are below the root.
    const std::vector<Step> steps = {
        {"select the next", [&] { list.Select(current + 1); }, current + 1},
        {"select the last", [&] { list.Select(last); }, last},
        {"select the first", [&] { list.Select(0); }, 0},
        {"select none", [&] { list.Select(-1); }, -1},
        {"select entry 2", [&] { list.Select(2); }, 2},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        steps[i].move();
        EXPECT_EQ(list.SelectedIndex(), steps[i].selected);
        EXPECT_EQ(list.CurrentFolder(), Trip());
        EXPECT_EQ(list.Entries(), entries);
    }

    // Valid indexes run from -1 to Count() - 1; these are the nearest values outside on either
    // side.
    EXPECT_THROW(list.Select(list.Count()), pq::Failure);
    EXPECT_THROW(list.Select(-2), pq::Failure);
    EXPECT_EQ(list.SelectedIndex(), 2);
    try {
        list.Select(list.Count());
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_EQ(failure.what(),
                  "List index out of bounds (" + std::to_string(list.Count()) + ")");
    }
}

TEST(FolderListStartTest, StartsInTheWorkingFolder) {
    FolderList list;
    EXPECT_EQ(list.CurrentFolder(), fs::canonical(fs::current_path()).string());
    ASSERT_GE(list.SelectedIndex(), 0);
    EXPECT_EQ(list.EntryPath(list.SelectedIndex()), list.CurrentFolder());
}

}  // namespace
