// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The look both windows share: fonts, colours, twips, the program's icons.
//
// The window was laid out in twips (1/1440 inch) for Windows fonts that do not exist here; places
// are turned into pixels at the screen's logical dpi, and the fonts are asked for by their Windows
// names and resolved to metric-compatible substitutes.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QRect>

class QApplication;
class QWidget;

namespace brx1::ui {

// Window and button face; the screenshot converter treats this colour as transparent.
inline const QColor kFaceColour(240, 240, 240);
inline const QColor kValueBoxColour(255, 255, 255);
inline const QColor kHighlightColour(255, 255, 192);  // the charted channel's value box
inline const QColor kStatusTextColour(128, 128, 128);
inline const QColor kInfoTitleColour(0, 64, 0);
inline const QColor kLinkColour(0, 0, 255);

// Registers the font substitutes and sets style and palette. Call once, before any window.
void ApplyApplicationLook(QApplication& app);

// "MS Sans Serif" or "Courier New" at a point size, resolved through the substitutes.
QFont SansFont(double pointSize, bool bold = false);
QFont MonoFont(double pointSize);

// Twips (15 to a pixel at 96 dpi) to pixels at the widget's logical dpi. Each edge is rounded on
// its own, so controls that touch in twips touch on screen.
QRect TwipsRect(const QWidget& widget, int left, int top, int width, int height);

// Sets one colour of a widget's palette, keeping the others.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// The program's icon (a cubesat sending Morse) and the icon of the Info window, from resources.
QIcon ProgramIcon();
QIcon InfoIcon();
QPixmap ProgramPixmap(int side);

}  // namespace brx1::ui
