// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Sharing in the main window, against an HTTP server of the test's own on 127.0.0.1: only frames
// that arrive live are shared on their own; a log at rest only after the user confirms it and its
// date; the station is set in a dialog; the frames not shared are listed with their reasons.
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

#include "session/pass_session.h"
#include "settings/settings.h"
#include "sharing/share_store.h"
#include "tests/support/http_test_server.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/form1.h"
#include "ui/look.h"
#include "ui/sharing_dialogs.h"

using namespace std::chrono_literals;
using brx1::test::CannedReply;
using brx1::test::HttpTestServer;
using brx1::test::RunEventsFor;
using brx1::test::WaitUntil;
using brx1::testing::FindControl;
using brx1::ui::Form1;

namespace {

const brx1::UtcDate kToday = brx1::UtcDate(2026y / 12 / 20);

// The frames the server was given, as "timestamp frame" of each request, in order.
QStringList Posted(const HttpTestServer& server) {
  QStringList posted;
  for (const brx1::test::ReceivedRequest& request : server.requests()) {
    const QUrlQuery fields(QString::fromLatin1(request.body));
    const QByteArray frame = QByteArray::fromHex(fields.queryItemValue("frame").toLatin1());
    posted << fields.queryItemValue("timestamp", QUrl::FullyDecoded) + " " +
                  QString::fromLatin1(frame.sliced(std::min<qsizetype>(4, frame.size())));
  }
  return posted;
}

}  // namespace

class SharingWindowTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  std::unique_ptr<HttpTestServer> server_;
  std::unique_ptr<QTemporaryDir> folder_;
  int pipe_[2] = {-1, -1};  // standard input, as the window follows it

  QAction* action(const char* name) const { return FindControl<QAction>(*form_, name); }
  QString status() const {
    const QString tip = ui().statusLine()->toolTip();
    return tip.isEmpty() ? ui().statusLine()->text() : tip;
  }
  void paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    ui().input()->setFocus();
    ui().input()->moveCursor(QTextCursor::End);
    QTest::keyClick(ui().input(), Qt::Key_V, Qt::ControlModifier);
  }
  void applyConf(const QByteArray& lines) {
    form_->applySettings(brx1::ApplySettingsText(lines, form_->settings()));
  }
  QByteArray station() const {
    return "SIDS_URL = " + server_->url().toEncoded() +
           "\nNORAD_ID = 99401\nCALLSIGN = PA3XYZ\nLATITUDE = 52.37\nLONGITUDE = 4.9\n";
  }
  // Text arriving on the followed standard input; waits until the window has it.
  void arrive(const QByteArray& text) {
    const int before = ui().input()->toPlainText().size();
    QCOMPARE(::write(pipe_[1], text.constData(), static_cast<size_t>(text.size())), text.size());
    QVERIFY(WaitUntil([&] { return ui().input()->toPlainText().size() > before; }));
  }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  }
  void init() {
    server_ = std::make_unique<HttpTestServer>();
    folder_ = std::make_unique<QTemporaryDir>();
    brx1::ui::WindowSurroundings surroundings;
    surroundings.sharingStoreFolder = folder_->path();
    surroundings.stationFile = folder_->filePath("config/conf.ini");
    surroundings.todayUtc = [] { return kToday; };
    openWindow(surroundings);
    QCOMPARE(::pipe(pipe_), 0);
  }
  void cleanup() {
    closeWindow();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
    server_.reset();
    folder_.reset();
  }

  // The probe's case: SHARE = yes and a log given to the window post nothing by themselves;
  // frames arriving live are shared, each once, when their line is whole.
  void onlyFramesThatArriveLiveAreShared() {
    applyConf("SHARE = yes\n" + station());
    QVERIFY(action("MenuOptionsShare")->isChecked());
    paste("12:30 UTC BRX1 43C830705010300186A07000\n12:31 UTC BRX1 43C933755110400186BE7100\n");
    form_->followStream(pipe_[0], "standard input");
    arrive("12:34 UTC BRX1 43CA367A5210300186DC7200\n");
    QVERIFY(WaitUntil([&] { return status() == "1 frame shared"; }));
    // A line cut in two by its arrival is shared once it is whole, as what it is in the end.
    arrive("12:35 UTC BRX1 43CB397F5310400186FA73");
    RunEventsFor(200ms);
    QCOMPARE(server_->requests().size(), 1u);
    arrive("00\n12:35 UTC BRX1 43CB397F5310400186FA7300\n");  // printed twice by the decoder
    QVERIFY(WaitUntil([&] { return status() == "2 frames shared"; }));
    // An edit by the user is no new frame.
    paste("12:40 UTC BRX1 43CC3C845411300187187400\n");
    RunEventsFor(200ms);
    QCOMPARE(Posted(*server_), (QStringList{"2026-12-20T12:34:00.000Z 43CA367A5210300186DC7200",
                                            "2026-12-20T12:35:00.000Z 43CB397F5310400186FA7300"}));
    // Off: what arrives meanwhile is not shared, not even when sharing comes on again.
    action("MenuOptionsShare")->trigger();
    arrive("12:41 UTC BRX1 43CD3F895511400187367500\n");
    action("MenuOptionsShare")->trigger();
    RunEventsFor(200ms);
    QCOMPARE(server_->requests().size(), 2u);
  }

  void aLogAtRestIsSharedOnlyAfterTheUserConfirmsItsDate() {
    applyConf("SHARE = yes\n" + station());
    paste(
        "BRX1 43C933755110400186BE7100\n"  // no time: cannot be shared
        "12:34 UTC BRX1 43C830705010300186A07000\n"
        "12:36 UTC BRX1 43CA367A5210300186DC7O00\n"  // a letter O: no frame
        "12:37 UTC BRX1 43CB397F5310400186FA7300\n");
    QAction* share = action("MenuFileShareLog");
    QVERIFY(share->isEnabled());
    share->trigger();  // cancelled
    QCOMPARE(dialogs().shareLogFrames, 2);
    QCOMPARE(dialogs().shareLogOffered, QDate(2026, 12, 20));
    RunEventsFor(200ms);
    QVERIFY(server_->requests().empty());

    dialogs().shareLogAnswer = QDate(2026, 12, 13);
    share->trigger();
    QVERIFY(WaitUntil([&] { return server_->requests().size() == 2; }));
    QCOMPARE(Posted(*server_), (QStringList{"2026-12-13T12:34:00.000Z 43C830705010300186A07000",
                                            "2026-12-13T12:37:00.000Z 43CB397F5310400186FA7300"}));
    QCOMPARE(form_->passDate(), brx1::UtcDate(2026y / 12 / 13));  // the window shows that date
    // Asked again: nothing is posted twice.
    share->trigger();
    RunEventsFor(200ms);
    QCOMPARE(server_->requests().size(), 2u);
  }

  void aLogNeedsAStationToBeShared() {
    paste("12:34 UTC BRX1 43C830705010300186A07000\n");
    action("MenuFileShareLog")->trigger();
    QCOMPARE(dialogs().warnings.size(), 1);
    QVERIFY2(dialogs().warnings[0].contains("Options › Station"),
             qPrintable(dialogs().warnings[0]));
    QCOMPARE(dialogs().shareLogFrames, -1);
  }

  // The status line says why frames wait and when they are tried next; the status window lists
  // them and acts on them.
  void reasonsAreInSightAndTheUserCanActOnThem() {
    server_->setReplies({{503, "down for maintenance"}});
    applyConf("SHARE = yes\n" + station());
    form_->followStream(pipe_[0], "standard input");
    arrive("12:34 UTC BRX1 43C830705010300186A07000\n");
    QVERIFY(WaitUntil([&] { return status().contains("1 queued"); }));
    QVERIFY2(status().contains("1 queued: server answered 503: down for maintenance, next try "),
             qPrintable(status()));

    server_->setReplies({{400, "\x1b[31mno\x1b[0m"}});
    auto* form = form_.get();
    QTimer::singleShot(0, form, [&] {
      auto* dialog =
          qobject_cast<brx1::ui::SharingStatusDialog*>(QApplication::activeModalWidget());
      const auto close = qScopeGuard([dialog] {
        if (dialog != nullptr) dialog->accept();
      });
      QVERIFY(dialog != nullptr);
      QTableWidget* table = dialog->table();
      QCOMPARE(table->rowCount(), 1);
      QCOMPARE(table->item(0, 1)->text(), QString("43C830705010300186A07000"));
      QCOMPARE(table->item(0, 2)->text(), QString("queued"));
      QCOMPARE(table->item(0, 4)->text(), QString("server answered 503: down for maintenance"));
      table->selectRow(0);
      dialog->findChild<QPushButton*>("SharingStatusRetry")->click();
      QVERIFY(WaitUntil([&] {
        dialog->refresh();
        return table->rowCount() == 1 && table->item(0, 2)->text() == "rejected";
      }));
      // The server's words, escaped: no terminal or label is driven by them.
      QCOMPARE(table->item(0, 4)->text(), QString("server answered 400: \\x1B[31mno\\x1B[0m"));
      table->selectRow(0);
      dialog->findChild<QPushButton*>("SharingStatusForget")->click();
      QCOMPARE(table->rowCount(), 0);
    });
    action("MenuOptionsSharingStatus")->trigger();
    QCOMPARE(server_->requests().size(), 2u);
  }

  void stationIsSetInTheWindowAndTakesEffectAtOnce() {
    QFile conf(folder_->filePath("config/conf.ini"));
    QVERIFY(QDir().mkpath(folder_->filePath("config")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("# my settings\nSCREENSHOT = no\nCALLSIGN = OLD\n");
    conf.close();
    brx1::ui::WindowSurroundings surroundings;
    surroundings.sharingStoreFolder = folder_->path();
    surroundings.stationFile = conf.fileName();
    surroundings.todayUtc = [] { return kToday; };
    form_->setSurroundings(surroundings);
    dialogs().stationAnswer = [this](const brx1::SharingKeys& current) {
      brx1::SharingKeys keys = current;
      keys.callsign = "PA3XYZ";
      keys.latitude = "52.37";
      keys.longitude = "4.9";
      keys.noradId = "99401";
      keys.sidsUrl = server_->url().toEncoded();
      return std::optional(keys);
    };
    action("MenuOptionsShare")->trigger();
    QCOMPARE(dialogs().warnings.size(), 1);  // no station yet
    action("MenuOptionsStation")->trigger();
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QCOMPARE(conf.readAll(),
             "# my settings\nSCREENSHOT = no\nCALLSIGN = PA3XYZ\nLATITUDE = "
             "52.37\nLONGITUDE = 4.9\nNORAD_ID = 99401\nSIDS_URL = " +
                 server_->url().toEncoded() + "\n");
    action("MenuOptionsShare")->trigger();
    QVERIFY(action("MenuOptionsShare")->isChecked());
    QCOMPARE(dialogs().warnings.size(), 1);
    form_->followStream(pipe_[0], "standard input");
    arrive("12:34 UTC BRX1 43C830705010300186A07000\n");
    QVERIFY(WaitUntil([&] { return server_->requests().size() == 1; }));
    QVERIFY(server_->requests()[0].body.contains("source=PA3XYZ"));
  }

  void stationDialogChecksWhatItIsGiven() {
    brx1::ui::StationDialog dialog(brx1::SharingKeys{});
    auto field = [&](const char* name) { return dialog.findChild<QLineEdit*>(name); };
    field("StationCallsign")->setText("PA3XYZ");
    field("StationNoradId")->setText("99401x");
    field("StationLocator")->setText("JO22ni");
    emit field("StationLocator")->editingFinished();
    QCOMPARE(field("StationLatitude")->text(), QString("52.3542"));
    QCOMPARE(field("StationLongitude")->text(), QString("5.1250"));
    dialog.show();
    dialog.accept();
    QVERIFY(dialog.isVisible());  // stays open with the reason
    const QString message = dialog.findChild<QLabel*>("StationMessage")->text();
    QVERIFY2(message.contains("NORAD_ID \"99401x\" is not a catalogue number"),
             qPrintable(message));
    field("StationNoradId")->setText("99401");
    field("StationLocator")->setText("ZZ99");
    dialog.accept();
    QVERIFY(dialog.findChild<QLabel*>("StationMessage")->text().contains("not a Maidenhead"));
    field("StationLocator")->clear();
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const brx1::SharingKeys keys = dialog.keys();
    QCOMPARE(keys.latitude, QByteArray("52.3542"));
    QVERIFY(!keys.sidsUrl);  // the default server
  }

  // The windows as the user sees them, for the lead to look at.
  void dialogsRender() {
    brx1::SharingKeys keys;
    keys.callsign = "PA3XYZ";
    keys.noradId = "99401";
    brx1::ui::StationDialog station(keys);
    station.show();
    QVERIFY(station.grab().save(folder_->filePath("station.png")));
    brx1::ui::ShareLogDialog share(6, QDate(2026, 12, 13), "https://db.satnogs.org/api/telemetry/");
    share.show();
    QVERIFY(share.grab().save(folder_->filePath("share_log.png")));
    brx1::StoredFrame queued;
    queued.key = {99401, brx1::UtcTime(kToday) + 12h + 34min, "43C830705010300186A07000"};
    queued.attempts = 3;
    queued.reason = "server answered 503: down for maintenance";
    brx1::StoredFrame refused = queued;
    refused.key.payload = "43CA367A5210300186DC7200";
    refused.state = brx1::FrameState::kRejected;
    refused.attempts = 1;
    refused.reason = "server answered 400: {\"frame\": [\"bad\"]}";
    brx1::ui::SharingStatusDialog status({[=] {
                                            return std::vector{queued, refused};
                                          },
                                          [](std::span<const std::int64_t>) {},
                                          [](std::span<const std::int64_t>) {}});
    status.show();
    QCOMPARE(status.table()->rowCount(), 2);
    const QString out = qEnvironmentVariable("BRX1_DIALOG_PICTURES");
    if (!out.isEmpty()) {
      station.grab().save(out + "/station.png");
      share.grab().save(out + "/share_log.png");
      status.grab().save(out + "/sharing_status.png");
    }
  }
};

QTEST_MAIN(SharingWindowTest)
#include "sharing_window_test.moc"
