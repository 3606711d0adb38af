#include "CliOptions.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderTree.h>
#include <pixelquarry/Jobs.h>
#include <pixelquarry/WholeNumber.h>

namespace pqcli {
namespace {

enum OptionId {
    kWidth = 1000,
    kHeight,
    kText,
    kBgcolor,
    kLink,
    kVlink,
    kAlink,
    kLayout,
    kRecursive,
    kTree,
    kKeepGoing,
    kJobs,
    kUpdate,
    kNoAutoOrient,
    kPrintFolders,
    kQuiet,
    kHelp,
    kVersion,
};

std::string CurrentFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
    buffer.resize(buffer.find('\0'));
    return buffer;
}

const option kOptions[] = {
    {"width", required_argument, nullptr, kWidth},
    {"height", required_argument, nullptr, kHeight},
    {"text", required_argument, nullptr, kText},
    {"bgcolor", required_argument, nullptr, kBgcolor},
    {"link", required_argument, nullptr, kLink},
    {"vlink", required_argument, nullptr, kVlink},
    {"alink", required_argument, nullptr, kAlink},
    {"layout", required_argument, nullptr, kLayout},
    {"recursive", no_argument, nullptr, kRecursive},
    {"tree", no_argument, nullptr, kTree},
    {"keep-going", no_argument, nullptr, kKeepGoing},
    {"jobs", required_argument, nullptr, kJobs},
    {"update", no_argument, nullptr, kUpdate},
    {"no-auto-orient", no_argument, nullptr, kNoAutoOrient},
    {"print-folders", no_argument, nullptr, kPrintFolders},
    {"quiet", no_argument, nullptr, kQuiet},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The arguments as the writable array of C strings getopt_long takes; it may permute them.
class ArgumentVector {
  public:
    explicit ArgumentVector(const std::vector<std::string>& arguments) : storage_(arguments) {
        for (std::string& argument : storage_) pointers_.push_back(argument.data());
        pointers_.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(storage_.size()); }
    char** Data() { return pointers_.data(); }
    // The argument now at `index`, empty past the end.
    std::string At(int index) const { return index < Count() ? pointers_[index] : ""; }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

std::optional<pq::FrameLayout> LayoutNamed(const std::string& name) {
    if (name == "left") return pq::FrameLayout::Left;
    if (name == "top") return pq::FrameLayout::Top;
    if (name == "right") return pq::FrameLayout::Right;
    if (name == "bottom") return pq::FrameLayout::Bottom;
    return std::nullopt;
}

// Puts one accepted option into `options`; the usage error when its value is not one it takes.
std::string ApplyOption(int id, const std::string& value, CliOptions& options) {
    pq::GallerySettings& settings = options.settings;
    switch (id) {
        case kWidth:
        case kHeight: {
            const std::optional<std::int32_t> number = pq::ParseWholeNumber(value);
            if (!number) return "not a whole number: '" + value + "'";
            (id == kWidth ? settings.width : settings.height) = *number;
            break;
        }
        case kText:
            settings.text = value;
            break;
        case kBgcolor:
            settings.bgcolor = value;
            break;
        case kLink:
            settings.link = value;
            break;
        case kVlink:
            settings.vlink = value;
            break;
        case kAlink:
            settings.alink = value;
            break;
        case kLayout: {
            const std::optional<pq::FrameLayout> layout = LayoutNamed(value);
            if (!layout) return "unknown layout '" + value + "'";
            settings.layout = *layout;
            break;
        }
        case 'r':
        case kRecursive:
            options.recursive = true;
            break;
        case kTree:
            options.tree = true;
            break;
        case kKeepGoing:
            options.keepGoing = true;
            break;
        case 'j':
        case kJobs: {
            const std::optional<std::int32_t> number = pq::ParseWholeNumber(value);
            if (!number || *number < 1 || *number > pq::kMostJobs) {
                return "--jobs takes a whole number from 1 to " + std::to_string(pq::kMostJobs) +
                       ": '" + value + "'";
            }
            options.jobs = *number;
            break;
        }
        case kUpdate:
            options.update = true;
            break;
        case kNoAutoOrient:
            settings.autoOrient = false;
            break;
        case kPrintFolders:
            options.printFolders = true;
            break;
        case '0':
            options.nulSeparated = true;
            break;
        case kQuiet:
            options.quiet = true;
            break;
        case kHelp:
            options.showHelp = true;
            break;
        case kVersion:
            options.showVersion = true;
            break;
    }
    return "";
}

// The usage error for the word getopt_long refused: an unknown option, one without its value,
// or a flag given a value with "=".
std::string RefusedWordError(const std::string& word) {
    return (optopt != 0 || word.find('=') == std::string::npos)
               ? "unknown option or missing value: '" + word + "'"
               : "option takes no value: '" + word + "'";
}

// The usage error of options that do not go together or of a FOLDER count other than one.
std::string CombinationError(const CliOptions& options, int folders) {
    if (options.nulSeparated && !options.printFolders) return "-0 goes with --print-folders";
    if (folders == 0) return "no FOLDER given";
    if (folders > 1) return "more than one FOLDER given";
    return "";
}

}  // namespace

std::string UsageText() {
    return "Usage: pixelquarry-cli [OPTIONS] FOLDER\n"
           "Writes a web gallery (index.html, thumb_info.html, thumbs.html, thumbnails and\n"
           "pixelquarry.jpg) into FOLDER when it holds two or more .jpg files.\n"
           "\n"
           "  --width N, --height N   thumbnail size in pixels (default 90)\n"
           "  --text C, --bgcolor C, --link C, --vlink C, --alink C\n"
           "                          page colours, six hex digits without '#'\n"
           "                          (defaults BBBBBB, 000000, BBBBBB, BBBBBB, BBBBBB)\n"
           "  --layout left|top|right|bottom\n"
           "                          where the thumbnail frame sits (default left)\n"
           "  -r, --recursive         also FOLDER's direct subfolders, in list order\n"
           "  --tree                  FOLDER and every folder below it, depth first\n"
           "                          (hidden folders and links to folders are left out)\n"
           "  --keep-going            report a photograph that fails, leave it out of its\n"
           "                          gallery and go on; exit status 1 at the end\n"
           "  -j, --jobs N            make up to N thumbnails at once (default: one per CPU\n"
           "                          this process may use; 1 makes them one after another)\n"
           "  --update                remake a thumbnail only when it is missing, not newer\n"
           "                          than its photograph, or not a JPEG of the size and kind\n"
           "                          (baseline or progressive, turned or not) this run\n"
           "                          would write\n"
           "  --no-auto-orient        thumbnails show the pixels as stored, not turned as the\n"
           "                          photo's Exif orientation says\n"
           "  --print-folders         print the folders the options select, one per line in\n"
           "                          the order a run takes them, and write nothing\n"
           "  -0                      with --print-folders: end each folder with a NUL byte\n"
           "  --quiet                 draw no progress bar, name no folder left without a\n"
           "                          gallery and print no gallery addresses\n"
           "  --help                  show this text\n"
           "  --version               show the version\n";
}

std::string AbsoluteFolderPath(const std::string& argument, const std::string& workingFolder) {
    std::string joined =
        (!argument.empty() && argument[0] == '/') ? argument : workingFolder + "/" + argument;
    std::string result;
    std::istringstream parts(joined);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".") continue;
        result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

std::vector<std::string> SelectedFolders(const CliOptions& options) {
    if (options.tree) return pq::FolderTree(options.folder).Paths();
    if (!options.recursive) return {options.folder};
    // The window's recursive request with FOLDER opened in the folder list: its own entry is
    // selected, so the set is that entry and every entry listed after it.
    const pq::FolderList folderList(options.folder);
    std::vector<std::string> folders;
    for (int k = folderList.SelectedIndex(); k >= 0 && k < folderList.Count(); ++k) {
        folders.push_back(folderList.EntryPath(k));
    }
    return folders;
}

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
    ArgumentVector argv(arguments);
    CliOptions options;
    ParseResult result;
    optind = 0;  // full reinitialisation, so the parser can be called more than once
    opterr = 0;
    int id;
    while ((id = getopt_long(argv.Count(), argv.Data(), "rj:0", kOptions, nullptr)) != -1) {
        result.usageError = id == '?' ? RefusedWordError(argv.At(optind - 1))
                                      : ApplyOption(id, optarg ? optarg : "", options);
        if (!result.usageError.empty()) return result;
    }
    if (!options.showHelp && !options.showVersion) {
        result.usageError = CombinationError(options, argv.Count() - optind);
        if (!result.usageError.empty()) return result;
        options.folder = AbsoluteFolderPath(argv.At(optind), CurrentFolder());
    }
    result.options = options;
    return result;
}

}  // namespace pqcli
