/*
 * Gives tests a scratch folder that lives as long as its object, with helpers that write, read and
 * list files. Failures to create, open or write throw, while the destructor collects errors in an
 * error_code and carries on.
 */
#include "TempFolder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pqtest {

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pqtest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A folder gets its rights back before the iterator steps into it, so a locked one can
        // still be entered. Links are left out because permissions would follow them to their
        // target, perhaps outside this folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteFile(const fs::path& file, const std::vector<unsigned char>& bytes) {
    WriteFile(file, std::string(bytes.begin(), bytes.end()));
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream content;
    // An empty file makes this insertion set content's failbit, yet str() still returns an empty
    // string.
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so sorting is what makes listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> VisibleNames(const fs::path& folder) {
    std::vector<std::string> names = FolderNames(folder);
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    return names;
}

}  // namespace pqtest
