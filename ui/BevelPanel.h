#pragma once

#include <QWidget>

namespace pq::ui {

// A flat panel framed by up to two one-pixel bevels, an outer and an inner one, each raised or
// lowered, the way the classic dialogs frame their content. Children are placed in the
// panel's own coordinates, the bevels included.
class BevelPanel : public QWidget {
    Q_OBJECT
  public:
    enum class Bevel { None, Lowered, Raised };

    BevelPanel(Bevel outer, Bevel inner, QWidget* parent = nullptr);

    Bevel Outer() const { return outer_; }
    Bevel Inner() const { return inner_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Bevel outer_;
    Bevel inner_;
};

}  // namespace pq::ui
