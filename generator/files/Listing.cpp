#include "files/Listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <numeric>

#include "files/FileIo.h"

namespace pq {
namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EndsWithIgnoringAsciiCase(std::string_view name, std::string_view upperExtension) {
    if (name.size() < upperExtension.size()) return false;
    std::string_view tail = name.substr(name.size() - upperExtension.size());
    return std::equal(tail.begin(), tail.end(), upperExtension.begin(),
                      [](char a, char b) { return AsciiUpper(a) == b; });
}

// ".jpeg" is the same format as ".jpg", the name phones' share menus, browsers and many
// tools give it, so both are photographs; the other spellings of JPEG (.jpe, .jfif) are rare
// enough to stay among the other kinds.
bool IsPhotoName(std::string_view name) {
    return EndsWithIgnoringAsciiCase(name, ".JPG") || EndsWithIgnoringAsciiCase(name, ".JPEG");
}

// Only the haystack is folded, so the needle must already be in upper case or it can never match.
bool ContainsIgnoringAsciiCase(std::string_view haystack, std::string_view upperNeedle) {
    auto it = std::search(haystack.begin(), haystack.end(), upperNeedle.begin(), upperNeedle.end(),
                          [](char a, char b) { return AsciiUpper(a) == b; });
    return it != haystack.end();
}

// Decodes a name by the locale's multibyte encoding and folds its case. A byte that does
// not decode stands for itself in a private range, so every name gets a key.
std::wstring FoldedWide(const std::string& name) {
    std::wstring wide;
    wide.reserve(name.size());
    std::mbstate_t state{};
    const char* p = name.data();
    std::size_t left = name.size();
    while (left > 0) {
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, p, left, &state);
        if (n == 0) n = 1;  // an embedded NUL cannot occur in a file name; be safe anyway
        // Covers both an invalid sequence and one cut off by the end of the name. In a UTF-8
        // locale a lone byte 0xE9 becomes 0xDCE9; decoding resumes at the next byte with a fresh
        // state, since the state is unspecified after an error.
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            wc = static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(*p));
            n = 1;
            state = std::mbstate_t{};
        }
        wide.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wc))));
        p += n;
        left -= n;
    }
    return wide;
}

std::wstring CollationKey(const std::string& name) {
    std::wstring folded = FoldedWide(name);
    // The first call only measures. The second may write length + 1 characters because the
    // terminator lands on the string's own.
    std::size_t length = std::wcsxfrm(nullptr, folded.c_str(), 0);
    std::wstring key(length, L'\0');
    std::wcsxfrm(key.data(), folded.c_str(), length + 1);
    return key;
}

}  // namespace

void SortByCollation(std::vector<std::string>& names) {
    // Keys are computed once per name: a folder of thousands of photos sorts in n log n
    // comparisons of ready keys, not of freshly converted names.
    std::vector<std::wstring> keys;
    keys.reserve(names.size());
    for (const std::string& name : names) keys.push_back(CollationKey(name));
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions, not names, so that each key stays matched to its name.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        int byKey = keys[a].compare(keys[b]);
        if (byKey != 0) return byKey < 0;
        // "A.jpg" and "a.jpg" fold to the same key; their bytes put "A.jpg" first.
        return names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    // Names may be moved from only now, as the comparison above still reads them.
    for (std::size_t i : order) sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

bool IsSkippedName(std::string_view name) {
    return ContainsIgnoringAsciiCase(name, "THUMB_") ||
           ContainsIgnoringAsciiCase(name, "PIXELQUARRY");
}

std::string OtherPictureKind(std::string_view name) {
    static constexpr std::string_view kKinds[] = {
        ".heic", ".heif", ".avif", ".png", ".webp", ".tif", ".tiff", ".gif", ".bmp", ".jxl", ".jpe",
        ".jfif",
        // camera raw files
        ".dng", ".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".orf", ".rw2",
        ".raf", ".pef", ".srw", ".x3f", ".3fr", ".erf", ".kdc", ".mrw", ".raw", ".rwl", ".iiq"};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(name.substr(dot));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const std::string_view kind : kKinds) {
        if (extension == kind) return extension;
    }
    return {};
}

std::vector<std::string> ListJpegFiles(int dirFd) {
    OtherPictures ignored;
    return ListJpegFiles(dirFd, ignored);
}

namespace {

// The JPEG files in the order the folder gives them, the other pictures counted on the way.
std::vector<std::string> UnsortedJpegFiles(int dirFd, OtherPictures& others) {
    DirectoryReader folder(dirFd);
    std::vector<std::string> names;
    others = {};
    while (const dirent* entry = folder.Next()) {
        const char* name = entry->d_name;
        if (name[0] == '.') continue;
        if (!IsPhotoName(name)) {
            const std::string kind = OtherPictureKind(name);
            if (!kind.empty() && !IsSkippedName(name)) {
                ++others.count;
                if (std::find(others.kinds.begin(), others.kinds.end(), kind) ==
                    others.kinds.end()) {
                    others.kinds.push_back(kind);
                }
            }
            continue;
        }
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.emplace_back(name);
    }
    return names;
}

}  // namespace

std::vector<std::string> ListJpegFiles(int dirFd, OtherPictures& others) {
    std::vector<std::string> names = UnsortedJpegFiles(dirFd, others);
    std::sort(others.kinds.begin(), others.kinds.end());
    SortByCollation(names);
    return names;
}

std::size_t CountPhotographs(int dirFd) {
    OtherPictures ignored;
    const std::vector<std::string> names = UnsortedJpegFiles(dirFd, ignored);
    return static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [](const std::string& name) { return !IsSkippedName(name); }));
}

}  // namespace pq
