// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The main window and the Info window, driven as a user drives them: typing and pasting into the
// input box, moving the frame selector, clicking channels and menus.
#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTest>
#include <memory>

#include "present/value_text.h"
#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/form1.h"
#include "ui/info_window.h"
#include "ui/look.h"

using brx1::testing::FindControl;
using brx1::ui::Form1;

namespace {

// The frame texts of the fixture's first and fifth line, channels 0 to 11.
const QStringList kFrame1Texts = {
    "safe hold nominal",    "low temp", "7.84", "755.90", "30.18", "80", "1", "0", "3", "0",
    "100000 (0d 13:53:20)", "112.00"};
const QStringList kFrame5Texts = {
    "safe hold nominal",    "low temp", "8.00", "944.88", "23.59", "84", "1", "1", "3", "0",
    "100120 (0d 13:54:20)", "116.00"};

// One beacon line with the given payload (blanks allowed) under the time `stamp`.
QString Beacon(const QString& stamp, const QString& payload) {
  return stamp + " UTC BRX1 " + payload + "\n";
}

}  // namespace

class Form1Test : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  void paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    ui().input()->setFocus();
    QTest::keyClick(ui().input(), Qt::Key_V, Qt::ControlModifier);
  }
  // The user drags the selector to `position`, one step at a time as the arrows move it.
  void moveSelectorTo(int position) {
    while (ui().selector()->value() < position)
      ui().selector()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    while (ui().selector()->value() > position)
      ui().selector()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  }
  void clickChannel(int channel) {
    QRadioButton* option = ui().option(channel);
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
  }
  QStringList valueTexts() const {
    QStringList texts;
    for (int c = 0; c < brx1::kChannelsInUse; ++c) texts << ui().valueBox(c)->text();
    return texts;
  }
  QList<int> highlightedBoxes() const {
    QList<int> channels;
    for (int c = 0; c < brx1::kChannelsInUse; ++c)
      if (ui().valueBox(c)->palette().color(QPalette::Base) == brx1::ui::kHighlightColour)
        channels << c;
    return channels;
  }
  QList<int> checkedOptions() const {
    QList<int> channels;
    for (int c = 0; c < brx1::kChannelsInUse; ++c)
      if (ui().option(c)->isChecked()) channels << c;
    return channels;
  }
  QCPGraph* graph() const { return ui().chart()->graph(0); }
  QVector<double> chartValues() const {
    QVector<double> values;
    for (auto it = graph()->data()->constBegin(); it != graph()->data()->constEnd(); ++it)
      values << it->value;
    return values;
  }
  QVector<double> chartFrames() const {
    QVector<double> frames;
    for (auto it = graph()->data()->constBegin(); it != graph()->data()->constEnd(); ++it)
      frames << it->key;
    return frames;
  }
  // The time labels the axis printed at its last replot, with their frames.
  void printedLabels(QVector<double>& frames, QVector<QString>& labels) const {
    frames = ui().chart()->xAxis->tickVector();
    labels = ui().chart()->xAxis->tickVectorLabels();
  }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void init() { openWindow(); }
  void cleanup() {
    closeWindow();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }

  void startUpShowsCaptionsAndNothingDecoded() {
    QCOMPARE(form_->windowTitle(), QString("BRELYX-1 CW Telemetry Decoder (bxdec)"));
    for (const char* name : {"Text8", "Frame2", "Frame1", "MSChart1", "Command1", "Label1", "Text2",
                             "HScroll1", "Picture2", "Option1_0", "Option1_11", "Text1_0",
                             "Text1_11", "Label2_2", "Label2_3", "Label2_4"})
      QVERIFY2(form_->findChild<QWidget*>(name) != nullptr, name);
    for (const char* name : {"Label2_0", "Label2_5", "Label2_11"})
      QVERIFY2(form_->findChild<QWidget*>(name) == nullptr, name);
    QCOMPARE(ui().option(0)->text(), QString("Satellite Mode   "));
    QCOMPARE(ui().option(9)->text(), QString("overcurr outbreak"));
    QCOMPARE(ui().option(10)->text(), QString("OBC timer"));
    QCOMPARE(ui().unitLabel(2)->text(), QString("V"));
    QCOMPARE(ui().unitLabel(3)->text(), QString("mA"));
    QCOMPARE(ui().unitLabel(4)->text(), QString("C"));
    QCOMPARE(valueTexts(), QStringList(12, QString()));
    QVERIFY(checkedOptions().isEmpty());
    QVERIFY(!ui().selector()->isEnabled());
    QCOMPARE(ui().selector()->value(), 1);
    QCOMPARE(ui().counter()->text(), QString());
    QCOMPARE(ui().chartFrame()->title(), QString());
    QCOMPARE(ui().telemetryPanel()->title(), QString("Telemetry"));
    QCOMPARE(ui().chart()->toolTip(), QString("graphical value"));
    QVERIFY(ui().screenshotButton()->isVisible());
    QCOMPARE(ui().screenshotButton()->text(), QString("S"));
    // The capture buffer is hidden and covers the client area.
    QVERIFY(!ui().captureBuffer()->isVisible());
    QCOMPARE(ui().captureBuffer()->geometry(), form_->centralWidget()->rect());
    QCOMPARE(ui().captureBuffer()->pixmap().size(), form_->centralWidget()->size());
    // Resizable, from a minimum size up; minimize and maximize buttons.
    QVERIFY(form_->minimumSize().height() < form_->maximumSize().height());
    QVERIFY(form_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(form_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The Windows fonts of the layout resolve to their Liberation substitutes.
    QCOMPARE(QFontInfo(ui().input()->font()).family(), QString("Liberation Mono"));
    QCOMPARE(QFontInfo(ui().valueBox(0)->font()).family(), QString("Liberation Sans"));
    QVERIFY(QFontInfo(ui().chartFrame()->font()).bold());
    QCOMPARE(form_->menuBar()->actions().size(), 4);  // File, Options, View, Info
    // The texts as shown, each with its mnemonic.
    auto shown = [](const QString& text) { return QString(text).remove('&'); };
    QCOMPARE(shown(ui().fileMenu()->title()), QString("File"));
    QCOMPARE(shown(ui().exitAction()->text()), QString("Exit"));
    QCOMPARE(shown(ui().infoAction()->text()), QString("Info"));
    for (const QString& text :
         {ui().fileMenu()->title(), ui().exitAction()->text(), ui().infoAction()->text()})
      QVERIFY2(text.count('&') == 1, qPrintable(text));
    QVERIFY(ui().infoAction()->menu() == nullptr);  // acts when clicked, opens no menu
  }

  void pastingTwelveLinesShowsFirstFrameAndTemperatureChart() {
    paste(kTwelveFrames);
    QCOMPARE(ui().counter()->text(), QString("#1 / 12"));
    QVERIFY(ui().selector()->isEnabled());
    QCOMPARE(ui().selector()->minimum(), 1);
    QCOMPARE(ui().selector()->maximum(), 12);
    QCOMPARE(valueTexts(), kFrame1Texts);
    QCOMPARE(checkedOptions(), QList<int>{4});
    QCOMPARE(highlightedBoxes(), QList<int>{4});
    QCOMPARE(ui().chartFrame()->title(), QString("Battery Temp [C]"));
    QCOMPARE(chartFrames(), (QVector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    QCOMPARE(chartValues().size(), 12);
    QVERIFY(qAbs(chartValues()[0] - 30.179) < 0.001);
    QVERIFY(qAbs(chartValues()[11] - 12.2607) < 0.001);

    // Twelve frames fit side by side: every frame carries its own time stamp.
    ui().chart()->replot();
    QVector<double> frames;
    QVector<QString> labels;
    printedLabels(frames, labels);
    QCOMPARE(frames, chartFrames());
    QCOMPARE(labels.first(), QString("12:34"));
    QCOMPARE(labels.last(), QString("12:45"));
    QCOMPARE(graph()->scatterStyle().shape(), QCPScatterStyle::ssDisc);  // a marker per frame

    // Moving the selector shows other frames; each move rewrites the counter.
    moveSelectorTo(5);
    QCOMPARE(ui().counter()->text(), QString("#5 / 12"));
    QCOMPARE(valueTexts(), kFrame5Texts);
    QCOMPARE(ui().valueBox(0)->text(), QString("safe hold nominal"));
    moveSelectorTo(7);
    QCOMPARE(ui().valueBox(0)->text(), QString("housekeeping     "));
  }

  void editKeepsSelectorPositionAsFarAsRangeAllows_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("linesLeft");
    QTest::addColumn<int>("expectedPosition");
    QTest::newRow("10 of 12, then 5 frames") << 10 << 5 << 5;
    QTest::newRow("3 of 12, then 5 frames") << 3 << 5 << 3;
    QTest::newRow("12 of 12, then 1 frame") << 12 << 1 << 1;
  }
  void editKeepsSelectorPositionAsFarAsRangeAllows() {
    QFETCH(int, position);
    QFETCH(int, linesLeft);
    QFETCH(int, expectedPosition);
    paste(kTwelveFrames);
    moveSelectorTo(position);
    // Select the last lines from the end of the text upwards and delete them in one edit.
    QTest::keyClick(ui().input(), Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 12 - linesLeft; ++i)
      QTest::keyClick(ui().input(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(ui().input(), Qt::Key_Backspace);
    QCOMPARE(tables_->FrameCount, linesLeft);
    QCOMPARE(ui().selector()->value(), expectedPosition);
    QCOMPARE(ui().counter()->text(), QString("#%1 / %2").arg(expectedPosition).arg(linesLeft));
    if (expectedPosition == 5) QCOMPARE(valueTexts(), kFrame5Texts);
    if (expectedPosition == 1) QCOMPARE(valueTexts(), kFrame1Texts);
    QCOMPARE(chartValues().size(), linesLeft);
  }

  void everyEditReturnsTheSelectionToChannel4() {
    paste(kTwelveFrames);
    clickChannel(2);
    QCOMPARE(checkedOptions(), QList<int>{2});
    QCOMPARE(highlightedBoxes(), QList<int>{2});
    QCOMPARE(ui().chartFrame()->title(), QString("Battery Voltage [V]"));
    QVERIFY(qAbs(chartValues()[0] - 7.8431) < 0.001);
    QTest::keyClick(ui().input(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ui().input(), "K");
    QCOMPARE(ui().counter()->text(), QString("#1 / 12"));
    QCOMPARE(checkedOptions(), QList<int>{4});
    QCOMPARE(highlightedBoxes(), QList<int>{4});
    QCOMPARE(ui().chartFrame()->title(), QString("Battery Temp [C]"));
    QVERIFY(qAbs(chartValues()[0] - 30.179) < 0.001);
  }

  void clickingChannel7ChartsItAlone() {
    paste(kTwelveFrames);
    clickChannel(7);
    QCOMPARE(checkedOptions(), QList<int>{7});
    QCOMPARE(highlightedBoxes(), QList<int>{7});
    QCOMPARE(ui().chartFrame()->title(), QString("reboots"));
    QCOMPARE(chartValues(), (QVector<double>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    QCOMPARE(ui().counter()->text(), QString("#1 / 12"));  // the frame on show stays
    QCOMPARE(valueTexts(), kFrame1Texts);
  }

  // Issue 3's decision: an input without a frame shows no telemetry at all.
  void inputWithoutFramesShowsNone_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("a single character into the empty box") << QString();
    QTest::newRow("twelve frames replaced by one character") << QString(kTwelveFrames);
  }
  void inputWithoutFramesShowsNone() {
    QFETCH(QString, before);
    if (!before.isEmpty()) {
      paste(before);
      moveSelectorTo(6);
      clickChannel(2);
      QTest::keyClick(ui().input(), Qt::Key_A, Qt::ControlModifier);
    }
    QTest::keyClicks(ui().input(), "E");
    QCOMPARE(tables_->FrameCount, 0);
    QCOMPARE(ui().counter()->text(), QString("#0 / 0"));
    QCOMPARE(ui().selector()->minimum(), 0);
    QCOMPARE(ui().selector()->maximum(), 0);
    QCOMPARE(ui().selector()->value(), 0);
    QVERIFY(ui().selector()->isEnabled());
    QCOMPARE(valueTexts(), QStringList(12, QString()));
    QCOMPARE(checkedOptions(), QList<int>{4});
    QCOMPARE(highlightedBoxes(), QList<int>{4});
    QCOMPARE(ui().chartFrame()->title(), QString("Battery Temp [C]"));
    QCOMPARE(graph()->dataCount(), 0);
    ui().chart()->replot();
    QVERIFY(ui().chart()->xAxis->tickVectorLabels().isEmpty());
    // Another channel changes only the caption.
    clickChannel(11);
    QCOMPARE(ui().chartFrame()->title(), QString("MOBC Curr [mA]"));
    QCOMPARE(graph()->dataCount(), 0);

    // Frames again: the selector comes back to the first one.
    QTest::keyClick(ui().input(), Qt::Key_A, Qt::ControlModifier);
    paste(kTwelveFrames);
    QCOMPARE(ui().counter()->text(), QString("#1 / 12"));
    QCOMPARE(valueTexts(), kFrame1Texts);
  }

  void valueTextOfOneChannel_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    const QString first = Beacon("12:00", "43 CC 40 80 5A 1230 0186A0 7F 00");
    QTest::newRow("timer 3: 1.5 s rounds to 2")
        << Beacon("12:00", "43 CC 40 80 5A 1230 000003 7F 00") << 1 << 10 << "en_US"
        << "3 (0d 00:00:02)";
    QTest::newRow("timer 5: 2.5 s rounds to 2")
        << Beacon("12:00", "43 CC 40 80 5A 1230 000005 7F 00") << 1 << 10 << "en_US"
        << "5 (0d 00:00:02)";
    QTest::newRow("largest timer")
        << Beacon("12:00", "43 CC 40 80 5A 1230 FFFFFF 7F 00") << 1 << 10 << "en_US"
        << "16777215 (97d 02:10:08)";
    // A mode or cause without a word shows its number. The box used to keep its text, which then
    // showed the status of whichever frame was shown before, and the text format showed the number.
    QTest::newRow("mode 1 has no word: its number, not the last frame's word")
        << first + Beacon("12:01", "41 CC 40 80 5A 1230 0186A0 7F 00") << 2 << 0 << "en_US"
        << "1";
    QTest::newRow("mode 31") << first + Beacon("12:01", "5F CC 40 80 5A 1230 0186A0 7F 00") << 2
                             << 0 << "en_US"
                             << "31";
    QTest::newRow("cause 6 has no word: its number, not the last frame's word")
        << first + Beacon("12:01", "C3 CC 40 80 5A 1230 0186A0 7F 00") << 2 << 1 << "en_US"
        << "6";
    QTest::newRow("cause 0") << Beacon("12:00", "03 CC 40 80 5A 1230 0186A0 7F 00") << 1 << 1
                             << "en_US"
                             << "low batt";
    QTest::newRow("open temperature sensor")
        << Beacon("12:00", "43 CC 40 FF 5A 1230 0186A0 7F 00") << 1 << 4 << "en_US"
        << "n/a";
    QTest::newRow("negative temperature")
        << Beacon("12:00", "43 CC 40 FE 5A 1230 0186A0 7F 00") << 1 << 4 << "en_US"
        << "-62.52";
    QTest::newRow("decimal comma of a German user") << first << 1 << 3 << "de_DE"
                                                    << "1007,87";
    QTest::newRow("counters have no decimals in any locale") << first << 1 << 10 << "de_DE"
                                                             << "100000 (0d 13:53:20)";
  }
  void valueTextOfOneChannel() {
    QFETCH(QString, input);
    QFETCH(int, frame);
    QFETCH(int, channel);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(locale));
    paste(input);
    moveSelectorTo(frame);
    QCOMPARE(ui().valueBox(channel)->text(), expected);
  }

  void emptySlotShowsZeros() {
    ui().valueBox(0)->setText("earlier");
    form_->ShowFrame(1);  // slot 1 right after start-up: empty texts, all values 0
    // Mode 0 has no word: its number, no longer the box's earlier text.
    QCOMPARE(valueTexts(), (QStringList{"0", "low batt", "0.00", "0.00", "0.00", "0", "0", "0", "0",
                                        "0", "0 (0d 00:00:00)", "0.00"}));
  }

  void missingTemperatureLeavesAGapInTheChart() {
    paste(Beacon("12:00", "43 CC 40 80 5A 1230 0186A0 7F 00") +
          Beacon("12:01", "43 CC 40 FF 5A 1230 0186A0 7F 00") +
          Beacon("12:02", "43 CC 40 80 5A 1230 0186A0 7F 00"));
    const QVector<double> values = chartValues();
    QCOMPARE(values.size(), 3);
    QVERIFY(qIsNaN(values[1]));
    QVERIFY(!qIsNaN(values[0]) && !qIsNaN(values[2]));
  }

  // The value axis spans the readings with a margin of 8 % of their spread on either side; a flat
  // line gets a band of 10 % of its value (at least 1); missing readings count for nothing, and a
  // chart without any reading leaves the axis as it was.
  void valueAxisSpansTheReadings_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    const QString open = Beacon("12:00", "43 CC 40 FF 5A 1230 0186A0 7F 00");
    QTest::newRow("readings that drift")
        << QString(kTwelveFrames) << 12.2607 - 1.43345 << 30.1789 + 1.43345;
    QTest::newRow("one reading between open sensors")
        << open + Beacon("12:01", "43 CC 40 80 5A 1230 0186A0 7F 00") + open << 24.8835 - 2.48835
        << 24.8835 + 2.48835;
    QTest::newRow("no reading at all") << open + open << 30.1789 - 3.01789 << 30.1789 + 3.01789;
  }
  void valueAxisSpansTheReadings() {
    QFETCH(QString, input);
    QFETCH(double, lower);
    QFETCH(double, upper);
    paste(Beacon("12:00", "43 CC 40 70 5A 1230 0186A0 7F 00"));  // a flat line at 30.18 C
    QTest::keyClick(ui().input(), Qt::Key_A, Qt::ControlModifier);
    paste(input);
    const QCPRange range = ui().chart()->yAxis->range();
    QVERIFY2(qAbs(range.lower - lower) < 1e-3, qPrintable(QString::number(range.lower)));
    QVERIFY2(qAbs(range.upper - upper) < 1e-3, qPrintable(QString::number(range.upper)));
  }

  // Time stamps repeat and go missing; every frame keeps its own place on the axis, and however
  // many frames there are the printed labels never overlap, also when zoomed.
  void timeLabelsNeverOverlap_data() {
    QTest::addColumn<int>("frames");
    QTest::newRow("12 frames") << 12;
    QTest::newRow("2 000 frames") << 2000;
    QTest::newRow("10 000 frames") << 10000;
  }
  void timeLabelsNeverOverlap() {
    QFETCH(int, frames);
    QString text;
    QStringList stamps;
    for (int n = 1; n <= frames; ++n) {
      // Every fifth line lacks a time and inherits the last one; the first lacks one entirely.
      const bool timed = n % 5 != 1;
      if (timed)
        stamps
            << QString("%1:%2").arg(n / 60 % 24, 2, 10, QChar('0')).arg(n % 60, 2, 10, QChar('0'));
      else
        stamps << (stamps.isEmpty() ? QString() : stamps.last());
      text += (timed ? stamps.last() + " UTC " : QString()) + "BRX1 43CC40805A12300186A07F00\n";
    }
    ui().input()->setPlainText(text);
    QCOMPARE(tables_->FrameCount, frames);
    QCPAxis* axis = ui().chart()->xAxis;
    const QFontMetricsF metrics(axis->tickLabelFont());
    auto check = [&](const char* view) {
      ui().chart()->replot();
      QVector<double> ticks;
      QVector<QString> labels;
      printedLabels(ticks, labels);
      QVERIFY2(ticks.size() >= 2, view);
      double previousRight = -1e9;
      for (int i = 0; i < ticks.size(); ++i) {
        const int frame = static_cast<int>(ticks[i]);
        QCOMPARE(ticks[i], double(frame));
        QCOMPARE(labels[i], stamps[frame - 1]);
        const double centre = axis->coordToPixel(ticks[i]);
        const double half = metrics.horizontalAdvance(labels[i]) / 2;
        QVERIFY2(centre - half > previousRight, view);
        previousRight = centre + half;
      }
    };
    check("all frames");
    // Markers only where frames stand apart; thousands of them would blot out the line.
    QCOMPARE(graph()->scatterStyle().isNone(), frames > 100);
    QCOMPARE(axis->range().lower, 0.5);
    QCOMPARE(axis->range().upper, frames + 0.5);

    // Zoom into the time axis with the wheel, as far as a few frames.
    const QPoint centre = ui().chart()->axisRect()->rect().center();
    for (int i = 0; i < 100 && axis->range().size() > 8; ++i) {
      QWheelEvent wheel(centre, ui().chart()->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(ui().chart(), &wheel);
    }
    QVERIFY(axis->range().size() <= 8);
    check("zoomed in");
    QVERIFY(!graph()->scatterStyle().isNone());
    QVector<double> ticks = axis->tickVector();
    QCOMPARE(ticks[1] - ticks[0], 1.0);  // close up, every frame has its label

    QTest::mouseDClick(ui().chart(), Qt::LeftButton, {}, centre);
    QCOMPARE(axis->range().lower, 0.5);
    QCOMPARE(axis->range().upper, frames + 0.5);
  }

  // The widest text each control may have to show fits it, in the fonts that stand in for the
  // layout's Windows fonts.
  void noTextIsClipped() {
    auto lineEditRoom = [](QLineEdit* box) {
      QStyleOptionFrame option;
      option.initFrom(box);
      option.rect = box->rect();
      option.lineWidth = box->hasFrame()
                             ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box)
                             : 0;
      const QRect contents =
          box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
      return contents.adjusted(2, 1, -2, -1);  // QLineEdit's own margins around the text
    };
    // Extreme values of each channel as the decoder can produce them.
    const std::vector<std::vector<double>> extremes = {
        {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
        {0, 2, 4},
        {0, 10},
        {0, 4015.74},
        {201.01, -62.52, std::nan("")},
        {0, 255},
        {15},
        {15},
        {15},
        {15},
        {16777215},
        {255},
    };
    for (int c = 0; c < brx1::kChannelsInUse; ++c) {
      QLineEdit* box = ui().valueBox(c);
      for (double value : extremes[c]) {
        const QString text = QString::fromStdString(*brx1::ChannelValueText(c, value, "."));
        QVERIFY2(box->fontMetrics().horizontalAdvance(text) <= lineEditRoom(box).width(),
                 qPrintable(QString("channel %1: %2").arg(c).arg(text)));
      }
      QVERIFY(box->fontMetrics().height() <= lineEditRoom(box).height());
      if (c > 0) QVERIFY(!box->geometry().intersects(ui().valueBox(c - 1)->geometry()));
      QRadioButton probe(ui().option(c)->text().trimmed());
      probe.setFont(ui().option(c)->font());
      QVERIFY2(probe.sizeHint().width() <= ui().option(c)->width(),
               qPrintable(QString("%1: %2 > %3")
                              .arg(probe.text())
                              .arg(probe.sizeHint().width())
                              .arg(ui().option(c)->width())));
      QVERIFY(!ui().option(c)->geometry().intersects(ui().valueBox(c)->geometry()));
      QVERIFY2(probe.sizeHint().height() <= ui().option(c)->height() + 2, qPrintable(probe.text()));
    }
    // The counter is as wide as its text, the status line keeps clear of it.
    QString many;
    for (int n = 0; n < 100000; ++n) many += "BRX1 43CC40805A12300186A07F00\n";
    ui().input()->setPlainText(many);
    ui().selector()->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(ui().counter()->text(), QString("#100000 / 100000"));
    QVERIFY(ui().counter()->fontMetrics().horizontalAdvance(ui().counter()->text()) <=
            lineEditRoom(ui().counter()).width());
    QVERIFY(ui().statusLine()->geometry().right() < ui().counter()->geometry().left());
    QVERIFY(ui().counter()->geometry().right() < ui().selector()->geometry().left());
    for (int c = 0; c < brx1::kChannelsInUse; ++c) {
      form_->ShowChannelChart(c);
      QVERIFY(ui().chartFrame()->fontMetrics().horizontalAdvance(ui().chartFrame()->title()) <
              ui().chartFrame()->width() - 20);
    }
  }

  // One frame is a point: a line needs two, so the marker must show it.
  void oneFrameIsChartedAsAPoint() {
    paste(Beacon("12:00", "43 CC 40 80 5A 1230 0186A0 7F 00"));
    QCOMPARE(graph()->dataCount(), 1);
    QCOMPARE(graph()->scatterStyle().shape(), QCPScatterStyle::ssDisc);
    // Another single frame gives the same time range: the markers must stay.
    QTest::keyClick(ui().input(), Qt::Key_A, Qt::ControlModifier);
    paste(Beacon("12:01", "43 CC 40 90 5A 1230 0186A0 7F 00"));
    QCOMPARE(graph()->scatterStyle().shape(), QCPScatterStyle::ssDisc);
  }

  // A chart without a reading shows no numbers on its value axis: they would be another chart's.
  void chartWithoutReadingsShowsNoValueScale() {
    paste(kTwelveFrames);
    QVERIFY(ui().chart()->yAxis->tickLabels());
    QTest::keyClick(ui().input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ui().input(), "E");  // no frame
    QVERIFY(!ui().chart()->yAxis->tickLabels());
    // Frames whose temperature has no reading (an open sensor): nothing to scale either.
    QTest::keyClick(ui().input(), Qt::Key_A, Qt::ControlModifier);
    paste(Beacon("12:00", "43 CC 40 FF 5A 1230 0186A0 7F 00") +
          Beacon("12:01", "43 CC 40 FF 5A 1230 0186A0 7F 00"));
    QVERIFY(!ui().chart()->yAxis->tickLabels());
    clickChannel(2);  // the voltage has readings
    QVERIFY(ui().chart()->yAxis->tickLabels());
  }

  // Tab leaves the input box as in any form; a tab that comes with a paste stays a character.
  void tabMovesTheFocusAndAPastedTabStays() {
    ui().input()->setFocus();
    QTest::keyClick(ui().input(), Qt::Key_Tab);
    QVERIFY(!ui().input()->hasFocus());
    QCOMPARE(ui().input()->toPlainText(), QString());
    paste("BRX1\t43CC40805A12300186A07F00\n");
    QVERIFY(ui().input()->toPlainText().contains('\t'));
    QCOMPARE(tables_->FrameCount, 0);  // 25 characters follow the marker
  }

  // The selector is a tab stop and steps with the keys a slider takes.
  void keysStepThroughTheFrames() {
    paste(kTwelveFrames);
    ui().input()->setFocus();
    for (int i = 0; i < 40 && !ui().selector()->hasFocus(); ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(ui().selector()->hasFocus());
    const struct {
      Qt::Key key;
      int position;
    } steps[] = {{Qt::Key_End, 12},  {Qt::Key_Home, 1},     {Qt::Key_Right, 2},
                 {Qt::Key_Right, 3}, {Qt::Key_PageDown, 4}, {Qt::Key_Left, 3}};
    for (const auto& step : steps) {
      QTest::keyClick(ui().selector(), step.key);
      QCOMPARE(ui().selector()->value(), step.position);
      QCOMPARE(ui().counter()->text(), QString("#%1 / 12").arg(step.position));
    }
    QCOMPARE(ui().valueBox(10)->text(), QString("100060 (0d 13:53:50)"));  // frame 3
  }

  // Screen readers announce each box by its channel, without the captions' padding.
  void controlsHaveAccessibleNames() {
    QCOMPARE(ui().valueBox(0)->accessibleName(), QString("Satellite Mode"));
    QCOMPARE(ui().valueBox(2)->accessibleName(), QString("Battery Voltage"));
    QCOMPARE(ui().valueBox(10)->accessibleName(), QString("OBC timer"));
    QCOMPARE(ui().option(4)->accessibleName(), QString("Battery Temp"));
    QCOMPARE(ui().screenshotButton()->accessibleName(), QString("Save screenshot"));
    QCOMPARE(ui().screenshotButton()->text(), QString("S"));
    QCOMPARE(ui().option(0)->text(), QString("Satellite Mode   "));  // the caption is unchanged
  }

  void infoOpensWithoutBlockingAndComesToTheFront() {
    QVERIFY(form_->infoWindow() == nullptr);
    ui().infoAction()->trigger();  // returns at once: the window is not modal
    brx1::ui::Info* info = form_->infoWindow();
    QVERIFY(info != nullptr);
    QVERIFY(info->isVisible());
    QVERIFY(!info->isModal());
    QCOMPARE(info->windowTitle(), QString("Info"));
    auto label = [info](const char* name) { return FindControl<QLabel>(*info, name); };
    QCOMPARE(label("Label2")->text(), QString("Version 1.0    (26 March 2014)"));
    QCOMPARE(label("Label1")->text(), QString("BRELYX-1 CW Telemetry Decoder"));
    QCOMPARE(info->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(label("Label1")->palette().color(QPalette::WindowText), QColor(0, 64, 0));
    QVERIFY(!label("Image1")->pixmap().isNull());
    // Where this run reads conf.ini and writes screenshots; long paths whole in the tool tip.
    QVERIFY(label("Label10")->toolTip().endsWith("/conf.ini"));
    QCOMPARE(label("Label12")->toolTip(), form_->settings().imagePath + "brx1_DDMMYYYY.png");
    for (QLabel* label : info->findChildren<QLabel*>())
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->text()));
    ui().infoAction()->trigger();
    QCOMPARE(form_->infoWindow(), info);  // the open one again, not a second one
    info->close();
    QTRY_VERIFY(form_->infoWindow() == nullptr);
    ui().infoAction()->trigger();
    QVERIFY(form_->infoWindow() != nullptr);
  }

  void exitEndsTheProgramAtOnce() {
    ui().infoAction()->trigger();
    bool quitInTime = false;
    QTimer::singleShot(0, ui().exitAction(), &QAction::trigger);
    QTimer watchdog;  // a program that does not end fails instead of hanging the test
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    quitInTime = QCoreApplication::exec() == 0;
    QVERIFY(quitInTime);
    QVERIFY(!form_->isVisible());
    QVERIFY(form_->infoWindow() == nullptr || !form_->infoWindow()->isVisible());
  }

  // A picture of the window with the fixture's twelve frames, for a person to look at (and for
  // the README). Written only when BRX1_WINDOW_PNG names the file.
  void windowPicture() {
    const QString file = qEnvironmentVariable("BRX1_WINDOW_PNG");
    if (file.isEmpty()) QSKIP("BRX1_WINDOW_PNG not set");
    paste(kTwelveFrames);
    moveSelectorTo(5);
    ui().chart()->replot();
    QVERIFY(form_->grab().save(file));
    // The File and Options menus open over it: a menu is a window of its own, drawn into the
    // picture where it stands.
    auto saveWithMenu = [&](QMenu* menu, const char* suffix) {
      form_->menuBar()->setActiveAction(menu->menuAction());  // as a click on its title opens it
      QVERIFY(QTest::qWaitForWindowExposed(menu));
      QImage withMenu = form_->grab().toImage();
      {
        QPainter painter(&withMenu);
        painter.drawPixmap(form_->mapFromGlobal(menu->pos()), menu->grab());
      }
      menu->close();
      QVERIFY(withMenu.save(QString(file).replace(".png", QLatin1String(suffix))));
    };
    saveWithMenu(ui().fileMenu(), "-file-menu.png");
    FindControl<QAction>(*form_, "MenuOptionsPassScan")->setChecked(true);
    saveWithMenu(FindControl<QMenu>(*form_, "MnuOptions"), "-options-menu.png");
    ui().infoAction()->trigger();
    QVERIFY(form_->infoWindow()->grab().save(QString(file).replace(".png", "-info.png")));
    // A long pass, to see the time labels thinned.
    QString text;
    for (int n = 0; n < 2000; ++n)
      text += QString("%1:%2 UTC BRX1 43 CC 40 %3 5A 1230 0186A0 7F 00\n")
                  .arg(n / 60 % 24, 2, 10, QChar('0'))
                  .arg(n % 60, 2, 10, QChar('0'))
                  .arg(0x60 + n / 20 % 64, 2, 16, QChar('0'));
    ui().input()->setPlainText(text);
    ui().chart()->replot();
    QVERIFY(form_->grab().save(QString(file).replace(".png", "-long.png")));
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
