#pragma once

#include <QColor>
#include <QString>

class QPalette;

// The accent colours of the interface (links, a low or healthy balance,
// hints, the navigation bar, the task area), chosen to stay readable on the
// desktop's palette, light or dark. Read when a widget is built.
namespace UiColours {

// True for a palette whose windows are dark (a dark desktop theme).
bool isDark(const QPalette &palette);
bool isDark();

QColor link();     // links and emphasised values (blue on a light desktop)
QColor alert();    // errors and a low balance (red)
QColor good();     // a healthy balance (green)
QColor note();     // quiet hints (maroon)
QColor navBar();   // background of the navigation bar (light blue)
QColor taskArea(); // background of the task list and code panels (white)
QColor taskText(); // plain text on taskArea() (black on a light desktop)

// Charts draw on taskArea() with taskText() for their titles and labels.
QColor chartGrid();        // grid lines, faint but visible on taskArea()
int chartSeriesCount();    // how many series colours there are
QColor chartSeries(int i); // series colour i (taken modulo the count), 3:1 on taskArea()

// "color: #rrggbb;" for a style sheet.
QString textStyle(const QColor &colour);

} // namespace UiColours
