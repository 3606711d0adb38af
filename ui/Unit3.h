#pragma once

#include <QWidget>

#include <pixelquarry/ProgressDisplay.h>

#include "BevelPanel.h"
#include "CGauge.h"

namespace pq::ui {

// The small stay-on-top window that shows which folder a run works on and how far it has come.
// It is created hidden at start-up and driven only by the folder runs; the user never opens or
// closes it.
class TForm_Progress : public QWidget, public pq::ProgressDisplay {
    Q_OBJECT
  public:
    explicit TForm_Progress(QWidget* owner);

    BevelPanel* Panel1;
    TCGauge* CGauge;

    // What a folder run calls.
    void Show(const std::string& caption) override;
    void SetMaxValue(std::int32_t maxValue) override;
    void AddProgress(std::int32_t delta) override;
    void Hide() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool placed_ = false;
};

extern TForm_Progress* Form_Progress;

}  // namespace pq::ui
