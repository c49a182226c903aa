// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The search for lines too long for the input box: the quick search in steps gives the answer of
// the look at every line, around every way a line can end and at the limit itself.
#include <QRandomGenerator>
#include <QTest>

#include "ui/long_lines.h"

using brx1::ui::CutLongLines;
using brx1::ui::HasLongLine;
using brx1::ui::HasLongLineByLines;

class LongLinesTest : public QObject {
  Q_OBJECT

 private slots:
  void stepsFindWhatEveryLineShows_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("long_line");
    // The limit is 8 bytes.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one line of the limit, unended") << QByteArray("12345678") << false;
    QTest::newRow("one line past the limit, unended") << QByteArray("123456789") << true;
    QTest::newRow("lines of the limit, LF") << QByteArray("12345678\n12345678\n12345678") << false;
    QTest::newRow("lines of the limit, CR LF") << QByteArray("12345678\r\n12345678\r\n") << false;
    QTest::newRow("lines of the limit, lone CR") << QByteArray("12345678\r12345678\r1") << false;
    QTest::newRow("a long line after short ones")
        << QByteArray("1\n2\r\n3\r4\n123456789\n5") << true;
    QTest::newRow("a long last line after a CR") << QByteArray("1234\r123456789") << true;
    QTest::newRow("short lines, then one long by a CR it lacks")
        << QByteArray("1234\n1234\n1234\n1234\n12345678x\n") << true;
    QTest::newRow("blank lines only") << QByteArray("\n\n\r\n\r\r\n\n\n\n\n\n") << false;
  }
  void stepsFindWhatEveryLineShows() {
    QFETCH(QByteArray, text);
    QFETCH(bool, long_line);
    QCOMPARE(HasLongLineByLines(text, 8), long_line);
    QCOMPARE(HasLongLine(text, 8), long_line);
    QByteArray shown;
    QCOMPARE(CutLongLines(text, 8, &shown), long_line);
    QCOMPARE(shown.isEmpty(), !long_line);
  }

  // Random texts of line ends and other bytes, whose lines are near the limit.
  void stepsAgreeWithEveryLineOnRandomTexts() {
    QRandomGenerator random(20261214);
    const char bytes[] = {'\n', '\r', 'x', 'y', 'z', 'w', 'v', 'u', 't', 's'};
    for (int round = 0; round < 2000; ++round) {
      QByteArray text(random.bounded(0, 200), '\0');
      const int bytesPerLineEnd = random.bounded(1, 10);  // about
      for (char& c : text)
        c = bytes[random.bounded(0, bytesPerLineEnd + 1) == 0 ? random.bounded(2)
                                                              : 2 + random.bounded(8)];
      const qsizetype limit = random.bounded(0, 24);
      QVERIFY2(HasLongLine(text, limit) == HasLongLineByLines(text, limit),
               qPrintable(QStringLiteral("limit %1, text %2")
                              .arg(limit)
                              .arg(QString::fromLatin1(text.toPercentEncoding()))));
    }
  }
};

QTEST_GUILESS_MAIN(LongLinesTest)
#include "long_lines_test.moc"
