// Whatever one photo leaves in the run's JPEG image object must not change the next photo's
// thumbnail or failure. The hostile corpus is made in many orders with one object, as a run
// makes it, and each result is held to the one a fresh object gives for that photo alone:
// every ordered pair (what one photo leaves, the next one meets) and a sample of whole
// sequences. The valgrind stage of the test command runs this too, so that a fault inside
// libjpeg that leaves the bytes unchanged still fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>

#include "HostileCorpus.h"
#include "TempFolder.h"
#include "ThumbnailMaker.h"
#include "files/FileIo.h"

namespace fs = std::filesystem;

namespace {

class HostileOrderTest : public testing::Test {
  protected:
    HostileOrderTest() {
        for (const pqtest::HostileCase& row : pqtest::HostileCorpus()) {
            if (row.slow || row.madeAtTestTime) continue;
            names_.push_back(row.file);
            fs::copy_file(pqtest::HostileCorpusFolder() / row.file, folder_ / row.file);
        }
        folderFd_ = pq::UniqueFd(::open(folder_.str().c_str(), O_RDONLY | O_DIRECTORY));
        for (const std::string& name : names_) {
            pqtest::ThumbnailMaker fresh;
            alone_[name] = Make(fresh, name);
        }
    }

    // The thumbnail's bytes, or the failure's message.
    std::string Make(pqtest::ThumbnailMaker& maker, const std::string& name) {
        const fs::path thumbnail = folder_ / ("thumb_" + name);
        fs::remove(thumbnail);
        try {
            maker.MakeThumbnail(folderFd_.get(), name, 90, 90);
        } catch (const pq::Failure& failure) {
            return std::string("failure: ") + failure.what() + " / " + failure.Reason();
        }
        return pqtest::ReadFile(thumbnail);
    }

    void ExpectSequenceAsAlone(const std::vector<std::string>& order) {
        pqtest::ThumbnailMaker maker;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::string made = Make(maker, order[i]);
            if (made != alone_[order[i]]) {
                std::string sequence;
                for (std::size_t j = 0; j <= i; ++j) sequence += " " + order[j];
                ADD_FAILURE() << order[i]
                              << " differs from its thumbnail made alone after:" << sequence;
            }
        }
    }

    pqtest::TempFolder folder_;
    pq::UniqueFd folderFd_;
    std::vector<std::string> names_;
    std::map<std::string, std::string> alone_;
};

TEST_F(HostileOrderTest, EveryPairAndSampledSequencesGiveWhatEachPhotoGivesAlone) {
    ASSERT_GE(names_.size(), 10u);
    for (const std::string& before : names_) {
        for (const std::string& after : names_) {
            if (before != after) ExpectSequenceAsAlone({before, after});
        }
    }
    // All orders of the whole corpus are far too many; a fixed sample of them, and the
    // corpus backwards.
    std::vector<std::string> order = names_;
    ExpectSequenceAsAlone({order.rbegin(), order.rend()});
    std::mt19937 random(1027);
    for (int sample = 0; sample < 12; ++sample) {
        std::shuffle(order.begin(), order.end(), random);
        ExpectSequenceAsAlone(order);
    }
}

}  // namespace
