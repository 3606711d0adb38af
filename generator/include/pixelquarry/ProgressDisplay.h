#pragma once

#include <cstdint>
#include <string>

namespace pq {

// How a run reports how far it has come: the progress window, the command line's bar, tests.
class ProgressDisplay {
  public:
    virtual ~ProgressDisplay() = default;
    // Makes the display visible with the given caption.
    virtual void Show(const std::string& caption) = 0;
    virtual void SetMaxValue(std::int32_t maxValue) = 0;
    // Adds a signed step; the display keeps its value between 0 and the maximum.
    virtual void AddProgress(std::int32_t delta) = 0;
    virtual void Hide() = 0;
};

// The whole percentage done, the fraction dropped (two of three is 66), 0 for an empty range:
// the figure the window's gauge and the command line's bar both show.
inline int PercentDone(std::int64_t minValue, std::int64_t maxValue, std::int64_t progress) {
    if (maxValue <= minValue) return 0;
    return static_cast<int>((progress - minValue) * 100 / (maxValue - minValue));
}

// For callers that want no progress at all.
class NoProgress final : public ProgressDisplay {
  public:
    void Show(const std::string&) override {}
    void SetMaxValue(std::int32_t) override {}
    void AddProgress(std::int32_t) override {}
    void Hide() override {}
};

}  // namespace pq
