// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The channel chart as a pass's user reads it: its scales, the frame on show, what a point says on
// hover, how far it zooms, its time axis, its exports and how it draws a long pass.
#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cmath>

#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/chart_view.h"
#include "ui/form1.h"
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
  void clickChannel(int channel) {
    QRadioButton* option = ui().option(channel);
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
  }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void init() { openWindow(); }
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
};

QTEST_MAIN(ChartViewTest)
#include "chart_view_test.moc"
