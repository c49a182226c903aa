// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Input no decoder should print, pasted into the window: random bytes, one huge line, control
// characters, broken UTF-16. The window must keep showing exactly what the input holds and keep
// working for the next, ordinary paste.
#include <qcustomplot.h>

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "decode/beacon_scanner.h"
#include "present/value_text.h"
#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/form1.h"
#include "ui/look.h"

using brx1::ui::Form1;

namespace {

QString RandomBytesAsText(qsizetype bytes, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray data(bytes, Qt::Uninitialized);
  random.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
  return QString::fromUtf8(data);
}

}  // namespace

class HostileInputTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  void setInput(const QString& text) {
    ui().input()->setPlainText(text);  // one edit, as a paste is
    QApplication::processEvents();
  }

  // The input box holds the session's very bytes (its plainText does, when it shows long lines
  // cut), and the counter, the selector, the value boxes and the chart agree with a decode of them.
  void checkWindowShowsTheInput() {
    brx1::TelemetryTables expected;
    const QByteArrayView bytes = session_->text();
    if (ui().input()->showsLinesCut())
      QCOMPARE(ui().input()->toPlainText(), QString::fromUtf8(bytes));
    else
      QCOMPARE(ui().input()->bytes(), bytes);
    brx1::DecodeInputText(std::string_view(bytes.data(), bytes.size()), expected);
    const int count = expected.FrameCount;
    QCOMPARE(tables_->FrameCount, count);
    QCOMPARE(ui().selector()->maximum(), count);
    const int position = ui().selector()->value();
    QCOMPARE(ui().counter()->text(), QStringLiteral("#%1 / %2").arg(position).arg(count));
    QCOMPARE(ui().chart()->graph(0)->data()->size(), count);
    if (count > 0) {
      const double volts = expected.FrameTable[position].Value(2);
      QCOMPARE(ui().valueBox(2)->text().toStdString(),
               brx1::ChannelValueText(2, volts, QLocale().decimalPoint().toStdString()).value());
    }
  }

 private slots:
  void initTestCase() { brx1::ui::ApplyApplicationLook(*qApp); }
  void init() { openWindow(); }
  void cleanup() { closeWindow(); }

  void windowShowsWhatTheInputHolds_data() {
    QTest::addColumn<QString>("text");
    const QString beacon = "12:34 UTC BRX1 43 CC 40 80 5A 1 2 3 0 0186A0 7F 00";
    QTest::newRow("random bytes") << RandomBytesAsText(2 << 20, 1);
    QTest::newRow("random bytes around beacons") << RandomBytesAsText(1 << 20, 2) + "\n" + beacon +
                                                        "\n" + RandomBytesAsText(1 << 16, 3) +
                                                        "\n" + beacon;
    QTest::newRow("one line of a megabyte") << QString(1 << 20, 'x') + "BRX1 " + beacon.right(36);
    QTest::newRow("one line of a megabyte, beacon after it")
        << QString(1 << 20, 'B') + "\n" + beacon;
    QTest::newRow("NUL and control characters")
        << QString::fromLatin1("\0\x01\x1b[2J BRX1 43CC40805A12300186A07F0\x7f\n\x0b\x0c", 40) +
               beacon + QString(1, QChar(0)) + "\n" + beacon;
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + beacon + "\n" +
                                            QString(QChar(0xDC00)) + "\n" + "BRX1 43CC40805A1230" +
                                            QChar(0xDBFF) + "0186A\n" + beacon;
    QTest::newRow("twenty thousand frames") << QString(beacon + "\n").repeated(20000);
  }

  void windowShowsWhatTheInputHolds() {
    QFETCH(QString, text);
    setInput(QString::fromUtf8(kTwelveFrames));
    ui().selector()->setValue(7);
    setInput(text);
    checkWindowShowsTheInput();
    // The selector and the channels still work on whatever was found.
    ui().selector()->setValue(ui().selector()->maximum());
    checkWindowShowsTheInput();
    ui().option(2)->click();
    QCOMPARE(ui().chart()->graph(0)->data()->size(), tables_->FrameCount);
    // And an ordinary paste afterwards shows its frames.
    setInput(QString::fromUtf8(kTwelveFrames));
    checkWindowShowsTheInput();
    QCOMPARE(tables_->FrameCount, 12);
  }
};

QTEST_MAIN(HostileInputTest)
#include "hostile_input_test.moc"
