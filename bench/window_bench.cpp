// The main window's refresh after an edit of the input: parse, counter, value boxes, channel
// selection, chart filled and replotted, and the repaint that follows. Offscreen, on synthetic
// decoder logs cut to a number of beacon frames, and for one character typed into a 1 MB log.
#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "decode/beacon_scanner.h"
#include "ui/form1.h"
#include "ui/look.h"

namespace {

// Enough log for the largest case: about 17 000 frames per megabyte.
constexpr int kLogMegabytes = 8;

const std::string& GeneratedLog() {
  static std::string log;
  if (log.empty()) {
    const std::string command =
        std::string("'") + BRX1_LOG_GENERATOR + "' " + std::to_string(kLogMegabytes) + " --lf";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      log.append(buffer, got);
    if (::pclose(pipe) != 0 || log.empty()) throw std::runtime_error("failed: " + command);
  }
  return log;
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
                 [&](std::string_view, std::string_view) { ++accepted; });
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
    QObject::connect(form->MSChart1, &QCustomPlot::afterReplot, [this] { ++replots; });
    form->showCentred();
    QApplication::processEvents();
  }
  void report(benchmark::State& state) {
    state.counters["frames"] = tables.FrameCount;
    state.counters["replots"] = benchmark::Counter(replots, benchmark::Counter::kAvgIterations);
  }
};

// The text is in place (as after a paste); what is timed is the refresh the edit sets off.
void WindowRefresh(benchmark::State& state) {
  ShownWindow window;
  {
    const QSignalBlocker quiet(window.form->Text8);
    window.form->Text8->setPlainText(LogWithFrames(static_cast<int>(state.range(0))));
  }
  QApplication::processEvents();
  for (auto _ : state) {
    window.form->onText8Changed();
    QApplication::processEvents();  // the queued replot and the repaint
  }
  window.report(state);
}

// One key typed at the end of a 1 MB log, then taken back with Backspace: each is one edit.
void TypeOneCharacterIn1MB(benchmark::State& state) {
  ShownWindow window;
  QPlainTextEdit* text8 = window.form->Text8;
  text8->setPlainText(LogOfBytes(1 << 20));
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

}  // namespace

BENCHMARK(WindowRefresh)
    ->Arg(300)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(TypeOneCharacterIn1MB)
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
