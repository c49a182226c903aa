// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/info_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QShortcut>

#include "brx1_version.h"
#include "ui/look.h"

namespace brx1::ui {
namespace {

// Client area of the window, in twips: the first layout's, and two lines more for the places.
constexpr int kInfoWidth = 5130;
constexpr int kInfoHeight = 3750;

// The addresses are placeholders of this project; they are shown, not followed.
constexpr const char* kRightsLine = "\u00a9 2014 The bxdec authors";
constexpr const char* kHomepage = "bxdec.example.org";
constexpr const char* kEmail = "team@example.org";

void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

QString VersionLine() {
  return Info::tr("Version %1    (%2)")
      .arg(QLatin1StringView(kVersion), QLatin1StringView(kReleaseDate));
}

Info::Info(const ProgramPlaces& places, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Info");
  setWindowTitle(tr("Info"));
  setWindowIcon(InfoIcon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(SansFont(8.25));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::Base, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  setFixedSize(TwipsRect(*this, 0, 0, kInfoWidth, kInfoHeight).size());
  // Escape closes the window, as it closes a dialog.
  auto* close = new QShortcut(QKeySequence::Cancel, this);
  connect(close, &QShortcut::activated, this, &QWidget::close);

  auto* versionFrame = new QGroupBox(this);
  versionFrame->setObjectName("Frame1");
  versionFrame->setGeometry(TwipsRect(*this, 120, 1560, 3135, 615));

  enum class Look { Plain, Title, Bold, Link, Icon, Centred, Path };
  struct InfoLabel {
    const char* name;
    QWidget* parent;
    int left, top, width, height;
    QString text;
    Look look;
  };
  const InfoLabel labels[] = {
      {"Label1", this, 120, 240, 5295, 375, kProgramName, Look::Title},
      {"Label3", this, 120, 840, 3255, 255, kRightsLine, Look::Plain},
      {"Label8", this, 120, 1200, 735, 255, kMakerTag, Look::Bold},
      {"Image1", this, 3720, 960, 960, 960, QString(), Look::Icon},
      {"Label6", this, 120, 2280, 855, 255, tr("Homepage:"), Look::Plain},
      {"Label4", this, 1080, 2280, 1815, 255, kHomepage, Look::Link},
      {"Label7", this, 120, 2640, 615, 255, tr("e-mail:"), Look::Plain},
      {"Label5", this, 1080, 2640, 1815, 255, kEmail, Look::Link},
      // Loading the window writes its version line.
      {"Label2", versionFrame, 120, 240, 2895, 255, VersionLine(), Look::Centred},
      // An installed program reads conf.ini, and writes screenshots, in the user's folders.
      {"Label9", this, 120, 3000, 1095, 255, tr("Settings:"), Look::Plain},
      {"Label10", this, 1215, 3000, 3795, 255, places.settingsFile, Look::Path},
      {"Label11", this, 120, 3360, 1095, 255, tr("Screenshots:"), Look::Plain},
      {"Label12", this, 1215, 3360, 3795, 255, places.screenshotStart + "brx1_DDMMYYYY.png",
       Look::Path},
  };
  for (const InfoLabel& entry : labels) {
    auto* label = new QLabel(entry.text, entry.parent);
    label->setObjectName(entry.name);
    label->setGeometry(TwipsRect(*this, entry.left, entry.top, entry.width, entry.height));
    switch (entry.look) {
      case Look::Plain:
        break;
      case Look::Title:
        label->setFont(SansFont(13.5, true));
        SetTextColour(label, kInfoTitleColour);
        break;
      case Look::Bold:
        label->setFont(SansFont(8.25, true));
        break;
      case Look::Link: {
        QFont underlined = label->font();
        underlined.setUnderline(true);
        label->setFont(underlined);
        SetTextColour(label, kLinkColour);
        break;
      }
      case Look::Icon:
        label->setPixmap(ProgramPixmap(label->width()));
        break;
      case Look::Centred:
        label->setAlignment(Qt::AlignCenter);
        break;
      case Look::Path:
        // A long path keeps its start and its file's name; the whole path is the tool tip.
        label->setToolTip(entry.text);
        label->setText(
            label->fontMetrics().elidedText(entry.text, Qt::ElideMiddle, label->width()));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        break;
    }
  }
}

}  // namespace brx1::ui
