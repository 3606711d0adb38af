#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ProgressDisplay.h"

namespace pqcli {

// Percentage with the fraction dropped, 0 when there is no range: the same figure the
// window's gauge shows.
int PercentDone(std::int64_t progress, std::int64_t maxValue);

// A one-line progress bar on a terminal: the caption, a bar and the percentage, redrawn
// in place and wiped when the run hides it.
class TerminalProgress final : public pq::ProgressDisplay {
public:
    explicit TerminalProgress(std::FILE* out, int columns = 80);
    void Show(const std::string& caption) override;
    void SetMaxValue(std::int32_t maxValue) override;
    void AddProgress(std::int32_t delta) override;
    void Hide() override;

    // Text put before the caption, such as "folder 2 of 5".
    void SetPrefix(const std::string& prefix) { prefix_ = prefix; }

private:
    void Draw();

    std::FILE* out_;
    int columns_;
    std::string prefix_;
    std::string caption_;
    std::int32_t maxValue_ = 100;
    std::int32_t progress_ = 0;
};

// The width of the terminal on `fd`, or 80 when it cannot be told.
int TerminalColumns(int fd);

}  // namespace pqcli
