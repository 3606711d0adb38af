#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <pixelquarry/ProgressDisplay.h>

namespace pqcli {

// The progress line for a terminal `columns` wide: the prefix ("folder 2 of 5: "), the
// caption ("Processing /photos/trip"), a bar and the percentage. It takes at most columns - 1
// cells, so the cursor never reaches the last column and the line never wraps. The prefix and
// the percentage stay whole; a caption too long is shortened in its middle, keeping its
// beginning and the folder's own name; on narrow terminals the bar narrows (before the name
// is cut), then goes, then the caption, then the prefix; below four columns the line may be empty.
// The figure always takes the room of "100%", so nothing moves as it grows. Control characters are
// drawn as
// "?", so a folder name cannot move the cursor.
std::string ProgressLine(const std::string& prefix, const std::string& caption, int percent,
                         int columns);

// A one-line progress bar on a terminal, redrawn in place and wiped when the run hides it. It
// is never drawn going back: a step back is only noted.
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
