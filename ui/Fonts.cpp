#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace pq::ui {

namespace {

// The first of the wanted families that is really installed, else the given fallback.
QString InstalledFamily(const QStringList& wanted, const QString& fallback) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) return family;
    }
    return fallback;
}

QFont SansFont(int pixelSize) {
    // After the classic font, the families made to Arial's widths: the layout's labels and
    // buttons were measured for texts of about that width, and the wider default sans-serifs
    // (DejaVu Sans among them) would run over the controls beside them.
    const QString family = InstalledFamily(
        {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "Arimo"},
        QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

QFont WindowFont() { return SansFont(11); }

QFont CreateButtonFont() { return SansFont(24); }

QFont NarrowFont(int pixelSize) {
    const QString family = InstalledFamily(
        {"Liberation Sans Narrow", "Arial Narrow", "DejaVu Sans Condensed"}, WindowFont().family());
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

QFont ColourBoxFont() {
    const QString family =
        InstalledFamily({"Fixedsys"}, QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    return font;
}

}  // namespace pq::ui
