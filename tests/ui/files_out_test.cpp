// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Files out of the window: frames saved and copied in the record formats brx1-decode writes, the
// chart saved and copied. File dialogs and message boxes are scripted.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_files.h"
#include "tests/support/window_fixture.h"
#include "ui/chart_view.h"
#include "ui/form1.h"
#include "ui/look.h"

using brx1::testing::DecodeOnCommandLine;
using brx1::testing::FindControl;
using brx1::testing::WriteFile;

namespace {

// The entries of the context menu that `request` opens, read while it is shown; a separator is
// null, since the menu made it and deletes it with itself.
QList<QAction*> ContextMenuEntries(const std::function<void()>& request) {
  QList<QAction*> entries;
  QTimer::singleShot(0, [&entries] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* entry : menu->actions()) entries.append(entry->isSeparator() ? nullptr : entry);
      menu->close();
    }
  });
  request();
  return entries;
}

}  // namespace

class FilesOutTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;

  QAction* action(const char* name) const { return FindControl<QAction>(*form_, name); }
  QString path(const QString& name) const { return dir_->filePath(name); }
  // The status line's whole text, also where it is shortened.
  QString status() const {
    return ui().statusLine()->toolTip().isEmpty() ? ui().statusLine()->text()
                                                  : ui().statusLine()->toolTip();
  }
  void setInput(const QByteArray& text) { ui().input()->setPlainText(QString::fromUtf8(text)); }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    openWindow();
  }
  void cleanup() { closeWindow(); }

  // Saved frames are the records brx1-decode writes for the same text, in the format the name's
  // extension asks for; a file that was there is replaced.
  void savedFramesAreTheCommandLineRecords_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "pass.csv"
                         << "csv";
    QTest::newRow("JSON lines") << "pass.jsonl"
                                << "jsonl";
    QTest::newRow("text") << "pass.txt"
                          << "text";
    QTest::newRow("upper case") << "PASS.JSONL"
                                << "jsonl";
    QTest::newRow("no extension") << "pass"
                                  << "csv";
    QTest::newRow("another extension") << "pass.log"
                                       << "csv";
  }
  void savedFramesAreTheCommandLineRecords() {
    QFETCH(QString, name);
    QFETCH(QString, format);
    const QByteArray input = QByteArray(kTwelveFrames) +
                             "1\xc3\xa9:46 UTC BRX1 46 D4 54 AC 5C 1240 018808 7C 0G\n"
                             "\"12:47\" UTC BRX1 46 D5 57 B1 5D 1230 018826 7D 00\n";
    setInput(input);
    dialogs().fileName = path(name);
    WriteFile(dialogs().fileName, "an older file");
    action("MenuFileSaveFrames")->trigger();
    QVERIFY2(dialogs().warnings.isEmpty(), qPrintable(dialogs().warnings.join('\n')));
    QFile saved(dialogs().fileName);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), DecodeOnCommandLine(input, format));
    QVERIFY2(status().contains("14 frames saved to " + dialogs().fileName), qPrintable(status()));
  }

  void savingWhereNoFileCanBeWrittenWarns() {
    setInput(kTwelveFrames);
    QVERIFY(!form_->saveFrames(path("no folder/pass.csv")));
    QCOMPARE(dialogs().warnings.size(), 1);
    QVERIFY2(dialogs().warnings.front().startsWith("Save frames|" + path("no folder/pass.csv") +
                                                   " cannot be written"),
             qPrintable(dialogs().warnings.front()));
  }

  // Copy frame puts the frame on show on the clipboard as the text format's block; the value
  // boxes offer it beside their own entries.
  void copyFrameCopiesTheShownFrame() {
    setInput(kTwelveFrames);
    ui().selector()->setValue(5);
    QApplication::clipboard()->clear();
    QTest::keyClick(form_.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString blocks = QString::fromUtf8(DecodeOnCommandLine(kTwelveFrames, "text"));
    const qsizetype start = blocks.indexOf("Frame 5 ");
    const QString block = blocks.mid(start, blocks.indexOf("Frame 6 ") - start);
    QVERIFY(block.contains("12:38 UTC"));
    QCOMPARE(QApplication::clipboard()->text(), block);

    const QList<QAction*> entries = ContextMenuEntries(
        [this] { emit ui().valueBox(3)->customContextMenuRequested(QPoint(2, 2)); });
    QVERIFY(entries.contains(action("MenuCopyFrame")));
    QVERIFY(entries.size() > 3);  // the box's own Copy and Select All stay
  }

  void chartIsSavedAsPngPdfOrSvg_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "chart.png";
    QTest::newRow("PDF") << "chart.pdf";
    QTest::newRow("SVG") << "chart.svg";
  }
  void chartIsSavedAsPngPdfOrSvg() {
    QFETCH(QString, name);
    setInput(kTwelveFrames);
    const QList<QAction*> entries =
        ContextMenuEntries([this] { emit ui().chart()->customContextMenuRequested(QPoint(9, 9)); });
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.mid(0, 2),
             (QList<QAction*>{action("MenuChartSave"), action("MenuChartCopy")}));
    QCOMPARE(entries[2], nullptr);  // a separator
    QCOMPARE(entries[3], action("MenuChartExportSize"));
    dialogs().fileName = path(name);
    action("MenuChartSave")->trigger();
    QVERIFY2(dialogs().warnings.isEmpty(), qPrintable(dialogs().warnings.join('\n')));
    const QSize size = ui().chart()->size();
    if (name.endsWith(".png")) {
      QCOMPARE(QImage(dialogs().fileName, "PNG").size(), size);
    } else if (name.endsWith(".svg")) {
      QSvgRenderer svg(dialogs().fileName);
      QVERIFY(svg.isValid());
      QCOMPARE(svg.viewBox().size(), size);
    } else {
      QFile pdf(dialogs().fileName);
      QVERIFY(pdf.open(QIODevice::ReadOnly));
      const QByteArray bytes = pdf.readAll();
      QVERIFY(bytes.startsWith("%PDF-"));
      QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    }
    QVERIFY2(status().contains("Chart saved to " + dialogs().fileName), qPrintable(status()));
  }

  void copyChartPutsItsPictureOnTheClipboard() {
    setInput(kTwelveFrames);
    QApplication::clipboard()->clear();
    action("MenuChartCopy")->trigger();
    const QImage picture = QApplication::clipboard()->image();
    QCOMPARE(picture.size(), ui().chart()->size());
    // The chart as saved: with its title.
    auto* view = form_->findChild<brx1::ui::ChartView*>("Frame1");
    QCOMPARE(picture, view->exportPicture().toImage().convertToFormat(picture.format()));
  }
};

QTEST_MAIN(FilesOutTest)
#include "files_out_test.moc"
