// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The button "S" and the settings as the window applies them: a click writes the dated bitmap of
// the client area, starts the converter and reports each stage in the status line.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/form1.h"
#include "ui/look.h"

using brx1::ui::Form1;

class ScreenshotTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString statusAtMessage_;  // Label1 while the box is shown
  brx1::ui::WindowSurroundings surroundings_;

  const QStringList& messages() const { return dialogs().screenshotMessages; }

  void useImagePath(const QString& imagePath) {
    brx1::Settings settings = form_->settings();
    settings.imagePath = imagePath;
    form_->applySettings(settings);
  }
  QString writeScript(const QString& name, const QByteArray& body) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }
  // Waits until `path` exists (the converter runs on its own) or ten seconds pass.
  static bool waitFor(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(path) && clock.elapsed() < 10000) QThread::msleep(20);
    return QFile::exists(path);
  }

 private slots:
  void initTestCase() { brx1::ui::ApplyApplicationLook(*qApp); }

  void init() {
    statusAtMessage_.clear();
    surroundings_ = {};
    surroundings_.today = [] { return QDate(2015, 1, 5); };
    surroundings_.converter = [] { return QString(BRX1_NCONVERT); };
    openWindow(surroundings_);
    dialogs().duringScreenshotMessage = [this] { statusAtMessage_ = ui().statusLine()->text(); };
  }

  void cleanup() { closeWindow(); }

  void clickWritesAPngOfTheClientArea() {
    const QString prefix = dir_.path() + "/";
    useImagePath(prefix);
    const QSize client = form_->centralWidget()->size();
    QTest::mouseClick(ui().screenshotButton(), Qt::LeftButton);

    const QString png = prefix + "brx1_05012015.png";
    // The converter runs on its own; the status says so until it has ended.
    QCOMPARE(ui().statusLine()->text(), prefix + "brx1_05012015.bmp saved, converting\u2026");
    QVERIFY(!ui().screenshotButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(ui().statusLine()->text(), png + " converted and saved", 20000);
    QVERIFY(ui().screenshotButton()->isEnabled());
    QVERIFY(messages().isEmpty());
    QVERIFY(waitFor(png));
    QImageReader reader(png);
    const QImage image = reader.read();
    QCOMPARE(image.size(), client);
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    // The window's face colour is the transparent one; a corner of the client area shows it.
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    // The converter deletes the bitmap once the PNG is safe.
    QElapsedTimer clock;
    clock.start();
    while (QFile::exists(prefix + "brx1_05012015.bmp") && clock.elapsed() < 10000)
      QThread::msleep(20);
    QVERIFY(!QFile::exists(prefix + "brx1_05012015.bmp"));
  }

  void missingConverterKeepsTheBitmapAndSaysSo() {
    const QString prefix = dir_.path() + "/none-";
    useImagePath(prefix);
    surroundings_.converter = [] { return QString(); };
    form_->setSurroundings(surroundings_);
    QTest::mouseClick(ui().screenshotButton(), Qt::LeftButton);

    const QString bmp = prefix + "brx1_05012015.bmp";
    QCOMPARE(messages(), QStringList{"Error|nconvert.exe not found"});
    QCOMPARE(statusAtMessage_, bmp + " saved");
    QCOMPARE(ui().statusLine()->text(), bmp + " saved");
    QCOMPARE(QImage(bmp).size(), form_->centralWidget()->size());
  }

  // A converter that fails is reported as failed, never as "converted and saved".
  void failingConverterIsReportedAndTheBitmapStays() {
    const QString prefix = dir_.path() + "/failing-";
    useImagePath(prefix);
    const QString script = writeScript("failing", "exit 1\n");
    surroundings_.converter = [script] { return script; };
    form_->setSurroundings(surroundings_);
    QTest::mouseClick(ui().screenshotButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui().statusLine()->text(),
                              "Converting " + prefix + "brx1_05012015.bmp failed", 20000);
    QVERIFY(QFile::exists(prefix + "brx1_05012015.bmp"));
    QVERIFY(ui().screenshotButton()->isEnabled());
  }

  // Two clicks in quick succession start one converter: the second would race on the same files.
  void secondClickWhileConvertingStartsNothing() {
    const QString prefix = dir_.path() + "/twice-";
    useImagePath(prefix);
    const QString starts = dir_.filePath("starts");
    const QString script =
        writeScript("slow", "echo started >> '" + QFile::encodeName(starts) + "'; sleep 1\n");
    surroundings_.converter = [script] { return script; };
    form_->setSurroundings(surroundings_);
    QTest::mouseClick(ui().screenshotButton(), Qt::LeftButton);
    QTest::qWait(30);
    QTest::mouseClick(ui().screenshotButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ui().screenshotButton()->isEnabled(), 20000);
    QFile file(starts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("started\n"));
  }

  // A path too long for the status line is shortened in its middle: the words after it and the
  // file's name stay; the whole text is the tool tip.
  void longPathIsShortenedInTheMiddle() {
    const QString folder = dir_.path() + "/" + QString(40, 'p') + "/" + QString(40, 'q');
    QVERIFY(QDir().mkpath(folder));
    useImagePath(folder + "/");
    surroundings_.converter = [] { return QString(); };
    form_->setSurroundings(surroundings_);
    QTest::mouseClick(ui().screenshotButton(), Qt::LeftButton);
    const QString whole = folder + "/brx1_05012015.bmp saved";
    QLabel* status = ui().statusLine();
    QCOMPARE(status->toolTip(), whole);
    QVERIFY(status->text() != whole);
    QVERIFY(status->text().contains(QChar(0x2026)));
    QVERIFY2(status->text().endsWith("/brx1_05012015.bmp saved"), qPrintable(status->text()));
    QVERIFY2(status->text().startsWith(dir_.path().left(4)), qPrintable(status->text()));
    QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <=
            status->contentsRect().width());
  }

  void folderThatDoesNotExistGivesAnErrorAndNoSavedText() {
    const QString prefix = dir_.path() + "/missing/";
    useImagePath(prefix);
    QTest::mouseClick(ui().screenshotButton(), Qt::LeftButton);

    QCOMPARE(messages().size(), 1);
    QVERIFY(messages().front().startsWith("Error|"));
    QVERIFY(messages().front().contains(prefix + "brx1_05012015.bmp"));
    QVERIFY(!ui().statusLine()->text().contains(" saved"));
    QVERIFY(!QFile::exists(prefix + "brx1_05012015.bmp"));
  }

  void settingsShowOrHideTheButton() {
    brx1::Settings settings = form_->settings();
    settings.screenshotButtonVisible = false;
    form_->applySettings(settings);
    QVERIFY(!ui().screenshotButton()->isVisible());
    settings.screenshotButtonVisible = true;
    form_->applySettings(settings);
    QVERIFY(ui().screenshotButton()->isVisible());
  }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
