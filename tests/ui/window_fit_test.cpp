// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The main window's size and look on the user's desktop: it opens at its designed size where that
// fits, grows and shrinks down to a minimum at which nothing is clipped, remembers its size and
// place, follows the desktop's colours and font, and "S" still captures all of it.
#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/form1.h"
#include "ui/look.h"
#include "ui/status_bar.h"
#include "ui/window_state.h"

using brx1::ui::Form1;

namespace {

// Every named control of the window that is shown, with its parent, for the clipping checks.
QList<QWidget*> NamedControls(QWidget* root) {
  QList<QWidget*> controls;
  for (QWidget* widget : root->findChildren<QWidget*>())
    if (!widget->objectName().isEmpty() && widget->isVisibleTo(root) &&
        !widget->objectName().startsWith("qt_"))
      controls << widget;
  return controls;
}

// Why the window's controls are clipped or overlap, or nothing: each named control lies inside
// its parent, no two named controls of one parent overlap, and captions fit their controls.
QString ClippingProblems(QWidget* clientArea) {
  QStringList problems;
  const QList<QWidget*> controls = NamedControls(clientArea);
  for (QWidget* control : controls) {
    const QWidget* parent = control->parentWidget();
    if (!parent->rect().contains(control->geometry()))
      problems << QString("%1 leaves %2").arg(control->objectName(), parent->objectName());
    for (QWidget* other : controls)
      if (other != control && other->parentWidget() == parent &&
          other->objectName() < control->objectName() &&
          control->geometry().intersects(other->geometry()))
        problems << QString("%1 overlaps %2").arg(control->objectName(), other->objectName());
    if (auto* option = qobject_cast<QRadioButton*>(control); option != nullptr) {
      const QStyle* style = option->style();
      const int needed = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option) +
                         style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option) +
                         option->fontMetrics().horizontalAdvance(option->text().trimmed());
      if (needed > option->width())
        problems << QString("%1 is too narrow for its caption").arg(option->objectName());
    }
    if (auto* label = qobject_cast<QLabel*>(control); label != nullptr &&
                                                      label->objectName() != "Label1" &&
                                                      label->sizeHint().width() > label->width())
      problems << QString("%1 is too narrow for its text").arg(label->objectName());
  }
  return problems.join("; ");
}

}  // namespace

class WindowFitTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  QFont desktopFont_;
  QPalette desktopPalette_;
  QTemporaryDir dir_;

  QWidget* clientArea() const { return form_->centralWidget(); }
  QRect available() const { return form_->screen()->availableGeometry(); }
  brx1::ui::WindowSurroundings withStateFile(const QString& name) const {
    brx1::ui::WindowSurroundings surroundings;
    surroundings.windowStateFile = dir_.filePath(name);
    return surroundings;
  }
  void paste(const QString& text) { ui().input()->setPlainText(text); }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    desktopFont_ = QApplication::font();
    desktopPalette_ = QApplication::palette();
  }

  void cleanup() {
    closeWindow();
    QApplication::setFont(desktopFont_);
    QApplication::setPalette(desktopPalette_);
  }

  void openingSizeAndPlaceRules_data() {
    QTest::addColumn<QSize>("designed");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("opening");
    const QSize minimum(571, 406);
    QTest::newRow("fits") << QSize(571, 578) << QSize(1280, 1000) << QSize(571, 578);
    QTest::newRow("exactly fits") << QSize(571, 578) << QSize(571, 578) << QSize(571, 578);
    QTest::newRow("200% too tall") << QSize(1142, 1156) << QSize(1920, 1000) << QSize(1142, 1000);
    QTest::newRow("too small for the minimum") << QSize(571, 578) << QSize(500, 300) << minimum;
  }
  void openingSizeAndPlaceRules() {
    QFETCH(QSize, designed);
    QFETCH(QSize, available);
    QFETCH(QSize, opening);
    QCOMPARE(brx1::ui::OpeningSize(designed, QSize(571, 406), available), opening);
  }

  void placeOffScreenIsBroughtOn_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("placed");
    const QRect screen(0, 0, 1280, 1000);
    QTest::newRow("on screen") << QRect(100, 100, 600, 600) << QRect(100, 100, 600, 600);
    QTest::newRow("mostly off, title still there")
        << QRect(1200, 900, 600, 600) << QRect(1200, 900, 600, 600);
    QTest::newRow("right of the screen") << QRect(3000, 100, 600, 600) << QRect(340, 200, 600, 600);
    QTest::newRow("above the screen") << QRect(100, -700, 600, 600) << QRect(340, 200, 600, 600);
    QTest::newRow("off and larger than the screen")
        << QRect(-5000, 0, 2000, 1200) << QRect(0, 0, 1280, 1000);
  }
  void placeOffScreenIsBroughtOn() {
    QFETCH(QRect, frame);
    QFETCH(QRect, placed);
    QCOMPARE(brx1::ui::OnScreen(frame, QRect(0, 0, 1280, 1000), 64), placed);
  }

  void opensAtDesignedSizeCentredWhereItFits() {
    openWindow();
    // 8565 × 8370 twips: 571 × 558 pixels at 96 dpi.
    QCOMPARE(clientArea()->size(), brx1::ui::TwipsRect(*clientArea(), 0, 0, 8565, 8370).size());
    QVERIFY(available().contains(form_->frameGeometry()));
    // Centred, but for the frame's margins, which are known only once it is shown.
    QVERIFY((form_->frameGeometry().center() - available().center()).manhattanLength() <= 8);
  }

  // The designed window taller than the screen (as at 200% on a 1000 pixel high screen, the
  // short_screen_200 run of this test) opens at the screen's height, whole.
  void opensAtAvailableSizeWhereTheDesignDoesNotFit() {
    openWindow();
    if (form_->sizeHint().height() <= available().height())
      QSKIP("the screen holds the designed window");
    QVERIFY(form_->height() < form_->sizeHint().height());
    QCOMPARE(form_->width(), form_->sizeHint().width());
    QVERIFY2(available().contains(form_->frameGeometry()),
             qPrintable(QDebug::toString(form_->frameGeometry())));
    QCOMPARE(ClippingProblems(clientArea()), QString());
  }

  // Extra room goes to the input box and the chart, in the proportion of their designed heights;
  // the panel and the bottom bar keep theirs, and the bar stays at the bottom with the selector
  // at its right end.
  void extraRoomGoesToTheChartAndTheInputBox() {
    openWindow();
    paste(kTwelveFrames);
    const QSize designed = form_->size();
    const int input = ui().input()->height();
    const int chart = ui().chartFrame()->height();
    const int panel = ui().telemetryPanel()->height();
    const int bar = ui().selector()->parentWidget()->height();
    form_->resize(designed + QSize(300, 570));
    QTRY_COMPARE(clientArea()->height(),
                 brx1::ui::TwipsRect(*clientArea(), 0, 0, 8565, 8370).height() + 570);
    QCOMPARE(ui().telemetryPanel()->height(), panel);
    QCOMPARE(ui().selector()->parentWidget()->height(), bar);
    const int inputGrowth = ui().input()->height() - input;
    const int chartGrowth = ui().chartFrame()->height() - chart;
    QVERIFY(qAbs(inputGrowth + chartGrowth - 570) <= 1);
    QVERIFY2(qAbs(inputGrowth - 570 * 1335 / 5670) <= 1, qPrintable(QString::number(inputGrowth)));
    for (QWidget* area : QList<QWidget*>{ui().input(), ui().telemetryPanel(), ui().chartFrame(),
                                         ui().selector()->parentWidget()})
      QCOMPARE(area->width(),
               clientArea()->width() - brx1::ui::TwipsRect(*area, 0, 0, 270, 0).width());
    // The plot fills its frame, the bar sits at the bottom, the selector at the bar's right end.
    QVERIFY(ui().chart()->width() > ui().chartFrame()->width() - 20);
    QVERIFY(ui().chart()->height() > ui().chartFrame()->height() - 30);
    QWidget* bottomBar = ui().selector()->parentWidget();
    QVERIFY(clientArea()->height() - bottomBar->geometry().bottom() <= 6);
    QVERIFY(bottomBar->width() - ui().selector()->geometry().right() <= 2);
    QCOMPARE(ClippingProblems(clientArea()), QString());
  }

  void atTheMinimumSizeNothingIsClipped_data() {
    QTest::addColumn<double>("fontPoints");
    QTest::newRow("desktop font") << 0.0;
    QTest::newRow("16 pt") << 16.0;
  }
  void atTheMinimumSizeNothingIsClipped() {
    QFETCH(double, fontPoints);
    if (fontPoints > 0) {
      QFont font = desktopFont_;
      font.setPointSizeF(fontPoints);
      QApplication::setFont(font);
    }
    openWindow();
    paste(kTwelveFrames);
    ui().selector()->setValue(12);
    form_->resize(1, 1);
    QTRY_COMPARE(form_->size(), form_->minimumSize());
    QVERIFY(form_->minimumSize().height() < form_->sizeHint().height());
    QCOMPARE(ClippingProblems(clientArea()), QString());
    // The bottom bar's controls all show at the minimum width.
    QWidget* bar = ui().selector()->parentWidget();
    QVERIFY(bar->rect().contains(ui().selector()->geometry()));
    QVERIFY(ui().counter()->geometry().right() < ui().selector()->geometry().left());
    QVERIFY(ui().statusLine()->geometry().right() < ui().counter()->geometry().left());
  }

  // Also on the first run, when the state file's folder does not exist yet.
  void remembersSizePlaceAndMaximised() {
    openWindow(withStateFile("new-folder/state.ini"));
    form_->resize(form_->size() + QSize(40, 30));
    form_->move(available().topLeft() + QPoint(40, 50));
    QTRY_COMPARE(form_->pos(), available().topLeft() + QPoint(40, 50));
    const QRect closedAt = form_->geometry();
    form_->close();
    QVERIFY(QFile::exists(dir_.filePath("new-folder/state.ini")));

    openWindow(withStateFile("new-folder/state.ini"));
    QCOMPARE(form_->geometry(), closedAt);
    form_->showMaximized();
    QTRY_VERIFY(form_->isMaximized());
    form_->close();
    openWindow(withStateFile("new-folder/state.ini"));
    QVERIFY(form_->isMaximized());
  }

  // A place remembered on a screen that is gone is brought back onto the screen.
  void placeOffEveryScreenIsBroughtBack() {
    openWindow(withStateFile("off.ini"));
    form_->move(available().topRight() + QPoint(3000, 0));
    QTRY_VERIFY(!available().intersects(form_->frameGeometry()));
    form_->close();
    openWindow(withStateFile("off.ini"));
    QVERIFY2(available().contains(form_->geometry()),
             qPrintable(QDebug::toString(form_->frameGeometry())));
  }

  // Where the layout names no colour the window shows the desktop's; where it names one, the
  // colour stays, with dark text on the light boxes.
  void followsADarkPalette() {
    openWindow();
    paste(kTwelveFrames);
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Window, QColor(0x20, 0x22, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x30, 0x32, 0x34));
    QApplication::setPalette(dark);
    QApplication::processEvents();
    QCOMPARE(form_->palette().color(QPalette::Window), QColor(0x20, 0x22, 0x24));
    QCOMPARE(ui().telemetryPanel()->palette().color(QPalette::WindowText),
             QColor(0xe0, 0xe0, 0xe0));
    QCOMPARE(ui().option(0)->palette().color(QPalette::WindowText), QColor(0xe0, 0xe0, 0xe0));
    QCOMPARE(ui().input()->palette().color(QPalette::Base), QColor(240, 240, 240));
    QCOMPARE(ui().input()->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(ui().input()->palette().color(QPalette::PlaceholderText), QColor(128, 128, 128));
    QCOMPARE(ui().valueBox(0)->palette().color(QPalette::Base), QColor(255, 255, 255));
    QCOMPARE(ui().valueBox(4)->palette().color(QPalette::Base), QColor(255, 255, 192));
    QCOMPARE(ui().valueBox(4)->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(ui().statusLine()->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    // The counter is of the bar: the desktop's button face and text.
    QCOMPARE(ui().counter()->palette().color(QPalette::Base), QColor(0x30, 0x32, 0x34));
    QCOMPARE(ui().counter()->palette().color(QPalette::Text), QColor(0xe0, 0xe0, 0xe0));
  }

  // A 16 pt desktop font, chosen while the program runs, grows the window's fonts and places.
  void followsALargerFontAtRunTime() {
    openWindow();
    paste(kTwelveFrames);
    const double valueBoxPoints = ui().valueBox(0)->font().pointSizeF();
    const QSize minimum = form_->minimumSize();
    QFont font = desktopFont_;
    font.setPointSizeF(16);
    QApplication::setFont(font);
    QApplication::processEvents();
    const double scale = brx1::ui::FontScale();
    QVERIFY(scale > 1.5);
    QVERIFY(qAbs(ui().valueBox(0)->font().pointSizeF() - valueBoxPoints * scale) < 0.01);
    QVERIFY(qAbs(ui().input()->font().pointSizeF() - 9 * scale) < 0.01);
    QTRY_VERIFY(form_->minimumSize().height() > minimum.height() * 1.4);
    QTRY_VERIFY(form_->height() >= form_->minimumSize().height());
    form_->resize(1, 1);
    QTRY_COMPARE(form_->size(), form_->minimumSize());
    QCOMPARE(ClippingProblems(clientArea()), QString());
  }

  // "S" copies the whole client area, whatever the window's size.
  void screenshotCapturesTheWholeClientAreaAtAnySize_data() {
    QTest::addColumn<QSize>("grownBy");
    QTest::newRow("designed") << QSize();
    QTest::newRow("larger") << QSize(230, 170);
    QTest::newRow("minimum") << QSize(-1000, -1000);
  }
  void screenshotCapturesTheWholeClientAreaAtAnySize() {
    QFETCH(QSize, grownBy);
    brx1::ui::WindowSurroundings surroundings;
    surroundings.today = [] { return QDate(2015, 1, 5); };
    surroundings.converter = [] { return QString(); };
    openWindow(surroundings);
    brx1::Settings settings = form_->settings();
    settings.imagePath = dir_.path() + "/";
    form_->applySettings(settings);
    paste(kTwelveFrames);
    form_->resize(form_->size() + grownBy);
    QTest::qWait(50);
    QTest::mouseClick(ui().screenshotButton(), Qt::LeftButton);
    const QImage bitmap(dir_.filePath("brx1_05012015.bmp"));
    QCOMPARE(bitmap.size(), clientArea()->size());
    // The picture is the window as shown, but for the status line, which has since told of it.
    const QImage shown = clientArea()->grab().toImage().convertToFormat(bitmap.format());
    const int barTop = ui().selector()->parentWidget()->geometry().top();
    QCOMPARE(bitmap.copy(0, 0, bitmap.width(), barTop), shown.copy(0, 0, shown.width(), barTop));
    const QRect selector(ui().selector()->mapTo(clientArea(), QPoint(0, 0)),
                         ui().selector()->size());
    QCOMPARE(bitmap.copy(selector), shown.copy(selector));
  }

  // The status line's offer is reached with Tab and taken with Enter, and is read out by name.
  void statusLinkIsReachedByKeyboard() {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* bar = new brx1::ui::StatusBar(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* status = bar->findChild<QLabel*>("Label1");
    QPushButton* screenshot = bar->screenshotButton();
    bar->showStatus("No frames in the line scan; the pass scan finds 3 frames");
    // Plain news is no tab stop.
    screenshot->setFocus();
    QTest::keyClick(screenshot, Qt::Key_Tab);
    QVERIFY(!status->hasFocus());

    bar->addLink("pass-scan", "Use the pass scan");
    QSignalSpy activated(bar, &brx1::ui::StatusBar::linkActivated);
    screenshot->setFocus();
    QTest::keyClick(screenshot, Qt::Key_Tab);
    QTRY_VERIFY(status->hasFocus());
    QVERIFY(status->accessibleName().contains("Use the pass scan"));
    QTest::keyClick(status, Qt::Key_Return);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.front().front().toString(), QString("pass-scan"));
  }

  // The README's picture of the window: the sample log open, the battery voltage charted and the
  // third frame on show. Written only when BRX1_README_PICTURE names the file (see
  // scripts/make-readme-pictures.sh); BRX1_README_DARK=1 takes it with a dark palette.
  void readmePicture() {
    const QString file = qEnvironmentVariable("BRX1_README_PICTURE");
    if (file.isEmpty()) QSKIP("BRX1_README_PICTURE not set");
    if (qEnvironmentVariableIntValue("BRX1_README_DARK") != 0) {
      // A desktop's dark theme, as Fusion's users commonly set it.
      QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
      for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xee, 0xee, 0xee));
      dark.setColor(QPalette::Base, QColor(0x4a, 0x4a, 0x4a));
      dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
      QApplication::setPalette(dark);
    }
    openWindow();
    // The sample log, opened from a short path that says nothing of this machine.
    const QString log = QDir::temp().filePath("beacon-pass.log");
    QFile::remove(log);
    QVERIFY(QFile::copy(Form1::sampleLogPath(), log));
    QVERIFY(form_->openLog(log));
    QTRY_VERIFY(ui().statusLine()->text().contains("rejected"));
    QFile::remove(log);
    QRadioButton* voltage = ui().option(2);
    QTest::mouseClick(voltage, Qt::LeftButton, {}, QPoint(6, voltage->height() / 2));
    ui().selector()->setValue(3);
    ui().chart()->replot();
    QTest::qWait(50);
    const QImage picture = form_->grab().toImage();
    QImageWriter writer(file, "png");
    writer.setQuality(0);  // the strongest compression
    QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));
  }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
