#pragma once

#include <QAbstractButton>

namespace pq::ui {

// One of the two small arrow buttons inside a spin edit's right end. Held down it repeats its
// step, first after 400 ms and then every 100 ms, like the arrow buttons people know.
class SpinArrowButton : public QAbstractButton {
    Q_OBJECT
  public:
    SpinArrowButton(Qt::ArrowType direction, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::ArrowType direction_;
};

}  // namespace pq::ui
