#pragma once

#include <functional>
#include <string>
#include <vector>

#include <pixelquarry/ProgressDisplay.h>

namespace pqtest {

// Records every progress call as text ("show Processing /x", "max 3", "add 1", "hide"), and
// can run a probe at each step so a test sees what the folder held at that moment.
class RecordingProgress final : public pq::ProgressDisplay {
  public:
    void Show(const std::string& caption) override { calls.push_back("show " + caption); }
    void SetMaxValue(std::int32_t maxValue) override {
        calls.push_back("max " + std::to_string(maxValue));
    }
    void AddProgress(std::int32_t delta) override {
        calls.push_back("add " + std::to_string(delta));
        if (onAdd) onAdd();
    }
    void Hide() override { calls.push_back("hide"); }

    std::vector<std::string> calls;
    std::function<void()> onAdd;
};

}  // namespace pqtest
