#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ProgressDisplay.h"

namespace pqcli {

// The progress line for a terminal `columns` wide: the text (folder and caption), a bar and
// the percentage. It takes at most columns - 1 cells, so the cursor never reaches the last
// column and the line never wraps; on narrow terminals the text loses its beginning (the end
// names the folder), then the bar goes, then the text; below four columns it may be empty.
// Control characters in the text are drawn as "?", so a folder name cannot move the cursor.
std::string ProgressLine(const std::string& text, int percent, int columns);

// A one-line progress bar on a terminal, redrawn in place and wiped when the run hides it.
// Drawing never throws: a bar that cannot be drawn must not end the run it reports on.
class TerminalProgress final : public pq::ProgressDisplay {
  public:
    // `columns` 0 reads the width of the terminal behind `out` at every draw, so a window
    // narrowed during the run still gets a line that fits.
    explicit TerminalProgress(std::FILE* out, int columns = 0);
    void Show(const std::string& caption) override;
    void SetMaxValue(std::int32_t maxValue) override;
    void AddProgress(std::int32_t delta) override;
    void Hide() override;

    // Text put before the caption, such as "folder 2 of 5".
    void SetPrefix(const std::string& prefix) { prefix_ = prefix; }

  private:
    void Draw() noexcept;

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
