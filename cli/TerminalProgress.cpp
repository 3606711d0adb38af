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

// `text` in at most `room` bytes, shortened in its middle: its beginning ("Processing /home")
// and its last path part, the folder's own name, stay, with "..." between them. Where that
// does not fit but the folder's name does, the name alone is shown, whole: only what does not
// fit is cut. A name too long even for that keeps its end, "..." first. No UTF-8 character is
// split.
std::string ShortenMiddle(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text;
    const std::size_t slash = text.rfind('/');
    const std::string ellipsis = "...";
    if (slash == std::string::npos) return KeepEnd(text, room);
    if (text.size() - slash + ellipsis.size() + 1 > room) {
        const std::size_t name = text.size() - slash - 1;
        if (name + ellipsis.size() + 1 > room && name <= room) return text.substr(slash + 1);
        return KeepEnd(text, room);
    }
    const std::string name = text.substr(slash);
    std::size_t head = room - ellipsis.size() - name.size();
    while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80) --head;
    return text.substr(0, head) + ellipsis + name;
}

}  // namespace

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string ProgressLine(const std::string& prefix, const std::string& caption, int percent,
                         int columns) {
    // Shortest caption worth showing beside the bar or the figure: "..." and a few characters.
    constexpr std::size_t kLeastText = 8;
    // The bar narrows before it goes; narrower than this it tells nothing.
    constexpr std::size_t kLeastBar = 5;
    constexpr std::size_t kBarWidth = 20;
    // The figure with the blank before it always takes " 100%": the line does not change its
    // length, nor the caption its cut, as the percentage grows.
    constexpr std::size_t kFigureWidth = 5;
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
    const std::string lead = Printable(prefix);
    const std::string shown = Printable(caption);
    // The folder's own name is worth more than the bar: beside a bar the caption keeps room
    // for it with a character of its beginning and "..." (or for kLeastText, if that is more).
    const std::size_t slash = shown.rfind('/');
    const std::size_t ownName = slash == std::string::npos ? 0 : shown.size() - slash;
    const std::size_t leastBesideBar = std::min(std::max(kLeastText, ownName + 4), shown.size());
    const std::size_t least = std::min(kLeastText, shown.size());
    const std::string figure = std::to_string(percent) + "%";
    const std::string padded =
        std::string(kFigureWidth - std::min(kFigureWidth, figure.size()), ' ') + figure;

    std::string tail;
    const std::size_t barFrame = 3 + padded.size();  // " [", "]" and the figure
    if (room >= lead.size() + leastBesideBar + barFrame + kLeastBar) {
        const std::size_t width =
            std::min(kBarWidth, room - lead.size() - leastBesideBar - barFrame);
        const auto filled = static_cast<std::size_t>(std::clamp(percent, 0, 100)) * width / 100;
        tail = " [" + std::string(filled, '#') + std::string(width - filled, '.') + "]" + padded;
    } else if (room >= lead.size() + least + padded.size()) {
        tail = padded;
    } else if (!lead.empty() && room >= lead.size() + figure.size()) {
        return lead + figure;  // the count and the figure: the caption has no room left
    } else {
        return figure.size() <= room ? figure : std::string();
    }
    return lead + ShortenMiddle(shown, room - lead.size() - tail.size()) + tail;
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
    // A step back is the run setting its display back at a folder's end, just before it hides
    // it: drawn, it would flash "0%" after "100%". The next Show draws from where it stands.
    if (delta >= 0) Draw();
}

void TerminalProgress::Hide() {
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
}

void TerminalProgress::Draw() noexcept {
    try {
        const int columns = columns_ > 0 ? columns_ : TerminalColumns(::fileno(out_));
        const std::string line =
            ProgressLine(prefix_, caption_, pq::PercentDone(0, maxValue_, progress_), columns);
        std::fprintf(out_, "\r\033[K%s", line.c_str());
        std::fflush(out_);
    } catch (...) {
        // Only memory for the line can run short here; the run goes on without this draw.
    }
}

}  // namespace pqcli
