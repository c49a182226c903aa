// The main window's refresh after an edit of the input: parse, counter, value boxes, channel
// selection, chart filled and replotted, and the repaint that follows. Offscreen, on synthetic
// decoder logs cut to a number of beacon frames, and for one character typed into a 1 MB log.
#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/generated_log.h"
#include "decode/beacon_scanner.h"
#include "ui/form1.h"
#include "ui/look.h"

namespace {

// Enough log for the largest case: about 17 000 frames per megabyte.
constexpr int kLogMegabytes = 16;

// What a refresh after an edit may take with 100 000 frames, the largest pass users paste.
constexpr int kTargetFrames = 100000;
constexpr double kTargetMilliseconds = 15;

const std::string& GeneratedLog() {
  return brx1::bench::GeneratedLog(kLogMegabytes, true);
}

// The start of the log up to the line that carries its frames-th beacon frame.
QString LogWithFrames(int frames) {
  const std::string& log = GeneratedLog();
  brx1::BeaconScanner scanner;
  int accepted = 0;
  std::size_t lineStart = 0;
  while (lineStart < log.size() && accepted < frames) {
    std::size_t lineEnd = log.find('\n', lineStart);
    lineEnd = lineEnd == std::string::npos ? log.size() : lineEnd + 1;
    scanner.scan(std::string_view(log).substr(lineStart, lineEnd - lineStart), false,
                 [&](const brx1::ScannedFrame&) { ++accepted; });
    lineStart = lineEnd;
  }
  if (accepted < frames) throw std::runtime_error("log too short");
  return QString::fromStdString(log.substr(0, lineStart));
}

QString LogOfBytes(std::size_t bytes) {
  const std::string& log = GeneratedLog();
  const std::size_t end = log.rfind('\n', bytes);
  return QString::fromStdString(log.substr(0, end + 1));
}

struct ShownWindow {
  brx1::TelemetryTables tables;
  std::unique_ptr<brx1::ui::Form1> form = std::make_unique<brx1::ui::Form1>(tables);
  int replots = 0;  // proves that the timed loop draws the chart
  ShownWindow() {
    QObject::connect(chart(), &QCustomPlot::afterReplot, [this] { ++replots; });
    form->showCentred();
    QApplication::processEvents();
  }
  // The controls, by the objectNames the window gives them.
  QPlainTextEdit* input() const { return form->findChild<QPlainTextEdit*>("Text8"); }
  QCustomPlot* chart() const { return form->findChild<QCustomPlot*>("MSChart1"); }
  void report(benchmark::State& state) {
    state.counters["frames"] = tables.FrameCount;
    state.counters["replots"] = benchmark::Counter(replots, benchmark::Counter::kAvgIterations);
  }
};

// The fastest of a few parses of `text` alone, in milliseconds: the share of a refresh that is
// the decoder's, measured beside it.
double ParseMilliseconds(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  brx1::TelemetryTables tables;
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    brx1::DecodeInputText(std::string_view(utf8.constData(), utf8.size()), tables);
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  return best;
}

// The text is in place (as after a paste); what is timed is the refresh the edit sets off.
// Beside the time: the target where there is one, and the parse alone on the same text.
void WindowRefresh(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const QString text = LogWithFrames(frames);
  ShownWindow window;
  {
    const QSignalBlocker quiet(window.input());
    window.input()->setPlainText(text);
  }
  QApplication::processEvents();
  for (auto _ : state) {
    emit window.input()->textChanged();  // what an edit sets off
    QApplication::processEvents();       // the queued replot and the repaint
  }
  window.report(state);
  state.counters["parse_ms"] = ParseMilliseconds(text);
  if (frames == kTargetFrames) state.counters["target_ms"] = kTargetMilliseconds;
}

// One key typed at the end of a log, then taken back with Backspace: each is one edit, timed from
// the key to the repaint, the input box's own work included.
void TypeOneCharacter(benchmark::State& state, const QString& log) {
  ShownWindow window;
  QPlainTextEdit* text8 = window.input();
  text8->setPlainText(log);
  text8->moveCursor(QTextCursor::End);
  text8->setFocus();
  QApplication::processEvents();
  bool typed = false;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_K, Qt::NoModifier,
                    typed ? QString() : QStringLiteral("K"));
    QApplication::sendEvent(text8, &press);
    QApplication::processEvents();
    typed = !typed;
  }
  window.report(state);
  state.counters["bytes"] = static_cast<double>(text8->toPlainText().toUtf8().size());
}

void TypeOneCharacterIn1MB(benchmark::State& state) {
  TypeOneCharacter(state, LogOfBytes(1 << 20));
}

void TypeOneCharacterAfterFrames(benchmark::State& state) {
  TypeOneCharacter(state, LogWithFrames(static_cast<int>(state.range(0))));
}

// Input no decoder prints, pasted whole: the time from the paste until the window has refreshed
// and repainted, the input box's own layout included.
QString HostileInput(int kind) {
  switch (kind) {
    case 0: {  // 20 MB of random bytes, read as UTF-8
      QByteArray bytes(20 << 20, Qt::Uninitialized);
      QRandomGenerator random(5);
      random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
      return QString::fromUtf8(bytes);
    }
    case 1:  // one line of 5 MB
      return QString(5 << 20, QChar('7'));
    case 2:  // 200 000 beacon frames
      return LogWithFrames(200000);
    default: {  // control characters, NUL and lone surrogates between beacon lines
      QString text;
      for (int i = 0; i < 20000; ++i)
        text += QString::fromLatin1("\0\x01\x1b\x7f", 4) + QChar(0xD800 + i % 2048) +
                "12:34 UTC BRX1 43 CC 40 80 5A 1 2 3 0 0186A0 7F 00\n";
      return text;
    }
  }
}

void PasteHostileInput(benchmark::State& state) {
  const QString text = HostileInput(static_cast<int>(state.range(0)));
  ShownWindow window;
  int frames = 0;
  for (auto _ : state) {
    window.input()->setPlainText(text);
    QApplication::processEvents();
    state.PauseTiming();
    frames = window.tables.FrameCount;
    window.input()->clear();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  window.report(state);
  state.counters["frames"] = frames;
}

}  // namespace

BENCHMARK(PasteHostileInput)
    ->ArgName("kind")  // 0 random 20 MB, 1 a 5 MB line, 2 200 000 frames, 3 control characters
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(WindowRefresh)
    ->Arg(300)
    ->Arg(10000)
    ->Arg(kTargetFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(TypeOneCharacterIn1MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(TypeOneCharacterAfterFrames)
    ->Arg(kTargetFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brx1::ui::ApplyApplicationLook(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
