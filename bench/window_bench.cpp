// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The main window's refresh after an edit of the input: parse, counter, value boxes, channel
// selection, chart filled and replotted, and the repaint that follows. Offscreen, on synthetic
// decoder logs cut to a number of beacon frames, and for one character typed into a 1 MB log.
// Following a log: one beacon line appended to a followed 10 MB log, and the memory a long
// follow takes.
#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "bench/generated_log.h"
#include "decode/beacon_scanner.h"
#include "decode/marker_tally.h"
#include "input/log_file.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/form1.h"
#include "ui/frame_table_view.h"
#include "ui/input_box.h"
#include "ui/long_lines.h"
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
  const std::string_view log = brx1::bench::LogUpToFrames(GeneratedLog(), frames);
  return QString::fromUtf8(log.data(), static_cast<qsizetype>(log.size()));
}

QString LogOfBytes(std::size_t bytes) {
  const std::string& log = GeneratedLog();
  const std::size_t end = log.rfind('\n', bytes);
  return QString::fromStdString(log.substr(0, end + 1));
}

struct ShownWindow {
  brx1::TelemetryTables tables;
  brx1::PassSession session{tables};
  std::unique_ptr<brx1::ui::Form1> form = std::make_unique<brx1::ui::Form1>(session);
  int replots = 0;  // proves that the timed loop draws the chart
  ShownWindow() {
    QObject::connect(chart(), &QCustomPlot::afterReplot, [this] { ++replots; });
    form->showCentred();
    QApplication::processEvents();
  }
  // The controls, by the objectNames the window gives them.
  brx1::ui::InputBox* input() const { return form->findChild<brx1::ui::InputBox*>("Text8"); }
  QCustomPlot* chart() const { return form->findChild<QCustomPlot*>("MSChart1"); }
  void report(benchmark::State& state) {
    state.counters["frames"] = tables.FrameCount;
    state.counters["replots"] = benchmark::Counter(replots, benchmark::Counter::kAvgIterations);
  }
};

// The fastest of `runs` runs of `work`, in milliseconds.
template <typename Work>
double BestMilliseconds(int runs, Work&& work) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  return best;
}

// The fastest of a few parses of `text` alone, in milliseconds: the share of a refresh that is
// the decoder's, measured beside it.
double ParseMilliseconds(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  brx1::TelemetryTables tables;
  return BestMilliseconds(
      5, [&] { brx1::DecodeInputText(std::string_view(utf8.constData(), utf8.size()), tables); });
}

// The fastest of a few parses of `text` into a table made for each, as a load parses: the bound of
// opening a log.
double FreshTableParseMilliseconds(const QByteArray& text) {
  return BestMilliseconds(3, [&] {
    brx1::TelemetryTables tables;
    brx1::DecodeInputText(std::string_view(text.constData(), text.size()), tables);
  });
}

// The fastest of a few tallies of the marker lines the scan did not take, which the status line
// reads after each parse, in milliseconds.
double TallyMilliseconds(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return BestMilliseconds(5, [&] {
    benchmark::DoNotOptimize(
        brx1::TallyMarkers(std::string_view(utf8.constData(), utf8.size()), brx1::ScanMode::Line));
  });
}

// The text is in place (as after a paste); what is timed is the refresh the edit sets off.
// Beside the time: the target where there is one, and the parse alone on the same text.
void WindowRefresh(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const QString text = LogWithFrames(frames);
  ShownWindow window;
  if (state.range(1) != 0) window.form->showFramesWindow();  // the Frames window open too
  window.session.setText(text.toUtf8());                     // as a log opened
  window.input()->showWhole();
  QApplication::processEvents();
  for (auto _ : state) {
    window.session.edit(0, 0, {});  // what an edit sets off: a whole parse
    QApplication::processEvents();  // the queued replot and the repaint
  }
  window.report(state);
  state.counters["parse_ms"] = ParseMilliseconds(text);
  state.counters["tally_ms"] = TallyMilliseconds(text);
  if (frames == kTargetFrames) state.counters["target_ms"] = kTargetMilliseconds;
}

// One key typed at the end of a log, then taken back with Backspace: each is one edit, timed from
// the key to the repaint, the input box's own work included.
void TypeOneCharacter(benchmark::State& state, const QString& log) {
  ShownWindow window;
  brx1::ui::InputBox* text8 = window.input();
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
  state.counters["bytes"] = static_cast<double>(text8->bytes().size());
  state.counters["parse_ms"] = ParseMilliseconds(log);
}

void TypeOneCharacterIn1MB(benchmark::State& state) {
  TypeOneCharacter(state, LogOfBytes(1 << 20));
}

void TypeOneCharacterAfterFrames(benchmark::State& state) {
  TypeOneCharacter(state, LogWithFrames(static_cast<int>(state.range(0))));
}

// The input box marks the rejected lines anew after a parse: the text of 200 000 frames with a
// mark on every fifth line (40 000), the first mark's reason changed each time so that the box
// draws them again, then the repaint.
void MarkRejectedLines(benchmark::State& state) {
  QByteArray bytes = LogWithFrames(200000).toUtf8();
  brx1::ui::InputBox box;
  box.resize(553, 89);
  box.setBytes(&bytes);
  box.show();
  QApplication::processEvents();
  std::vector<brx1::ui::LineMark> marks;
  const auto lines = static_cast<qsizetype>(bytes.count('\n'));
  for (qsizetype line = 0; line < lines; line += 5)
    marks.push_back({line, brx1::ui::LineMark::Kind::Rejected, QStringLiteral("wrong length")});
  bool other = false;
  for (auto _ : state) {
    marks.front().reason =
        (other = !other) ? QStringLiteral("not hex") : QStringLiteral("wrong length");
    box.markLines(marks);
    QApplication::processEvents();
  }
  state.counters["marks"] = static_cast<double>(marks.size());
}

// The input box alone, shown at its size in the window, with a typed key and Backspace at the
// end of `log`: the box's own share of a key.
void BoxAloneTypeOneCharacter(benchmark::State& state) {
  const QString log = state.range(0) == 0 ? LogWithFrames(200000) : QString(5 << 20, QChar('7'));
  QByteArray bytes = log.toUtf8();
  brx1::ui::InputBox box;
  QObject::connect(&box, &brx1::ui::InputBox::edited,
                   [&bytes](qsizetype at, qsizetype removed, const QByteArray& inserted) {
                     bytes.replace(at, removed, inserted);
                   });
  box.resize(553, 89);
  box.setBytes(&bytes);
  box.show();
  box.moveCursor(QTextCursor::End);
  box.setFocus();
  QApplication::processEvents();
  bool typed = false;
  double keyMs = 0, paintMs = 0;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_K, Qt::NoModifier,
                    typed ? QString() : QStringLiteral("K"));
    const auto start = std::chrono::steady_clock::now();
    QApplication::sendEvent(&box, &press);
    const auto keyed = std::chrono::steady_clock::now();
    box.repaint();
    const auto painted = std::chrono::steady_clock::now();
    keyMs += std::chrono::duration<double, std::milli>(keyed - start).count();
    paintMs += std::chrono::duration<double, std::milli>(painted - keyed).count();
    typed = !typed;
  }
  state.counters["key_ms"] = keyMs / static_cast<double>(state.iterations());
  state.counters["paint_ms"] = paintMs / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

// One line of 5 MB without a line end, as a decoder that never ends its line writes it.
void TypeOneCharacterInLongLine(benchmark::State& state) {
  TypeOneCharacter(state, QString(5 << 20, QChar('7')));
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

// What one beacon line appended to a followed 10 MB log may take, from the follower's look at the
// file to the repaint.
constexpr int kFollowedLogMegabytes = 10;
constexpr double kAppendTargetMilliseconds = 5;

void AppendToFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot append to " + path.toStdString());
}

// A beacon line of the generated log's kind, its time and temperature stepping with n.
QByteArray BeaconLine(int n) {
  return QStringLiteral("%1:%2 UTC BRX1 43 CC 40 %3 5A 1230 0186A0 7F 00\r\n")
      .arg(n / 60 % 24, 2, 10, QChar('0'))
      .arg(n % 60, 2, 10, QChar('0'))
      .arg(0x60 + n % 64, 2, 16, QChar('0'))
      .toLatin1();
}

// A window following a log in a folder of its own.
struct FollowingWindow : ShownWindow {
  QTemporaryDir folder;
  QString log = folder.filePath("pass.log");
  explicit FollowingWindow(const std::string& start) {
    AppendToFile(log, QByteArray::fromStdString(start));
    if (!form->followLog(log)) throw std::runtime_error("cannot follow the log");
    QApplication::processEvents();
  }
  // Appends a line to the log and lets the window take it as the follower's timer would.
  void append(const QByteArray& line) {
    AppendToFile(log, line);
    form->logFollower()->poll();
  }
};

// The selector on the newest frame and the view at the end, as while watching a pass: the
// selector moves on with every frame and the view with every line.
void AppendLineToFollowedLog(benchmark::State& state) {
  FollowingWindow window(LogOfBytes(std::size_t{kFollowedLogMegabytes} << 20).toStdString());
  auto* selector = window.form->findChild<QScrollBar*>("HScroll1");
  selector->setValue(selector->maximum());
  window.input()->verticalScrollBar()->setValue(window.input()->verticalScrollBar()->maximum());
  QApplication::processEvents();
  int n = 0;
  for (auto _ : state) {
    window.append(BeaconLine(n++));
    QApplication::processEvents();  // the queued replot and the repaint
  }
  // Beside the time: the parse alone of the same text, the decoder's share.
  state.counters["parse_ms"] = ParseMilliseconds(window.input()->toPlainText());
  if (selector->value() != window.tables.FrameCount) throw std::runtime_error("not on the newest");
  window.report(state);
  state.counters["target_ms"] = kAppendTargetMilliseconds;
}

std::size_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
    throw std::runtime_error("cannot read /proc/self/statm");
  std::fclose(statm);
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// 20 000 lines appended one by one to a followed log, each its own append as the follower makes
// them: the growth of the resident memory beside the size of the text appended. Appends stay out
// of the input box's undo history, so no line leaves undo steps behind.
void FollowSoak(benchmark::State& state) {
  constexpr int kLines = 20000;
  for (auto _ : state) {
    FollowingWindow window(std::string{});
    // The first lines make the allocations every later edit reuses.
    for (int n = 0; n < 200; ++n) window.append(BeaconLine(n));
    QApplication::processEvents();
    ::malloc_trim(0);
    const std::size_t before = ResidentBytes();
    std::size_t textBytes = 0;
    for (int n = 0; n < kLines; ++n) {
      const QByteArray line = BeaconLine(n);
      window.append(line);
      textBytes += static_cast<std::size_t>(line.size());
      if (n % 100 == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    ::malloc_trim(0);
    const double growth = static_cast<double>(ResidentBytes()) - static_cast<double>(before);
    state.counters["lines"] = kLines;
    state.counters["text_MB"] = static_cast<double>(textBytes) / (1 << 20);
    state.counters["rss_growth_MB"] = growth / (1 << 20);
    state.counters["rss_per_text_byte"] = growth / static_cast<double>(textBytes);
    state.counters["undo_available"] = window.input()->isUndoAvailable() ? 1 : 0;
  }
}

// The CPU time this thread has used, in milliseconds: on the shared machine a paste's real time
// is mostly its wait for a core.
double ThreadCpuMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The median of `values` (which it reorders).
double Median(std::vector<double>& values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// 200 000 beacon lines pasted into the empty box from the clipboard, as a user pastes them: from
// the paste to the counter's new text and the repaint. Beside it the parse alone, and the ratio.
void PasteBeaconLines(benchmark::State& state) {
  constexpr int kFrames = 200000;
  const QString text = LogWithFrames(kFrames);
  ShownWindow window;
  QApplication::clipboard()->setText(text);
  QLineEdit* counter = window.form->findChild<QLineEdit*>("Text2");
  std::vector<double> milliseconds, cpuMilliseconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMilliseconds();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(window.input(), &paste);
    QApplication::processEvents();
    cpuMilliseconds.push_back(ThreadCpuMilliseconds() - cpuStart);
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    state.PauseTiming();
    if (window.tables.FrameCount != kFrames ||
        !counter->text().endsWith(QStringLiteral("/ %1").arg(kFrames)))
      throw std::runtime_error("the counter was not written");
    window.input()->clear();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  window.report(state);
  state.counters["frames"] = kFrames;
  const double parse = ParseMilliseconds(text);
  // The median paste: on a shared machine single pastes vary by 2x. Beside it the median CPU time
  // of the pastes over the least CPU time of a parse.
  const double median = Median(milliseconds);
  state.counters["median_ms"] = median;
  state.counters["parse_ms"] = parse;
  state.counters["x_parse"] = median / parse;
  state.counters["target_x_parse"] = 15;
  const QByteArray utf8 = text.toUtf8();
  double parseCpu = 1e9;
  for (int run = 0; run < 5; ++run) {
    brx1::TelemetryTables tables;
    const double cpuStart = ThreadCpuMilliseconds();
    brx1::DecodeInputText(std::string_view(utf8.constData(), utf8.size()), tables);
    parseCpu = std::min(parseCpu, ThreadCpuMilliseconds() - cpuStart);
  }
  const double medianCpu = Median(cpuMilliseconds);
  state.counters["cpu_median_ms"] = medianCpu;
  state.counters["cpu_parse_ms"] = parseCpu;
  state.counters["cpu_x_parse"] = medianCpu / parseCpu;
}

// The peak resident memory since ResetPeakResidentBytes (VmHWM).
std::size_t PeakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read /proc/self/status");
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').front().toULongLong() << 10;
  throw std::runtime_error("no VmHWM");
}

void ResetPeakResidentBytes() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
    throw std::runtime_error("cannot reset the peak resident memory");
}

// A 64 MiB log opened into a fresh window, from the call to the frames shown, and the peak of the
// resident memory the window added while it opened the log, beside the log's size.
void OpenLog(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath("pass.log");
  {
    const std::string log =
        brx1::bench::GeneratedLog(static_cast<int>(state.range(0)), /*lineFeedsOnly=*/false);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(log.data(), static_cast<qint64>(log.size())) != static_cast<qint64>(log.size()))
      throw std::runtime_error("cannot write the log");
  }
  const double size = static_cast<double>(QFileInfo(path).size());
  double parse = 0;
  {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    parse = FreshTableParseMilliseconds(file.readAll());
  }
  double milliseconds = 0, adopted = 0, afterShownCpu = 0;
  std::size_t before = 0, peak = 0;
  for (auto _ : state) {
    ShownWindow window;
    ::malloc_trim(0);
    before = ResidentBytes();
    ResetPeakResidentBytes();
    brx1::testing::ScriptedDialogs dialogs;
    dialogs.agree = true;  // to loading a large log
    window.form->setDialogs(&dialogs);
    const auto start = std::chrono::steady_clock::now();
    // The load up to the frames shown in the panel and the chart, before the input box lays out
    // the text: read and parsed on the worker, adopted by the session, the views refreshed.
    QObject::connect(&window.session, &brx1::PassSession::reset, [&] {
      adopted = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    });
    if (!window.form->openLog(path)) throw std::runtime_error("cannot open the log");
    QApplication::processEvents();
    milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    peak = PeakResidentBytes();
    window.report(state);
    // What the GUI thread works after the frames are shown, while the status line's summary and
    // the box's marks of the rejected lines come (they are due 100 ms after the parse).
    const double cpuBefore = ThreadCpuMilliseconds();
    // An event loop that sleeps while nothing is due, so that only the work is counted.
    QEventLoop idle;
    QTimer::singleShot(400, &idle, &QEventLoop::quit);
    idle.exec();
    afterShownCpu = ThreadCpuMilliseconds() - cpuBefore;
  }
  state.counters["after_shown_gui_cpu_ms"] = afterShownCpu;
  state.counters["parse_ms"] = parse;
  state.counters["x_parse"] = milliseconds / parse;
  state.counters["adopted_x_parse"] = adopted / parse;
  state.counters["target_x_parse"] = 4;
  state.counters["file_MB"] = size / (1 << 20);
  state.counters["window_peak_rss_x_file"] = (static_cast<double>(peak) - before) / size;
  state.counters["target_rss_x_file"] = 3;
}

// The check that tells a log from binary data, over the 64 MiB log that OpenLog opens: the
// word-at-a-time count (plain:0) beside its byte-by-byte twin (plain:1).
void OddByteCount(benchmark::State& state) {
  const std::string& log = brx1::bench::GeneratedLog(64, /*lineFeedsOnly=*/false);
  const QByteArrayView bytes(log.data(), static_cast<qsizetype>(log.size()));
  for (auto _ : state) {
    const brx1::OddBytes odd =
        state.range(0) != 0 ? brx1::CountOddBytesPlain(bytes) : brx1::CountOddBytes(bytes);
    benchmark::DoNotOptimize(odd);
  }
}

// Whether a line of the 64 MiB log is too long for the input box, as a log is opened: the look
// at about one line in every 16 KiB (plain:0) beside its twin, a look at every line's end
// (plain:1).
void LongLineCheck(benchmark::State& state) {
  const std::string& log = brx1::bench::GeneratedLog(64, /*lineFeedsOnly=*/false);
  const QByteArrayView bytes(log.data(), static_cast<qsizetype>(log.size()));
  for (auto _ : state) {
    const bool holds = state.range(0) != 0
                           ? brx1::ui::HasLongLineByLines(bytes, brx1::ui::InputBox::kLongLineBytes)
                           : brx1::ui::HasLongLine(bytes, brx1::ui::InputBox::kLongLineBytes);
    benchmark::DoNotOptimize(holds);
  }
}

// The Frames window over a million frames: opening it (model, view, first paint) and scrolling it
// a page at a time with a repaint, beside the parse of the same text in the same run. The model
// reads only the rows a view shows, so neither may grow with the frames.
constexpr int kTableFrames = 1000000;

struct MillionFrames {
  ShownWindow window;
  double parseMilliseconds = 0;
  MillionFrames() {
    const std::string& log = brx1::bench::GeneratedLog(64, true);
    const std::string_view text = brx1::bench::LogUpToFrames(log, kTableFrames);
    const auto start = std::chrono::steady_clock::now();
    window.session.setText(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    parseMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    QApplication::processEvents();
  }
};

MillionFrames& MillionFrameWindow() {
  static MillionFrames frames;
  return frames;
}

void FramesWindowOpen(benchmark::State& state) {
  MillionFrames& frames = MillionFrameWindow();
  for (auto _ : state) {
    frames.window.form->showFramesWindow();
    QApplication::processEvents();
    state.PauseTiming();
    delete frames.window.form->framesWindow();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["frames"] = frames.window.tables.FrameCount;
  state.counters["parse_ms"] = frames.parseMilliseconds;
}

void FramesWindowScroll(benchmark::State& state) {
  MillionFrames& frames = MillionFrameWindow();
  frames.window.form->showFramesWindow();
  QApplication::processEvents();
  QTableView* table = frames.window.form->framesWindow()->table();
  QScrollBar* bar = table->verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    // A page down, and now and then a jump across the pass, as a dragged scroll bar does.
    bar->setValue(++step % 16 == 0 ? (step * 7919) % bar->maximum()
                                   : std::min(bar->value() + bar->pageStep(), bar->maximum()));
    table->viewport()->repaint();
  }
  state.counters["frames"] = frames.window.tables.FrameCount;
  state.counters["parse_ms"] = frames.parseMilliseconds;
}

}  // namespace

BENCHMARK(FramesWindowOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FramesWindowScroll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(OpenLog)
    ->ArgName("MiB")
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(LongLineCheck)->ArgName("plain")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(OddByteCount)->ArgName("plain")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(PasteBeaconLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(AppendLineToFollowedLog)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(FollowSoak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PasteHostileInput)
    ->ArgName("kind")  // 0 random 20 MB, 1 a 5 MB line, 2 200 000 frames, 3 control characters
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(WindowRefresh)
    ->ArgNames({"frames", "table"})
    ->ArgsProduct({{300, 10000, kTargetFrames}, {0, 1}})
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
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(MarkRejectedLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BoxAloneTypeOneCharacter)
    ->ArgName("long_line")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);
BENCHMARK(TypeOneCharacterInLongLine)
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
