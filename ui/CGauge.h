#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>

#include <pixelquarry/ProgressDisplay.h>

namespace pq::ui {

// A horizontal bar gauge with its percentage written across it. It paints itself during the
// very call that changes it, because its caller may hold the thread until its work is done.
class TCGauge : public QWidget {
    Q_OBJECT
  public:
    explicit TCGauge(QWidget* parent = nullptr);

    std::int32_t MinValue() const { return minValue_; }
    std::int32_t MaxValue() const { return maxValue_; }
    std::int32_t Progress() const { return progress_; }
    int PercentDone() const { return pq::PercentDone(minValue_, maxValue_, progress_); }

    // Refused with a Failure when the range would be turned round; the range then stays.
    void SetMinValue(std::int32_t value);
    void SetMaxValue(std::int32_t value);
    // Kept within MinValue .. MaxValue; repaints only when the percentage changes.
    void SetProgress(std::int32_t value);
    // Adds a signed step (kept within the range) and repaints in every case.
    void AddProgress(std::int32_t delta);

    QColor ForeColor() const { return Qt::black; }
    QColor BackColor() const { return Qt::white; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void StoreProgress(std::int64_t value);

    std::int32_t minValue_ = 0;
    std::int32_t maxValue_ = 100;
    std::int32_t progress_ = 0;
};

}  // namespace pq::ui
