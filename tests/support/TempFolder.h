#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pqtest {

// A fresh folder below the system's temporary folder, removed with everything in it
// (write bits restored first) when the test ends.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& file, const std::string& bytes);
void WriteFile(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);
std::string ReadFile(const std::filesystem::path& file);
// The names in a folder, sorted by bytes.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);
// The same without hidden names (a leading "."), as a listing or a web server shows the folder
// while a run's temporary files are in it.
std::vector<std::string> VisibleNames(const std::filesystem::path& folder);

}  // namespace pqtest
