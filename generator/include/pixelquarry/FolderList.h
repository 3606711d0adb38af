#pragma once

#include <string>
#include <vector>

namespace pq {

// How an entry of the folder list is drawn: the folders on the way from the root to the
// current folder are open, the current folder is marked, its subfolders are closed.
enum class FolderEntryKind { OpenFolder, CurrentFolder, ClosedFolder };

struct FolderEntry {
    std::string text;  // "/" for the root entry, otherwise one bare folder name
    FolderEntryKind kind;

    bool operator==(const FolderEntry&) const = default;
};

// The folder list of the main window as a model, without any widget.
//
// For a current folder P = "/photos/trip" with subfolders "day2" and "Day1" the entries are
//   0 "/" (open), 1 "photos" (open), 2 "trip" (current, selected), 3 "Day1", 4 "day2" (closed).
// For P = "/" the root entry itself is the current one, followed by the root's subfolders.
//
// Paths are absolute and canonical (symbolic links resolved), "/" for the root and no
// trailing "/" anywhere else. Subfolders are the real folders directly inside P: a symbolic
// link to a folder is not listed, so a recursive run never writes a gallery outside the tree
// it was pointed at; names beginning with "." count as hidden and are not listed either.
// They are ordered without regard to case by the user's collation, byte order breaking ties.
//
// The entries are built only when the current folder changes. Every operation that fails
// throws pq::Failure and leaves the model exactly as it was.
class FolderList {
  public:
    // Starts at the process's working folder. Never fails: when the working folder is gone
    // the list starts at "/", and a folder whose subfolders cannot be read shows none.
    FolderList();
    // Starts at the given folder (relative names are taken from the working folder).
    // Fails with the input/output message when the folder cannot be entered.
    explicit FolderList(const std::string& folder);

    // --- queries
    const std::string& CurrentFolder() const { return current_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<FolderEntry>& Entries() const { return entries_; }
    // Fails with "List index out of bounds (i)" for an index outside the list.
    bool IsSelected(int index) const;
    // The selected index, or -1 when no entry is selected.
    int SelectedIndex() const { return selected_; }
    // The full path of entry `index`; empty for an index outside the list.
    std::string EntryPath(int index) const;

    // --- selection (a click, the arrow keys): never changes the folder or the entries
    // Selects an entry, or none with -1; any other index fails with the list-index error.
    void Select(int index);
    // Moves the selection by `delta` entries, stopping at the first and the last; with
    // nothing selected it starts from the first entry (down) or the last (up).
    void MoveSelection(int delta);

    // --- changing the current folder (the entries are rebuilt, the current entry selected)
    // Makes the selected entry's path current. Nothing happens when nothing is selected or
    // when that path already is the current folder (the list is then not rebuilt either).
    void OpenSelected();
    // Makes `folder` current, typically the root of a mounted volume chosen in the drive
    // selector. Nothing happens when it already is the current folder.
    void ChangeDrive(const std::string& folder);
    // Reads the current folder's subfolders again, so that a folder made or removed since
    // shows or goes. The selection stays on the folder it was on while that is still listed,
    // else it goes to the current folder's entry; with nothing selected nothing is.
    void Refresh();

  private:
    void MakeCurrent(const std::string& folder);

    std::string current_;
    std::vector<FolderEntry> entries_;
    int selected_ = -1;
};

// The subfolders of `folder` as the folder list shows them: real folders only, hidden names
// left out, in the list's order. Fails with the input/output message when the folder cannot
// be entered or read.
std::vector<std::string> ListSubfolders(const std::string& folder);
// The same for a folder already opened.
std::vector<std::string> ListSubfolders(int dirFd);

// The path of the entry `name` of `folder`, a path spelled as CanonicalFolder spells it:
// "/" + name in the root, `folder` + "/" + name elsewhere.
std::string PathInFolder(const std::string& folder, const std::string& name);

// `folder` as an absolute path with symbolic links resolved, "/" for the root and no trailing
// "/" otherwise. Fails with the input/output message when it does not lead to a folder.
std::string CanonicalFolder(const std::string& folder);

}  // namespace pq
