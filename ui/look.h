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

// Registers the font substitutes and sets the style. The desktop's palette and font stay the
// application's. Call once, before any window.
void ApplyApplicationLook(QApplication& app);

// How much larger than a usual desktop font (10 pt) the desktop's font is, and never less than 1.
// The windows were laid out for small fonts; a user who asks for larger text gets the designed
// fonts and places grown by this factor, so that nothing is clipped.
double FontScale();

// "MS Sans Serif" or "Courier New" at a point size grown by FontScale(), resolved through the
// substitutes.
QFont SansFont(double pointSize, bool bold = false);
QFont MonoFont(double pointSize);

// Keeps the fonts set on `window` and its controls in step with the desktop's font: when the
// user changes it while the program runs, they grow or shrink by the change of FontScale(), and
// the window's layouts are redone.
void FollowDesktopFont(QWidget* window);

// Twips (15 to a pixel at 96 dpi, grown by FontScale()) to pixels at the widget's logical dpi.
// Each edge is rounded on its own, so controls that touch in twips touch on screen.
QRect TwipsRect(const QWidget& widget, int left, int top, int width, int height);

// Sets one colour of a widget's palette, keeping the others.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// The program's icon (a cubesat sending Morse) and the icon of the Info window, from resources.
QIcon ProgramIcon();
QIcon InfoIcon();
QPixmap ProgramPixmap(int side);

}  // namespace brx1::ui
