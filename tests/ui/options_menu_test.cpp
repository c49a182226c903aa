// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The main window's Options menu: the pass scan, sharing with a telemetry server (an HTTP server
// of the test's own on 127.0.0.1, the queue in a temporary folder) and the pass date, and the
// full times the window shows and writes.
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QHelpEvent>
#include <QMenuBar>
#include <QNetworkProxy>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

#include "settings/settings.h"
#include "tests/support/http_test_server.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/form1.h"
#include "ui/look.h"

using namespace std::chrono_literals;
using brx1::test::HttpTestServer;
using brx1::test::RunEventsFor;
using brx1::test::WaitUntil;
using brx1::testing::FindControl;
using brx1::ui::Form1;

namespace {

const brx1::UtcDate kToday = brx1::UtcDate(2026y / 12 / 20);

// Three beacons of a pass as some decoders print it: on one line. The line scan finds none.
constexpr const char* kWholePassLine =
    "12:34 UTC BRX1 43C830705010300186A07000 12:35 UTC BRX1 43C933755110400186BE7100 "
    "12:36 UTC BRX1 43CA367A5210300186DC7200\n";

}  // namespace

class OptionsMenuTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  std::unique_ptr<HttpTestServer> server_;
  std::unique_ptr<QTemporaryDir> folder_;

  QAction* action(const char* name) const { return FindControl<QAction>(*form_, name); }
  QAction* passScanItem() const { return action("MenuOptionsPassScan"); }
  QAction* shareItem() const { return action("MenuOptionsShare"); }
  QAction* passDateItem() const { return action("MenuOptionsPassDate"); }

  void paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    ui().input()->setFocus();
    QTest::keyClick(ui().input(), Qt::Key_V, Qt::ControlModifier);
  }
  // Pasted after what the box holds, as more decoder output typed or pasted at its end.
  void pasteAtEnd(const QString& text) {
    ui().input()->moveCursor(QTextCursor::End);
    paste(text);
  }
  // The status line's whole text (it shortens a long one and shows it whole as its tool tip).
  QString status() const {
    const QString tip = ui().statusLine()->toolTip();
    return tip.isEmpty() ? ui().statusLine()->text() : tip;
  }
  // The counter's tool tip as the mouse resting on it brings it up.
  QString counterTip() const {
    QLineEdit* counter = ui().counter();
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), counter->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(counter, &hover);
    return counter->toolTip();
  }
  QString copiedFrame() {
    form_->copyFrame();
    return QApplication::clipboard()->text();
  }
  // conf.ini with these lines, applied as start-up applies it.
  void applyConf(const QByteArray& lines) {
    form_->applySettings(brx1::ApplySettingsText(lines, form_->settings()));
  }
  // Sharing's store in the test's folder, and today fixed.
  brx1::ui::WindowSurroundings surroundings(brx1::UtcDate today = kToday) const {
    brx1::ui::WindowSurroundings surroundings;
    surroundings.sharingStoreFolder = folder_->path();
    surroundings.todayUtc = [today] { return today; };
    return surroundings;
  }
  QByteArray station() const {
    return "SIDS_URL = " + server_->url().toEncoded() +
           "\nNORAD_ID = 99401\nCALLSIGN = PA3XYZ\nLATITUDE = 52.37\nLONGITUDE = 4.9\n";
  }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    // Straight to 127.0.0.1, whatever proxy the environment names.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  }
  void init() {
    server_ = std::make_unique<HttpTestServer>();
    QVERIFY(server_->listening());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    openWindow(surroundings());
  }
  void cleanup() {
    closeWindow();
    server_.reset();
    folder_.reset();
  }

  void optionsMenuStandsBetweenFileAndInfo() {
    const QList<QAction*> titles = form_->menuBar()->actions();
    QCOMPARE(titles.size(), 4);
    QCOMPARE(titles[0]->objectName(), QString("MnuFile"));
    QCOMPARE(titles[1]->objectName(), QString("MnuOptions"));
    QCOMPARE(titles[2]->objectName(), QString("MnuView"));
    QCOMPARE(titles[3]->objectName(), QString("MnuInfo"));
    QList<QAction*> items = FindControl<QMenu>(*form_, "MnuOptions")->actions();
    items.removeIf([](const QAction* item) { return item->isSeparator(); });
    QCOMPARE(items,
             (QList<QAction*>{passScanItem(), shareItem(), action("MenuOptionsSharingStatus"),
                              action("MenuOptionsStation"), passDateItem()}));
    QVERIFY(passScanItem()->isCheckable() && !passScanItem()->isChecked());
    QVERIFY(shareItem()->isCheckable() && !shareItem()->isChecked());
  }

  void passScanFindsEveryBeaconOfAWholePassLine() {
    paste(kWholePassLine);
    QCOMPARE(ui().counter()->text(), QString("#0 / 0"));
    passScanItem()->trigger();  // decodes again at once
    QCOMPARE(form_->scanMode(), brx1::ScanMode::Pass);
    QCOMPARE(ui().counter()->text(), QString("#1 / 3"));
    QCOMPARE(ui().valueBox(4)->text(), QString("30.18"));
    // Saved records carry the pass scan's flags, as brx1-decode --scan pass writes them.
    const QString csv = folder_->filePath("frames.csv");
    QVERIFY(form_->saveFrames(csv));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readLine().trimmed().endsWith(",flags"));
    passScanItem()->trigger();
    QCOMPARE(ui().counter()->text(), QString("#0 / 0"));

    // SCAN = pass checks the item and decodes the input in that mode.
    applyConf("SCAN = pass\n");
    QVERIFY(passScanItem()->isChecked());
    QCOMPARE(ui().counter()->text(), QString("#1 / 3"));
    applyConf("SCAN = line\n");
    QVERIFY(!passScanItem()->isChecked());
    QCOMPARE(ui().counter()->text(), QString("#0 / 0"));
  }

  void misconfiguredSharingNamesTheKeyAndPostsNothing() {
    applyConf("SHARE = yes\nSIDS_URL = " + server_->url().toEncoded() +
              "\nNORAD_ID = 99401\nLATITUDE = 52.37\nLONGITUDE = 4.9\n");
    QVERIFY(!shareItem()->isChecked());
    QVERIFY(!form_->isSharing());
    QVERIFY2(status().contains("CALLSIGN"), qPrintable(status()));
    paste("12:34 UTC BRX1 43C830705010300186A07000\n");
    // Checked by hand: the same problem in a message, and the item stays off.
    shareItem()->trigger();
    QCOMPARE(dialogs().warnings.size(), 1);
    QVERIFY2(dialogs().warnings[0].contains("CALLSIGN"), qPrintable(dialogs().warnings[0]));
    QVERIFY(!shareItem()->isChecked());
    QVERIFY(!form_->isSharing());
    RunEventsFor(300ms);
    QVERIFY(server_->requests().empty());
  }

  void passDateChangesTimesAndExport() {
    applyConf("SHARE = yes\n" + station());
    paste("12:34 UTC BRX1 43C830705010300186A07000\n");
    // Until the user gives the date, the tip shows today's and the text keeps HH:MM.
    QCOMPARE(counterTip(), QString("2026-12-20 12:34 UTC"));
    QVERIFY(copiedFrame().startsWith("Frame 1  12:34 UTC  BRX1 "));

    dialogs().passDateAnswer = QDate(2026, 12, 13);
    passDateItem()->trigger();
    QCOMPARE(dialogs().passDateOffered, QDate(2026, 12, 20));
    QCOMPARE(counterTip(), QString("2026-12-13 12:34 UTC"));
    QVERIFY(copiedFrame().startsWith("Frame 1  2026-12-13 12:34 UTC  BRX1 "));
    const QString txt = folder_->filePath("frames.txt");
    QVERIFY(form_->saveFrames(txt));
    QFile file(txt);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("Frame 1  2026-12-13 12:34 UTC  BRX1 "));
    // A pasted log is not shared by surprise, whatever its date.
    RunEventsFor(200ms);
    QVERIFY(server_->requests().empty());

    // Cancel leaves the date; the dialog starts from the date set.
    dialogs().passDateAnswer.reset();
    passDateItem()->trigger();
    QCOMPARE(dialogs().passDateOffered, QDate(2026, 12, 13));
    QCOMPARE(counterTip(), QString("2026-12-13 12:34 UTC"));
  }

  void passDateDialogOffersTheDateAndTakesTheChosenOne() {
    dialogs().realPassDateDialog = true;  // the real dialog, not the scripted answer
    paste("12:34 UTC BRX1 43C830705010300186A07000\n");
    QDate offered;
    QString format;
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      auto* edit = dialog->findChild<QDateEdit*>();
      offered = edit->date();
      format = edit->displayFormat();
      edit->setDate(QDate(2027, 1, 2));
      dialog->accept();
    });
    passDateItem()->trigger();
    QCOMPARE(offered, QDate(2026, 12, 20));
    QCOMPARE(format, QString("yyyy-MM-dd"));
    QCOMPARE(counterTip(), QString("2027-01-02 12:34 UTC"));
  }

  void counterTipGivesTheFullTime_data() {
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("heading");  // of Copy frame: a date only where it is known
    // The tip also names the frame's flags.
    QTest::newRow("decoder time") << 1 << "2025-03-14 12:48 UTC\ndecoder time"
                                  << "Frame 1  2025-03-14 12:48 UTC  BRX1 ";
    QTest::newRow("no time") << 2 << ""
                             << "Frame 2  BRX1 ";
    QTest::newRow("before midnight") << 3 << "2026-12-13 23:58 UTC"
                                     << "Frame 3  23:58 UTC  BRX1 ";
    QTest::newRow("after midnight") << 5 << "2026-12-14 00:01 UTC"
                                    << "Frame 5  00:01 UTC  BRX1 ";
  }
  void counterTipGivesTheFullTime() {
    QFETCH(int, frame);
    QFETCH(QString, tip);
    QFETCH(QString, heading);
    form_->setSurroundings(surroundings(brx1::UtcDate(2026y / 12 / 13)));
    passScanItem()->trigger();
    paste(
        "RX (2025-03-14 12:48Z): BRX1 43CC3C845411300187187400\n"
        "BRX1 43C830705010300186A07000\n"
        "23:58 UTC BRX1 43C933755110400186BE7100\n"
        "23:59 UTC BRX1 43CA367A5210300186DC7200\n"
        "00:01 UTC BRX1 43CB397F5310400186FA7300\n");
    QCOMPARE(ui().counter()->text(), QString("#1 / 5"));
    ui().selector()->setValue(frame);
    QCOMPARE(counterTip(), tip);
    QVERIFY2(copiedFrame().startsWith(heading), qPrintable(QApplication::clipboard()->text()));
  }
};

QTEST_MAIN(OptionsMenuTest)
#include "options_menu_test.moc"
