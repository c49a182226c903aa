// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The channel chart as a pass's user reads it: its scales, the frame on show, what a point says on
// hover, how far it zooms, its time axis, its exports and how it draws a long pass.
#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <cmath>

#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/chart_view.h"
#include "ui/form1.h"
#include "ui/frame_table_view.h"
#include "ui/look.h"

namespace {

// One beacon line with the given payload (blanks allowed) under the time `stamp`.
QString Beacon(const QString& stamp, const QString& payload) {
  return stamp + " UTC BRX1 " + payload + "\n";
}

}  // namespace

class ChartViewTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  brx1::ui::ChartView* view() const {
    return form_->findChild<brx1::ui::ChartView*>(QStringLiteral("Frame1"));
  }
  QCustomPlot* chart() const { return ui().chart(); }
  // The frame on show as the chart marks it: the ring's point and the line across the plot.
  QCPGraph* markPoint() const { return chart()->graph(1); }
  QCPItemStraightLine* markLine() const {
    return qobject_cast<QCPItemStraightLine*>(chart()->item(0));
  }
  QAction* action(const char* name) const { return form_->findChild<QAction*>(name); }
  // Where frame n's point of the charted channel is drawn.
  QPoint pointOf(double key, double value) const {
    chart()->replot();
    return QPoint(qRound(chart()->xAxis->coordToPixel(key)),
                  qRound(chart()->yAxis->coordToPixel(value)));
  }
  void wheel(int steps) {
    const QPoint centre = chart()->axisRect()->rect().center();
    for (int i = 0; i < steps; ++i) {
      QWheelEvent event(centre, chart()->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(chart(), &event);
    }
  }
  // A window whose View menu remembers into `file`, with today fixed.
  void openWindowRemembering(const QString& file) {
    brx1::ui::WindowSurroundings surroundings;
    surroundings.windowStateFile = file;
    surroundings.todayUtc = [] { return brx1::UtcDate(std::chrono::year(2026) / 12 / 13); };
    openWindow(std::move(surroundings));
  }
  void clickChannel(int channel) {
    QRadioButton* option = ui().option(channel);
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
  }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void init() { openWindowRemembering(state_.filePath("view.ini")); }
  void cleanup() { closeWindow(); }

  // Counted channels are scaled in whole steps; measured ones keep their fine steps.
  void countedChannelsHaveWholeTicks_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("whole");
    QTest::newRow("mode") << 0 << true;
    QTest::newRow("cause") << 1 << true;
    QTest::newRow("RSSI") << 5 << true;
    QTest::newRow("tx times") << 6 << true;
    QTest::newRow("reboots") << 7 << true;
    QTest::newRow("OBC timer") << 10 << true;
    QTest::newRow("battery voltage") << 2 << false;
  }
  void countedChannelsHaveWholeTicks() {
    QFETCH(int, channel);
    QFETCH(bool, whole);
    ui().input()->setPlainText(kTwelveFrames);
    clickChannel(channel);
    chart()->replot();
    const QVector<double> ticks = chart()->yAxis->tickVector();
    QVERIFY(ticks.size() >= 2);
    bool allWhole = true;
    for (double tick : ticks) allWhole = allWhole && tick == std::floor(tick);
    QCOMPARE(allWhole, whole);
  }

  // The frame on show is marked, whichever way it was chosen, on every channel charted.
  void theFrameOnShowIsMarked() {
    ui().input()->setPlainText(kTwelveFrames);
    QCOMPARE(view()->markedFrame(), 1);
    ui().selector()->setValue(5);
    QCOMPARE(markPoint()->dataCount(), 1);
    QCOMPARE(markPoint()->data()->at(0)->key, 5.0);
    QCOMPARE(markPoint()->data()->at(0)->value, tables_->FrameTable[5].Value(4));
    QVERIFY(markLine()->visible());
    QCOMPARE(markLine()->point1->key(), 5.0);
    clickChannel(2);
    QCOMPARE(markPoint()->data()->at(0)->value, tables_->FrameTable[5].Value(2));
    // A click on a row of the Frames window.
    form_->showFramesWindow();
    emit form_->framesWindow()->frameChosen(9);
    QCOMPARE(markLine()->point1->key(), 9.0);
    QCOMPARE(markPoint()->data()->at(0)->value, tables_->FrameTable[9].Value(2));
    // No frames: nothing to mark.
    ui().input()->setPlainText("no beacon here");
    QVERIFY(!markLine()->visible());
    QCOMPARE(markPoint()->dataCount(), 0);
  }

  // Over a point its frame's time and value; anywhere else the chart's own tip.
  void hoverTellsAPointsTimeAndValue() {
    ui().input()->setPlainText(kTwelveFrames);
    const double temperature = tables_->FrameTable[5].Value(4);
    const QPoint at = pointOf(5, temperature) + QPoint(2, -2);
    QCOMPARE(view()->pointTip(at), QString("Frame 5, 12:38 UTC\nBattery Temp: 23.59 C"));
    QCOMPARE(view()->pointTip(chart()->axisRect()->topLeft() + QPoint(3, 3)), QString());
    // The date once it is known.
    form_->setPassDate(brx1::UtcDate(std::chrono::year(2026) / 12 / 13));
    QCOMPARE(view()->pointTip(at), QString("Frame 5, 2026-12-13 12:38 UTC\nBattery Temp: 23.59 C"));
    // A status channel: the word and its number.
    clickChannel(0);
    QCOMPARE(view()->pointTip(pointOf(2, 3)),
             QString("Frame 2, 2026-12-13 12:35 UTC\nSatellite Mode: safe hold nominal (3)"));

    // The tool tip event shows it; away from the points the plot keeps "graphical value".
    QHelpEvent help(QEvent::ToolTip, pointOf(2, 3), chart()->mapToGlobal(pointOf(2, 3)));
    QApplication::sendEvent(chart(), &help);
    QVERIFY(QToolTip::text().startsWith("Frame 2, "));
    QCOMPARE(chart()->toolTip(), QString("graphical value"));
  }

  // However the user zooms in (wheel, keys, rubber band), the view keeps two frames.
  void zoomStopsAtTwoFrames() {
    ui().input()->setPlainText(kTwelveFrames);
    QCPAxis* time = chart()->xAxis;
    wheel(60);
    QVERIFY(qAbs(time->range().size() - 2) < 1e-6);
    // The keys: Home shows all, + zooms, arrows pan.
    chart()->setFocus();
    QTest::keyClick(chart(), Qt::Key_Home);
    QVERIFY(qAbs(time->range().size() - 12) < 1e-6);
    for (int i = 0; i < 30; ++i) QTest::keyClick(chart(), Qt::Key_Plus);
    QVERIFY(qAbs(time->range().size() - 2) < 1e-6);
    const double centre = time->range().center();
    QTest::keyClick(chart(), Qt::Key_Right);
    QVERIFY(time->range().center() > centre);
    QTest::keyClick(chart(), Qt::Key_Minus);
    QVERIFY(time->range().size() > 2.0);
    // A rubber band around a single point.
    QTest::keyClick(chart(), Qt::Key_Home);
    const QPoint point = pointOf(6, tables_->FrameTable[6].Value(4));
    chart()->axisRect()->zoom(QRectF(point - QPoint(3, 3), point + QPoint(3, 3)));
    QVERIFY(qAbs(time->range().size() - 2) < 1e-6);
    QVERIFY(qAbs(time->range().center() - 6) < 0.5);
  }

  // Tab reaches the chart; it says what it is.
  void tabReachesTheChart() {
    QCOMPARE(chart()->focusPolicy(), Qt::StrongFocus);
    QVERIFY(!chart()->accessibleName().isEmpty());
  }

  // By UTC time the points are spaced by their times; frames without a time are left out and
  // counted. The choice is remembered.
  void timeAxisByUtcTime() {
    QVERIFY(action("MenuViewTimeByFrame")->isChecked());
    ui().input()->setPlainText("BRX1 43 CC 40 80 5A 1230 0186A0 7F 00\n" +
                               Beacon("12:35", "43 CC 40 80 5A 1230 0186A0 7F 00") +
                               Beacon("12:36", "43 CC 40 80 5A 1230 0186A0 7F 00") +
                               Beacon("12:40", "43 CC 40 80 5A 1230 0186A0 7F 00"));
    QCOMPARE(chart()->graph(0)->dataCount(), 4);
    action("MenuViewTimeByUtc")->trigger();
    QCOMPARE(view()->timeAxis(), brx1::ui::TimeAxis::ByUtcTime);
    QCOMPARE(chart()->graph(0)->dataCount(), 3);
    QCOMPARE(view()->framesLeftOut(), 1);
    QVERIFY(ui().statusLine()->text().contains("1 frame without a time left out"));
    const QCPGraphDataContainer* data = chart()->graph(0)->data().data();
    QCOMPARE(data->at(1)->key - data->at(0)->key, 60.0);
    QCOMPARE(data->at(2)->key - data->at(1)->key, 240.0);
    // Hover and the mark know the frames by their numbers still.
    ui().selector()->setValue(3);
    QCOMPARE(markLine()->point1->key(), data->at(1)->key);
    QVERIFY(
        view()->pointTip(pointOf(data->at(2)->key, data->at(2)->value)).startsWith("Frame 4, "));
    // Another pass date moves every point by the days between.
    const double before = data->at(0)->key;
    form_->setPassDate(brx1::UtcDate(std::chrono::year(2026) / 12 / 14));
    data = chart()->graph(0)->data().data();
    QCOMPARE(data->at(0)->key - before, 86400.0);
    // Zoom stops at two minutes.
    wheel(60);
    QVERIFY(qAbs(chart()->xAxis->range().size() - 120) < 1e-3);
    // The frame without a time has no place on this axis: no mark.
    ui().selector()->setValue(1);
    QVERIFY(!markLine()->visible());

    // Remembered for the next window.
    openWindowRemembering(state_.filePath("view.ini"));
    QCOMPARE(view()->timeAxis(), brx1::ui::TimeAxis::ByUtcTime);
    QVERIFY(action("MenuViewTimeByUtc")->isChecked());
    action("MenuViewTimeByFrame")->trigger();
    openWindowRemembering(state_.filePath("view.ini"));
    QCOMPARE(view()->timeAxis(), brx1::ui::TimeAxis::ByFrame);
  }

  // Saved and copied charts carry the channel, its unit and the time span on show as a title, at
  // the size chosen.
  void exportsAreTitledAtTheChosenSize() {
    ui().input()->setPlainText(kTwelveFrames);
    QCOMPARE(view()->exportTitle(), QString("Battery Temp [C], 12:34 to 12:45 UTC"));
    chart()->xAxis->setRange(4.5, 8.5);
    QCOMPARE(view()->exportTitle(), QString("Battery Temp [C], 12:38 to 12:41 UTC"));
    form_->setPassDate(brx1::UtcDate(std::chrono::year(2026) / 12 / 13));
    QCOMPARE(view()->exportTitle(), QString("Battery Temp [C], 2026-12-13 12:38 to 12:41 UTC"));

    // The on-screen size unless another is chosen; the title sits above the plot.
    const QImage onScreen = chart()->toPixmap().toImage();
    const QImage titled = view()->exportPicture().toImage();
    QCOMPARE(titled.size(), onScreen.size());
    QVERIFY(titled.copy(0, 0, titled.width(), 12) != onScreen.copy(0, 0, onScreen.width(), 12));
    view()->setExportSize(QSize(900, 450));
    const QString file = state_.filePath("chart.png");
    QVERIFY(form_->saveChart(file));
    QCOMPARE(QImage(file).size(), QSize(900, 450));
    view()->copy();
    QCOMPARE(QApplication::clipboard()->image().size(), QSize(900, 450));
    // The chart on screen is left as it was.
    QCOMPARE(chart()->plotLayout()->elementCount(), 1);
  }

  // The size dialog, offered in the chart's menu, starts at the current size.
  void exportSizeIsChosenInADialog() {
    QTimer::singleShot(0, this, [] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog != nullptr);
      auto* width = dialog->findChild<QSpinBox*>("ExportWidth");
      auto* height = dialog->findChild<QSpinBox*>("ExportHeight");
      QCOMPARE(QSize(width->value(), height->value()),
               dialog->parentWidget()->findChild<QCustomPlot*>("MSChart1")->size());
      width->setValue(1200);
      height->setValue(600);
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    action("MenuChartExportSize")->trigger();
    QCOMPARE(view()->exportSize(), QSize(1200, 600));
  }

  // A long pass is drawn thinned, but its every point is kept: a single high frame among
  // thousands of level ones still shows as a spike, and hover finds its value.
  void aLongPassKeepsEveryPointAndItsExtremes() {
    QString text;
    constexpr int kFrames = 6000;
    constexpr int kSpike = 3001;
    for (int n = 1; n <= kFrames; ++n)
      text += Beacon("12:34", n == kSpike ? "43 FF 40 80 5A 1230 0186A0 7F 00"
                                          : "43 CC 40 80 5A 1230 0186A0 7F 00");
    ui().input()->setPlainText(text);
    clickChannel(2);
    QCOMPARE(chart()->graph(0)->dataCount(), kFrames);
    QCOMPARE(chart()->graph(0)->data()->at(kSpike - 1)->value, 10.0);
    // The spike's column is drawn up to the spike's height.
    const QPoint spike = pointOf(kSpike, 10.0);
    const QImage picture = chart()->toPixmap().toImage();
    bool drawn = false;
    for (int x = spike.x() - 1; x <= spike.x() + 1; ++x)
      for (int y = spike.y() - 1; y <= spike.y() + 1; ++y)
        drawn = drawn || (qBlue(picture.pixel(x, y)) > 120 && qRed(picture.pixel(x, y)) < 100);
    QVERIFY(drawn);
    QVERIFY(view()->pointTip(spike).endsWith("Battery Voltage: 10.00 V"));
  }

 private:
  QTemporaryDir state_;
};

QTEST_MAIN(ChartViewTest)
#include "chart_view_test.moc"
