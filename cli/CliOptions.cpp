#include "CliOptions.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "FolderList.h"
#include "FolderTree.h"
#include "Jobs.h"
#include "WholeNumber.h"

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
           "                          (baseline or progressive) this run would write\n"
           "  --print-folders         print the folders the options select, one per line in\n"
           "                          the order a run takes them, and write nothing\n"
           "  -0                      with --print-folders: end each folder with a NUL byte\n"
           "  --quiet                 draw no progress bar, name no folder left without a\n"
           "                          gallery and print no gallery addresses\n"
           "  --help                  show this text\n"
           "  --version               show the version\n";
}

std::string AbsoluteFolderPath(const std::string& argument, const std::string& workingFolder) {
    std::string joined = (!argument.empty() && argument[0] == '/')
                             ? argument
                             : workingFolder + "/" + argument;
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
    static const option kOptions[] = {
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
        {"print-folders", no_argument, nullptr, kPrintFolders},
        {"quiet", no_argument, nullptr, kQuiet},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };

    std::vector<char*> argv;
    std::vector<std::string> storage(arguments);  // getopt may permute the array
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    CliOptions options;
    ParseResult result;
    optind = 0;  // full reinitialisation, so the parser can be called more than once
    opterr = 0;
    int id;
    while ((id = getopt_long(argc, argv.data(), "rj:0", kOptions, nullptr)) != -1) {
        const std::string value = optarg ? optarg : "";
        switch (id) {
            case kWidth:
            case kHeight: {
                std::optional<std::int32_t> number = pq::ParseWholeNumber(value);
                if (!number) {
                    result.usageError = "not a whole number: '" + value + "'";
                    return result;
                }
                (id == kWidth ? options.settings.width : options.settings.height) = *number;
                break;
            }
            case kText: options.settings.text = value; break;
            case kBgcolor: options.settings.bgcolor = value; break;
            case kLink: options.settings.link = value; break;
            case kVlink: options.settings.vlink = value; break;
            case kAlink: options.settings.alink = value; break;
            case kLayout:
                if (value == "left") options.settings.layout = pq::FrameLayout::Left;
                else if (value == "top") options.settings.layout = pq::FrameLayout::Top;
                else if (value == "right") options.settings.layout = pq::FrameLayout::Right;
                else if (value == "bottom") options.settings.layout = pq::FrameLayout::Bottom;
                else {
                    result.usageError = "unknown layout '" + value + "'";
                    return result;
                }
                break;
            case 'r':
            case kRecursive: options.recursive = true; break;
            case kTree: options.tree = true; break;
            case kKeepGoing: options.keepGoing = true; break;
            case 'j':
            case kJobs: {
                const std::optional<std::int32_t> number = pq::ParseWholeNumber(value);
                if (!number || *number < 1 || *number > pq::kMostJobs) {
                    result.usageError = "--jobs takes a whole number from 1 to " +
                                        std::to_string(pq::kMostJobs) + ": '" + value + "'";
                    return result;
                }
                options.jobs = *number;
                break;
            }
            case kUpdate: options.update = true; break;
            case kPrintFolders: options.printFolders = true; break;
            case '0': options.nulSeparated = true; break;
            case kQuiet: options.quiet = true; break;
            case kHelp: options.showHelp = true; break;
            case kVersion: options.showVersion = true; break;
            default: {
                const std::string word = optind - 1 < argc ? argv[optind - 1] : "";
                result.usageError = (optopt != 0 || word.find('=') == std::string::npos)
                                        ? "unknown option or missing value: '" + word + "'"
                                        : "option takes no value: '" + word + "'";
                return result;
            }
        }
    }
    if (options.showHelp || options.showVersion) {
        result.options = options;
        return result;
    }
    if (options.nulSeparated && !options.printFolders) {
        result.usageError = "-0 goes with --print-folders";
        return result;
    }
    const int folders = argc - optind;
    if (folders != 1) {
        result.usageError = folders == 0 ? "no FOLDER given" : "more than one FOLDER given";
        return result;
    }
    options.folder = AbsoluteFolderPath(argv[optind], CurrentFolder());
    result.options = options;
    return result;
}

}  // namespace pqcli
