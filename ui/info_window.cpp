#include "ui/info_window.h"

#include <QGroupBox>
#include <QLabel>

#include "brx1_version.h"
#include "ui/look.h"

namespace brx1::ui {
namespace {

// Client area of the window, in twips.
constexpr int kInfoWidth = 5130;
constexpr int kInfoHeight = 3030;

// The addresses are placeholders of this project; they are shown, not followed.
constexpr const char* kRightsLine = "\u00a9 2014 The bxdec authors";
constexpr const char* kHomepage = "bxdec.example.org";
constexpr const char* kEmail = "team@example.org";

}  // namespace

QString VersionLine() {
  return QStringLiteral("Version ") + kVersion + "    (" + kReleaseDate + ")";
}

Info::Info(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Info");
  setWindowTitle("Info");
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

  struct LabelPlace {
    QLabel** label;
    const char* name;
    int left, top, width, height;
    QString text;
  };
  Frame1 = new QGroupBox(this);
  Frame1->setObjectName("Frame1");
  Frame1->setGeometry(TwipsRect(*this, 120, 1560, 3135, 615));
  const LabelPlace places[] = {
      {&Label1, "Label1", 120, 240, 5295, 375, kProgramName},
      {&Label3, "Label3", 120, 840, 3255, 255, kRightsLine},
      {&Label8, "Label8", 120, 1200, 735, 255, kMakerTag},
      {&Image1, "Image1", 3720, 960, 960, 960, QString()},
      {&Label6, "Label6", 120, 2280, 855, 255, "Homepage:"},
      {&Label4, "Label4", 1080, 2280, 1815, 255, kHomepage},
      {&Label7, "Label7", 120, 2640, 615, 255, "e-mail:"},
      {&Label5, "Label5", 1080, 2640, 1815, 255, kEmail},
  };
  for (const LabelPlace& place : places) {
    auto* label = new QLabel(place.text, this);
    label->setObjectName(place.name);
    label->setGeometry(TwipsRect(*this, place.left, place.top, place.width, place.height));
    *place.label = label;
  }
  // Loading the window writes its version line.
  Label2 = new QLabel(VersionLine(), Frame1);
  Label2->setObjectName("Label2");
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setGeometry(TwipsRect(*this, 120, 240, 2895, 255));

  Label1->setFont(SansFont(13.5, true));
  QPalette title = Label1->palette();
  title.setColor(QPalette::WindowText, kInfoTitleColour);
  Label1->setPalette(title);
  Label8->setFont(SansFont(8.25, true));
  Image1->setPixmap(ProgramPixmap(Image1->width()));
  for (QLabel* address : {Label4, Label5}) {
    QFont underlined = address->font();
    underlined.setUnderline(true);
    address->setFont(underlined);
    QPalette blue = address->palette();
    blue.setColor(QPalette::WindowText, kLinkColour);
    address->setPalette(blue);
  }
}

}  // namespace brx1::ui
