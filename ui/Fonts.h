#pragma once

#include <QFont>

namespace pq::ui {

// The windows are laid out in pixels for an 8-point sans-serif of 11 pixels character height.
// Where the classic font of that layout is not installed, a sans-serif of Arial's widths takes
// its place at the same pixel size (else the system's own sans-serif), so texts keep to the
// sizes the layout gives them.
QFont WindowFont();

// The big caption of the Create button: the same family, 24 pixels high.
QFont CreateButtonFont();

// A narrow sans-serif of the given pixel height, for a number that needs more room than the
// window font gives it; the window font's family at that height where none is installed.
QFont NarrowFont(int pixelSize);

// The colour boxes use a fixed-width font, 11 pixels high.
QFont ColourBoxFont();

}  // namespace pq::ui
