// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Sharing's cost: a key typed into the window at 100 000 frames with sharing off, on, and on with
// the server down and 10 000 frames queued (the bound: on within 1.2 times off, same run); and the
// CPU time it takes to work through a queue of failed frames (the bound: 1 ms of CPU a frame,
// growing linearly). Offscreen; the server is a port nothing listens on.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/generated_log.h"
#include "session/pass_session.h"
#include "settings/settings.h"
#include "sharing/share_store.h"
#include "sharing/sharing_service.h"
#include "ui/form1.h"
#include "ui/input_box.h"
#include "ui/look.h"

namespace {

constexpr int kTypedKeyFrames = 100000;
constexpr double kTypedKeyBound = 1.2;       // sharing on / off
constexpr double kCpuPerFrameBoundMs = 1.0;  // working through the queue

// A URL on this machine where nothing listens: every request fails at once, as with a server down.
QUrl RefusingUrl() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  return QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(server.serverPort()));
}

// The log up to its frames-th beacon frame.
QString LogWithFrames(int frames) {
  const std::string_view log =
      brx1::bench::LogUpToFrames(brx1::bench::GeneratedLog(16, true), frames);
  return QString::fromUtf8(log.data(), static_cast<qsizetype>(log.size()));
}

// `count` frames in the store at `folder`, queued and due.
void QueueFrames(const QString& folder, int count, const QUrl& url) {
  brx1::ShareStore store(folder);
  std::vector<brx1::ShareStore::NewFrame> frames;
  const brx1::SharingStation station{url, 99401, "N0CALL", 52.37, 4.9};
  for (int i = 0; i < count; ++i) {
    const brx1::UtcTime time =
        brx1::UtcTime(brx1::UtcDate(std::chrono::year(2026) / 12 / 13)) + std::chrono::seconds(i);
    const std::string payload = "43CC40805A12300186A07F00";
    frames.push_back({{99401, time, payload}, brx1::MakeSidsRequest(station, payload, time)});
  }
  // A bench without its queue would measure nothing: stop at once.
  if (!store.add(frames, 0) || !store.releaseClaims()) {
    std::fprintf(stderr, "cannot queue frames in %s\n", qPrintable(folder));
    std::exit(1);
  }
}

double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One key typed at the end of the log, then taken back: each is one edit, timed to the repaint.
// Mode 0: sharing off; 1: on; 2: on, the server down and 10 000 frames queued (worked through
// once before the timing, as at a start).
void TypedKeyWithSharing(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  QTemporaryDir folder;
  const QUrl url = RefusingUrl();
  if (mode == 2) QueueFrames(folder.path(), 10000, url);
  brx1::TelemetryTables tables;
  brx1::PassSession session(tables);
  brx1::ui::Form1 form(session);
  brx1::ui::WindowSurroundings surroundings;
  surroundings.sharingStoreFolder = folder.path();
  form.setSurroundings(surroundings);
  if (mode > 0)
    form.applySettings(brx1::ApplySettingsText(
        "SHARE = yes\nSIDS_URL = " + url.toEncoded() +
            "\nNORAD_ID = 99401\nCALLSIGN = N0CALL\nLATITUDE = 52.37\nLONGITUDE = 4.9\n",
        form.settings()));
  form.showCentred();
  auto* input = form.findChild<brx1::ui::InputBox*>("Text8");
  input->setPlainText(LogWithFrames(kTypedKeyFrames));
  input->moveCursor(QTextCursor::End);
  input->setFocus();
  // The queue's first pass, before the keys.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until &&
         (mode == 2 && form.isSharing() && !form.findChild<brx1::SharingService*>()->isSettled()))
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
  bool typed = false;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_K, Qt::NoModifier,
                    typed ? QString() : QStringLiteral("K"));
    QApplication::sendEvent(input, &press);
    QApplication::processEvents();
    typed = !typed;
  }
  state.counters["frames"] = tables.FrameCount;
  state.counters["bound_on_over_off"] = kTypedKeyBound;
}

// A program starts with `frames` queued frames and the server down: one try each (the command
// line's way), until every frame has its answer. Process CPU time (the network thread included)
// per frame, beside its bound.
void WorkThroughQueue(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const QUrl url = RefusingUrl();
  double cpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir folder;
    QueueFrames(folder.path(), frames, url);
    brx1::SharingOptions options;
    options.storeFolder = folder.path();
    options.retryWhileRunning = false;
    brx1::SharingService service({url, 99401, "N0CALL", 52.37, 4.9}, options);
    state.ResumeTiming();
    const double before = ProcessCpuMs();
    service.start();
    while (!service.isSettled()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    cpuMs += ProcessCpuMs() - before;
    state.PauseTiming();
    if (service.counters().queued != frames) state.SkipWithError("frames lost");
    state.ResumeTiming();
  }
  state.counters["cpu_ms_per_frame"] = cpuMs / static_cast<double>(state.iterations()) / frames;
  state.counters["bound_cpu_ms_per_frame"] = kCpuPerFrameBoundMs;
}

}  // namespace

BENCHMARK(TypedKeyWithSharing)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(WorkThroughQueue)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brx1::ui::ApplyApplicationLook(app);
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
