#pragma once

#include <string>
#include <vector>

namespace pq {

// How an entry is drawn: open (a folder above the current one), current, or closed (a subfolder).
enum class FolderEntryKind { OpenFolder, CurrentFolder, ClosedFolder };

struct FolderEntry {
    std::string text;  // "/" for the root entry, otherwise one bare folder name
    FolderEntryKind kind;

    bool operator==(const FolderEntry&) const = default;
};

// The main window's folder list as a model, without a widget: the folders from "/" down to the
// current one, then its subfolders (docs/ARCHITECTURE.md, "The folder list"). An operation that
// fails throws pq::Failure and leaves the model as it was.
class FolderList {
  public:
    // Starts at the working folder, else at "/"; a folder it cannot read shows no subfolders.
    FolderList();
    // Starts at `folder` (relative to the working folder); fails when it cannot be entered.
    explicit FolderList(const std::string& folder);

    // --- queries
    const std::string& CurrentFolder() const { return current_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<FolderEntry>& Entries() const { return entries_; }
    // The selected index, or -1 when no entry is selected.
    int SelectedIndex() const { return selected_; }
    // The full path of entry `index`; empty for an index outside the list.
    std::string EntryPath(int index) const;

    // --- selection (a click, the arrow keys): never changes the folder or the entries
    // Selects an entry, or none with -1; another index fails with the list-index error.
    void Select(int index);

    // --- changing the current folder (the entries are rebuilt, the current entry selected)
    // Makes the selected entry's path current; nothing happens with no selection or when it
    // already is (the list is not rebuilt then either).
    void OpenSelected();
    // Makes `folder` current (a volume's root from the drive selector), unless it already is.
    void ChangeDrive(const std::string& folder);
    // Reads the subfolders again. The selection stays on its folder while that is listed, else
    // goes to the current folder's entry; with nothing selected nothing is.
    void Refresh();

  private:
    void MakeCurrent(const std::string& folder);

    std::string current_;
    std::vector<FolderEntry> entries_;
    int selected_ = -1;
};

// The subfolders of `folder` as the list shows them: real folders, no link, no hidden name, in
// the list's order. Fails with the input/output message when it cannot be entered or read.
std::vector<std::string> ListSubfolders(const std::string& folder);
// The same for a folder already opened.
std::vector<std::string> ListSubfolders(int dirFd);

// The path of entry `name` of `folder`: "/" + name in the root, `folder` + "/" + name elsewhere.
std::string PathInFolder(const std::string& folder, const std::string& name);

// `folder` absolute, links resolved, no trailing "/" but for the root; fails when it is no folder.
std::string CanonicalFolder(const std::string& folder);

}  // namespace pq
