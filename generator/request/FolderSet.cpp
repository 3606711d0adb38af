#include <utility>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/FolderTree.h>

#include "files/FileIo.h"

namespace pq {

struct FolderSet::Walk {
    virtual ~Walk() = default;
    virtual std::vector<PlannedFolder> Plan(const std::vector<std::string>& paths) const = 0;
    virtual void Visit(const std::vector<std::string>& paths, const Visitor& visit) const = 0;
};

namespace {

class OneFolderWalk final : public FolderSet::Walk {
  public:
    std::vector<PlannedFolder> Plan(const std::vector<std::string>& paths) const override {
        return {{paths.front(), {}}};
    }
    void Visit(const std::vector<std::string>& paths,
               const FolderSet::Visitor& visit) const override {
        // Every file of the run is named relative to this handle, which stands for the folder
        // without changing the process's working folder; the folder is never looked up by its
        // path again, so whatever happens to the path meanwhile, the run stays in this folder.
        const UniqueFd folder = EnterFolder(paths.front());
        visit(0, paths.front(), folder.get());
    }
};

// An entry of the folder list from the selected one on, as the list showed it when the request
// began: whoever changes the list during the request does not change the request.
struct ListedFolder {
    std::string name;
    FolderEntryKind kind;
};

class FolderListWalk final : public FolderSet::Walk {
  public:
    FolderListWalk(const FolderList& folderList)
        : currentFolder_(folderList.CurrentFolder()),
          selected_(folderList.SelectedIndex()),
          count_(folderList.Count()) {
        for (int k = selected_; k >= 0 && k < count_; ++k) {
            const FolderEntry& entry = folderList.Entries()[static_cast<std::size_t>(k)];
            entries_.push_back({entry.text, entry.kind});
        }
    }

    std::vector<PlannedFolder> Plan(const std::vector<std::string>& paths) const override {
        std::shared_ptr<const UniqueFd> current;
        try {
            current = std::make_shared<const UniqueFd>(EnterFolder(currentFolder_));
        } catch (const Failure&) {
            // Nothing is opened ahead; the request reports the folder in its turn.
        }
        std::vector<PlannedFolder> folders;
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            PlannedFolder folder{paths[k], {}};
            if (current && entries_[k].kind == FolderEntryKind::ClosedFolder) {
                folder.open = [current, name = entries_[k].name] {
                    return OpenSubfolder(current->get(), name);
                };
            }
            folders.push_back(std::move(folder));
        }
        return folders;
    }

    void Visit(const std::vector<std::string>& paths,
               const FolderSet::Visitor& visit) const override {
        // The list's own message for the index past its last entry: no entry is selected.
        if (entries_.empty()) throw ListIndexOutOfBounds(count_);
        // The entries down the path to the current folder are each the parent of the next,
        // the subfolder entries children of the current folder.
        UniqueFd pathParent;  // the last entry opened on the way down to the current folder
        UniqueFd current;     // the current folder, parent of the subfolder entries
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            const ListedFolder& entry = entries_[k];
            const bool subfolder = entry.kind == FolderEntryKind::ClosedFolder;
            UniqueFd folder;
            if (k == 0 && subfolder) {
                current = EnterFolder(currentFolder_);
                folder = OpenSubfolder(current.get(), entry.name);
            } else if (k == 0) {
                folder = EnterFolder(paths[k]);
            } else if (subfolder) {
                if (current.get() >= 0) folder = OpenSubfolder(current.get(), entry.name);
            } else if (pathParent.get() >= 0) {
                folder = OpenSubfolder(pathParent.get(), entry.name);
            }
            if (folder.get() >= 0) visit(k, paths[k], folder.get());
            if (entry.kind == FolderEntryKind::CurrentFolder) {
                current = std::move(folder);
            } else if (entry.kind == FolderEntryKind::OpenFolder) {
                pathParent = std::move(folder);
            }
        }
    }

  private:
    std::string currentFolder_;
    int selected_;
    int count_;
    std::vector<ListedFolder> entries_;
};

class TreeWalk final : public FolderSet::Walk {
  public:
    explicit TreeWalk(const std::string& root) : tree_(std::make_shared<const FolderTree>(root)) {}

    const FolderTree& tree() const { return *tree_; }

    std::vector<PlannedFolder> Plan(const std::vector<std::string>& paths) const override {
        std::vector<PlannedFolder> folders;
        for (std::size_t k = 0; k < paths.size(); ++k) {
            folders.push_back({paths[k], [tree = tree_, k] { return tree->Open(k); }});
        }
        return folders;
    }

    void Visit(const std::vector<std::string>& paths,
               const FolderSet::Visitor& visit) const override {
        tree_->Visit(
            [&](std::size_t index, int folderFd) { visit(index, paths[index], folderFd); });
    }

  private:
    // Shared with the plan's functions, which may outlive the set.
    std::shared_ptr<const FolderTree> tree_;
};

}  // namespace

FolderSet::FolderSet(std::vector<std::string> paths, std::shared_ptr<const Walk> walk)
    : paths_(std::move(paths)), walk_(std::move(walk)) {}

FolderSet FolderSet::OneFolder(const std::string& path) {
    return FolderSet({path}, std::make_shared<const OneFolderWalk>());
}

FolderSet FolderSet::FromFolderList(const FolderList& folderList, bool recursive) {
    if (!recursive) return OneFolder(folderList.CurrentFolder());
    std::vector<std::string> paths;
    for (int k = folderList.SelectedIndex(); k >= 0 && k < folderList.Count(); ++k) {
        paths.push_back(folderList.EntryPath(k));
    }
    return FolderSet(std::move(paths), std::make_shared<const FolderListWalk>(folderList));
}

FolderSet FolderSet::WholeTree(const std::string& root) {
    auto walk = std::make_shared<const TreeWalk>(root);
    std::vector<std::string> paths = walk->tree().Paths();
    return FolderSet(std::move(paths), std::move(walk));
}

std::vector<PlannedFolder> FolderSet::Plan() const { return walk_->Plan(paths_); }

void FolderSet::Visit(const Visitor& visit) const {
    std::size_t next = 0;  // the folder being entered, when not in `visit`
    bool inVisitor = false;
    try {
        walk_->Visit(paths_, [&](std::size_t index, const std::string& path, int folderFd) {
            inVisitor = true;
            visit(index, path, folderFd);
            inVisitor = false;
            next = index + 1;
        });
    } catch (Failure& failure) {
        // A folder that vanished or cannot be entered at its turn: the run never started it,
        // so only the failure itself can say which one it was.
        if (!inVisitor && failure.Place().empty() && next < paths_.size()) {
            failure.SetPlace(paths_[next]);
        }
        throw;
    }
}

}  // namespace pq
