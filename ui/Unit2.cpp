#include "Unit2.h"

#include "Fonts.h"
#include "Label.h"
#include "Placement.h"

namespace pq::ui {

TAboutBox* AboutBox = nullptr;

namespace {

constexpr int kClientWidth = 298;
constexpr int kClientHeight = 213;

}  // namespace

QPixmap TransparentPicture(const QImage& picture) {
    if (picture.isNull()) return {};
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & RGB_MASK) == (transparent & RGB_MASK)) line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QPixmap::fromImage(image);
}

// A fixed dialog with only a close button in its caption bar, above the ordinary windows.
TAboutBox::TAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    setFont(WindowFont());
    setModal(false);
    setFixedSize(kClientWidth, kClientHeight);

    Panel1 = new BevelPanel(BevelPanel::Bevel::Lowered, BevelPanel::Bevel::Raised, this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 281, 161);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(TransparentPicture(QImage(":/pixelquarry/about.bmp")));
    ProgramIcon->move(8, 8);
    ProgramIcon->adjustSize();

    ProductName = AddLabel(Panel1, "ProductName", "Pixelquarry win32", 112, 16);
    Version = AddLabel(Panel1, "Version", "Version " PIXELQUARRY_ABOUT_VERSION " beta", 112, 40);
    Copyright = AddLabel(Panel1, "Copyright", "Copyright (C) the Pixelquarry project", 8, 80);

    // The address is a link that opens in the user's browser. Only the mouse follows it: the
    // OK button stays the one control that takes the focus.
    const QString address = kUpdatesAddress;
    Comments = new QLabel(QString("visit <a href=\"%1\">%1</a> for updates").arg(address), Panel1);
    Comments->setObjectName("Comments");
    Comments->setTextFormat(Qt::RichText);
    Comments->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    Comments->setOpenExternalLinks(true);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setGeometry(8, 104, 225, Comments->heightForWidth(225));

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
    OKButton->setFocus();
}

void TAboutBox::ShowBox() {
    if (!placed_) {
        // Centred on the screen the first time; afterwards where the user left it.
        CentreOnScreen(this);
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
}

void TAboutBox::OKButtonClick() {
    // Hides the box with the OK result recorded; nothing reads it, as the box is never modal.
    accept();
}

}  // namespace pq::ui
