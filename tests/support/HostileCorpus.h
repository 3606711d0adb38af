#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pqtest {

// One file of the hostile corpus (tests/data/hostile, made by make.py there) and what a run
// must make of it: a normal thumbnail (said to be of a damaged photo, or not), or exactly this
// failure and reason.
struct HostileCase {
    std::string file;
    std::string failure{};        // empty: a thumbnail that decodes without a warning
    std::string reason{};         // the failure's reason in words, as users read it
    bool madeAtTestTime = false;  // big or sparse: made by make.py --big, see MakeBigHostileFiles
    bool slow = false;            // takes seconds even when it succeeds: kept out of order tests
    // For a thumbnail: what the command line says of a photo libjpeg read with a damaging
    // warning (after "NAME: "); empty: nothing.
    std::string damage{};
};

std::vector<HostileCase> HostileCorpus();

// The committed files of the corpus.
std::filesystem::path HostileCorpusFolder();

// Makes the files marked madeAtTestTime into `folder` (needs python3 and cjpeg).
void MakeBigHostileFiles(const std::filesystem::path& folder);

}  // namespace pqtest
