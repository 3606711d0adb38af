#include "TerminalProgress.h"

#include <sys/ioctl.h>

#include <algorithm>

namespace pqcli {
namespace {

// The text shown as it stands, except the bytes a terminal would act on: C0 controls, DEL and
// the C1 controls as UTF-8 writes them (C2 80 to C2 9F) become "?".
std::string Printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            shown += '?';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            shown += '?';
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

// The end of `text` in at most `room` bytes, "..." first when something was cut. No UTF-8
// character is split, and a character never takes more cells than it has bytes, so the result
// takes at most `room` cells.
std::string KeepEnd(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text;
    const std::string ellipsis = room >= 3 ? "..." : "";
    std::size_t start = text.size() - (room - ellipsis.size());
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    return ellipsis + text.substr(start);
}

}  // namespace

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string ProgressLine(const std::string& text, int percent, int columns) {
    // Shortest text worth showing beside the bar or the figure: "..." and a few characters.
    constexpr std::size_t kLeastText = 8;
    // The bar narrows before it goes; narrower than this it tells nothing.
    constexpr std::size_t kLeastBar = 5;
    constexpr std::size_t kBarWidth = 20;
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
    const std::string shown = Printable(text);
    const std::size_t least = std::min(kLeastText, shown.size());
    const std::string figure = std::to_string(percent) + "%";

    std::string tail;
    const std::size_t barFrame = 4 + figure.size();  // " [", "] " and the figure
    if (room >= barFrame + kLeastBar + least) {
        const std::size_t width = std::min(kBarWidth, room - barFrame - least);
        const auto filled = static_cast<std::size_t>(std::clamp(percent, 0, 100)) * width / 100;
        tail = " [" + std::string(filled, '#') + std::string(width - filled, '.') + "] " + figure;
    } else if (room >= 1 + figure.size() + least) {
        tail = " " + figure;
    } else {
        return figure.size() <= room ? figure : std::string();
    }
    return KeepEnd(shown, room - tail.size()) + tail;
}

TerminalProgress::TerminalProgress(std::FILE* out, int columns) : out_(out), columns_(columns) {}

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

void TerminalProgress::Draw() noexcept {
    try {
        const int columns = columns_ > 0 ? columns_ : TerminalColumns(::fileno(out_));
        const std::string line =
            ProgressLine(prefix_ + caption_, pq::PercentDone(0, maxValue_, progress_), columns);
        std::fprintf(out_, "\r\033[K%s", line.c_str());
        std::fflush(out_);
    } catch (...) {
        // Only memory for the line can run short here; the run goes on without this draw.
    }
}

}  // namespace pqcli
