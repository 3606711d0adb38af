#include "Unit3.h"

#include <QCloseEvent>

#include "Fonts.h"
#include "Placement.h"
#include "RequestInputBlock.h"

namespace pq::ui {

TForm_Progress* Form_Progress = nullptr;

namespace {

constexpr int kClientWidth = 317;
constexpr int kClientHeight = 32;

}  // namespace

// A tool window with a caption but no buttons at all, so the user cannot close it.
TForm_Progress::TForm_Progress(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("Form_Progress");
    setWindowTitle("Progress");
    setFont(WindowFont());
    setFixedSize(kClientWidth, kClientHeight);
    // Showing it must not take the keyboard focus away from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);

    Panel1 = new BevelPanel(BevelPanel::Bevel::Raised, BevelPanel::Bevel::None, this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, kClientWidth, kClientHeight);

    CGauge = new TCGauge(Panel1);
    CGauge->setObjectName("CGauge");
    CGauge->setGeometry(1, 1, kClientWidth - 2, kClientHeight - 2);
}

void TForm_Progress::Show(const std::string& caption) {
    if (!placed_) {
        // Centred the first time; afterwards it comes back wherever it was.
        CentreOnScreen(this);
        placed_ = true;
    }
    show();
    raise();
    setWindowTitle(QString::fromStdString(caption));
    RequestInputBlock::LetWindowsRepaint();
}

void TForm_Progress::SetMaxValue(std::int32_t maxValue) { CGauge->SetMaxValue(maxValue); }

void TForm_Progress::AddProgress(std::int32_t delta) {
    CGauge->AddProgress(delta);
    // Called once per photo: the moment to let every window repaint and answer the desktop.
    RequestInputBlock::LetWindowsRepaint();
}

void TForm_Progress::Hide() { hide(); }

void TForm_Progress::closeEvent(QCloseEvent* event) {
    // Alt+F4 or the desktop's own menu would otherwise close it; only the program hides it.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace pq::ui
