#include "TerminalProgress.h"

#include <sys/ioctl.h>

#include <algorithm>

namespace pqcli {

int PercentDone(std::int64_t progress, std::int64_t maxValue) {
    if (maxValue <= 0) return 0;
    return static_cast<int>(progress * 100 / maxValue);
}

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

TerminalProgress::TerminalProgress(std::FILE* out, int columns)
    : out_(out), columns_(std::max(columns, 20)) {}

void TerminalProgress::Show(const std::string& caption) {
    caption_ = caption;
    Draw();
}

void TerminalProgress::SetMaxValue(std::int32_t maxValue) {
    maxValue_ = std::max<std::int32_t>(maxValue, 0);
    progress_ = std::min(progress_, maxValue_);
    Draw();
}

void TerminalProgress::AddProgress(std::int32_t delta) {
    std::int64_t next = static_cast<std::int64_t>(progress_) + delta;
    progress_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, 0, maxValue_));
    Draw();
}

void TerminalProgress::Hide() {
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
}

void TerminalProgress::Draw() {
    const int percent = PercentDone(progress_, maxValue_);
    const int barWidth = 20;
    const int filled = percent * barWidth / 100;
    std::string bar = " [" + std::string(filled, '#') + std::string(barWidth - filled, '.') +
                      "] " + std::to_string(percent) + "%";
    std::string text = prefix_ + caption_;
    const std::size_t room = static_cast<std::size_t>(columns_ - 1) - bar.size();
    // Long paths keep their end, which names the folder being processed.
    if (text.size() > room) text = "..." + text.substr(text.size() - (room - 3));
    std::fprintf(out_, "\r\033[K%s%s", text.c_str(), bar.c_str());
    std::fflush(out_);
}

}  // namespace pqcli
