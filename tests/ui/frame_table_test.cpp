// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The Frames window and the main window's aids to a whole pass: the table follows the session
// and the frame on show, copies rows as CSV; the status line counts the marker lines the scan did
// not take and offers the pass scan; the counter's tool tip tells a frame's flags; the keyboard
// reaches what the mouse does; the sample log opens; the save dialogs offer names beside the log.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "present/frame_table_texts.h"
#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/form1.h"
#include "ui/frame_records.h"
#include "ui/frame_table_model.h"
#include "ui/frame_table_view.h"
#include "ui/look.h"
#include "ui/save_names.h"

using brx1::testing::FindControl;
using brx1::ui::Form1;
using brx1::ui::FramesWindow;

namespace {

// The sample's shape: eight marker lines, of which one is a digit short and one has a stray
// letter after its payload.
constexpr char kSampleLike[] =
    "12:34 UTC\n"
    "BRX1 43 CC 40 80 5A 1 2 3 0 0186A0 7F 00\n"
    "12:35 UTC brx1 43cc40805a12300186a07f00\n"
    "brx1 43 cc 40 80 5a 1230 0186a0 7f 0\n"
    "12:36 UTC BRX1 C3 CC 40 FF 5A 12 30 0186A0 7F 00 E\n"
    "12:37 UTC BRX1 E5 D0 30 40 50 4 1 0 0 0186A3 80 00\n"
    "12:38UTC BRX1 a2 b0 8a 10 62 30 20 0186c1 21 00\n"
    "BRX1 84 c4 37 c8 4f 5 0 1 0 018700 5b 00\n"
    "BRX1 43 CC 40 FF 5A 1 2 3 0 0186A0 7F 00\n";

// A whole pass on one line, the same frame twice: only the pass scan reads it.
constexpr char kWholePassLine[] =
    "12:34 UTC BRX1 43CC40805A12300186A07F00 BRX1 43CC40805A12300186A07F00 BRX1 "
    "44CC40805A12300186A07F00\n";

}  // namespace

class FrameTableTest : public QObject, public brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  void setInput(const QString& text) { ui().input()->setPlainText(text); }
  FramesWindow* openFrames() {
    FindControl<QAction>(*form_, "MenuViewFrames")->trigger();
    return form_->framesWindow();
  }
  QString cell(int row, int column) const {
    const QAbstractItemModel* model = form_->framesWindow()->model();
    return model->data(model->index(row, column)).toString();
  }
  QString status() const {
    return ui().statusLine()->toolTip().isEmpty() ? ui().statusLine()->text()
                                                  : ui().statusLine()->toolTip();
  }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void init() { openWindow(); }
  void cleanup() { closeWindow(); }

  void framesWindowFollowsTheSession() {
    setInput(kTwelveFrames);
    FramesWindow* frames = openFrames();
    QVERIFY(frames != nullptr && frames->isVisible());
    QCOMPARE(frames->model()->rowCount(), 12);
    QCOMPARE(frames->model()->columnCount(), brx1::kFrameTableColumns);
    QCOMPARE(frames->model()->headerData(brx1::kFirstChannelColumn + 4, Qt::Horizontal).toString(),
             QString("Battery Temp [C]"));
    // The panel's texts, without the blanks that line the panel up.
    QCOMPARE(cell(0, brx1::kNumberColumn), QString("1"));
    QCOMPARE(cell(0, brx1::kTimeColumn), QString("12:34"));
    form_->findChild<QScrollBar*>("HScroll1")->setValue(5);
    for (int c = 0; c < brx1::kChannelsInUse; ++c)
      QCOMPARE(cell(4, brx1::kFirstChannelColumn + c), ui().valueBox(c)->text().trimmed());
    // The frame on show is the table's current row.
    QCOMPARE(frames->table()->currentIndex().row(), 4);

    // Text that arrives live inserts rows; a line still arriving changes its row; an edit resets.
    QSignalSpy inserted(frames->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(frames->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(frames->model(), &QAbstractItemModel::modelReset);
    session_->appendLiveText("12:50 UTC BRX1 43CC40805A12300186A07F00");
    QCOMPARE(frames->model()->rowCount(), 13);
    QCOMPARE(inserted.size(), 1);
    session_->appendLiveText("0");  // now 25 characters: the frame is gone
    QCOMPARE(frames->model()->rowCount(), 12);
    session_->appendLiveText("\nBRX1 44CC40805A12300186A07F00\n");
    QCOMPARE(frames->model()->rowCount(), 13);
    QCOMPARE(cell(12, brx1::kTimeColumn), QString("12:50"));
    QVERIFY(reset.isEmpty());
    setInput(QString(kTwelveFrames).section('\n', 0, 2) + '\n');
    QVERIFY(!reset.isEmpty());
    QCOMPARE(frames->model()->rowCount(), 3);
    QCOMPARE(frames->table()->currentIndex().row(), ui().selector()->value() - 1);

    // A pass date the user gives turns the stamps into full times.
    form_->setPassDate(brx1::UtcDate(std::chrono::year(2026) / 12 / 13));
    QCOMPARE(cell(0, brx1::kTimeColumn), QString("2026-12-13 12:34 UTC"));
    QVERIFY(!changed.isEmpty());
  }

  void choosingARowShowsThatFrame() {
    setInput(kTwelveFrames);
    FramesWindow* frames = openFrames();
    QTableView* table = frames->table();
    const QRect row = table->visualRect(frames->model()->index(6, 3));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(ui().selector()->value(), 7);
    QCOMPARE(ui().counter()->text(), QString("#7 / 12"));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(ui().selector()->value(), 8);
  }

  void selectedRowsCopyAsCsv() {
    setInput(kTwelveFrames);
    FramesWindow* frames = openFrames();
    QTableView* table = frames->table();
    table->selectionModel()->clearSelection();
    for (int row : {0, 2, 3})
      table->selectionModel()->select(frames->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const std::string expected =
        brx1::ui::FrameRecords(*tables_, brx1::RecordFormat::Csv, 1, 1, {.withHeader = true}) +
        brx1::ui::FrameRecords(*tables_, brx1::RecordFormat::Csv, 3, 4, {});
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(expected));
    QCOMPARE(QApplication::clipboard()->text().count('\n'), 4);  // the header and three rows
  }

  void statusLineCountsRejectedLines() {
    setInput(kSampleLike);
    QTRY_COMPARE(status(), QString("8 markers, 6 frames: 2 lines rejected"));
    // Said after what an opened log says.
    const QString sample = Form1::sampleLogPath();
    QVERIFY2(!sample.isEmpty(), "the sample log lies under share/ beside the build's programs");
    QVERIFY(FindControl<QAction>(*form_, "MenuFileOpenSample")->isEnabled());
    FindControl<QAction>(*form_, "MenuFileOpenSample")->trigger();
    QCOMPARE(tables_->FrameCount, 6);
    QTRY_COMPARE(status(), sample + " opened; 8 markers, 6 frames: 2 lines rejected");
    // Nothing rejected, nothing said.
    form_->stopFollowing();
    form_->setPassDate(brx1::UtcDate(std::chrono::year(2026) / 12 / 13));  // says something else
    setInput(kTwelveFrames);
    QTest::qWait(20);
    QCOMPARE(status(), QString("Pass date 2026-12-13 (UTC)"));
    // The session tells the input box which lines, where and why.
    setInput(kSampleLike);
    const brx1::MarkerTally& tally = session_->markerTally();
    QCOMPARE(tally.rejected.size(), std::size_t{2});
    QCOMPARE(tally.rejected[0].line, 4);
    QCOMPARE(session_->text().mid(
                 static_cast<qsizetype>(tally.rejected[1].begin),
                 static_cast<qsizetype>(tally.rejected[1].end - tally.rejected[1].begin)),
             QByteArray("12:36 UTC BRX1 C3 CC 40 FF 5A 12 30 0186A0 7F 00 E"));
    // ... and the box marks them, with the reason on hover; a line that gave a frame has none.
    const auto at = [&](std::size_t byte) { return static_cast<qsizetype>(byte); };
    QTRY_COMPARE(ui().input()->markReasonAt(at(tally.rejected[0].begin)), QString("wrong length"));
    QCOMPARE(ui().input()->markReasonAt(at(tally.rejected[1].begin) + 3), QString("wrong length"));
    QCOMPARE(ui().input()->markReasonAt(session_->text().indexOf("12:35")), QString());
    // The lines that gave frames are marked as such, the rejected ones are not.
    QVERIFY(ui().input()->frameMarkAt(session_->text().indexOf("12:35")));
    QVERIFY(!ui().input()->frameMarkAt(at(tally.rejected[0].begin)));
  }

  void statusLineOffersThePassScan() {
    setInput(kWholePassLine);
    QCOMPARE(tables_->FrameCount, 0);
    QTRY_VERIFY(ui().statusLine()->text().contains("the pass scan finds 3 frames"));
    QVERIFY(ui().statusLine()->text().contains("<a href="));
    emit ui().statusLine()->linkActivated("pass-scan");
    QCOMPARE(form_->scanMode(), brx1::ScanMode::Pass);
    QCOMPARE(tables_->FrameCount, 3);
    // In the pass scan the counter's tool tip and the table tell the repeat.
    ui().selector()->setValue(2);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), ui().counter()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(ui().counter(), &help);
    QVERIFY2(ui().counter()->toolTip().endsWith("\nrepeat"), qPrintable(ui().counter()->toolTip()));
    openFrames();
    QCOMPARE(cell(1, brx1::kFlagsColumn), QString("repeat"));
    QCOMPARE(cell(0, brx1::kFlagsColumn), QString());
  }

  void keyboardReachesWhatTheMouseDoes() {
    setInput(kTwelveFrames);
    // Escape closes the Info window.
    FindControl<QAction>(*form_, "MnuInfo")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(form_->infoWindow()));
    QTest::keyClick(form_->infoWindow(), Qt::Key_Escape);
    QTRY_VERIFY(form_->infoWindow() == nullptr || !form_->infoWindow()->isVisible());
    // Arrow keys between the option buttons select the channel, as a click does.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    ui().option(4)->setFocus();
    QTest::keyClick(ui().option(4), Qt::Key_Down);
    QVERIFY(ui().option(5)->isChecked());
    QCOMPARE(ui().chartFrame()->title(), QString("RSSI"));
    QCOMPARE(ui().valueBox(5)->palette().color(QPalette::Base), brx1::ui::kHighlightColour);
    QTest::keyClick(ui().option(5), Qt::Key_Up);
    QVERIFY(ui().option(4)->isChecked());
    QCOMPARE(ui().chartFrame()->title(), QString("Battery Temp [C]"));
    // What a first run needs: tips, and names a screen reader reads.
    QVERIFY(!ui().screenshotButton()->toolTip().isEmpty());
    QVERIFY(!ui().selector()->toolTip().isEmpty());
    FramesWindow* frames = openFrames();
    QVERIFY(!frames->table()->accessibleName().isEmpty());
  }

  void saveDialogsOfferNamesBesideTheLog() {
    QCOMPARE(brx1::ui::NameBesideLog("/data/pass.2026.log", "frames.csv"),
             QString("/data/pass.2026-frames.csv"));
    QCOMPARE(brx1::ui::NameBesideLog("", "frames.csv"), QString("frames.csv"));
    QCOMPARE(brx1::ui::ChannelFilePart(4), QString("battery-temp"));
    QCOMPARE(brx1::ui::ChannelFilePart(9), QString("overcurr-outbreak"));
    QCOMPARE(brx1::ui::ChannelFilePart(17), QString("chart"));

    QTemporaryDir folder;
    const QString log = folder.filePath("pass.log");
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kTwelveFrames);
    file.close();
    QVERIFY(form_->openLog(log));
    QCOMPARE(form_->suggestedFramesFile(), folder.filePath("pass-frames.csv"));
    dialogs().fileName.clear();  // the dialog is cancelled: nothing is written
    FindControl<QAction>(*form_, "MenuFileSaveFrames")->trigger();
    QCOMPARE(dialogs().saveNameOffered, folder.filePath("pass-frames.csv"));
    ui().option(2)->click();
    QCOMPARE(form_->suggestedChartFile(), folder.filePath("pass-battery-voltage.png"));
  }
};

QTEST_MAIN(FrameTableTest)
#include "frame_table_test.moc"
