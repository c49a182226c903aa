// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/log_loader.h"

#include <sys/mman.h>
#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "ui/long_lines.h"

namespace brx1::ui {
namespace {

// The progress dialog appears once a load takes longer than this.
constexpr int kProgressAfterMilliseconds = 500;
// The input box's document is filled in pieces of this many bytes, between which a cancel is
// heard and the bytes already taken are given back.
constexpr qsizetype kDocumentPiece = qsizetype{4} << 20;
// How often the dialog shows the worker's progress.
constexpr int kProgressIntervalMilliseconds = 50;

// The stages' shares of the dialog's bar, in thousandths: reading, checking with the input box's
// document, and parsing take about as long each.
int OverallPermille(LogLoader::Stage stage, int permille) {
  switch (stage) {
    case LogLoader::Stage::Reading:
      return permille * 4 / 10;
    case LogLoader::Stage::Checking:
      return 400 + permille * 3 / 10;
    case LogLoader::Stage::Parsing:
      return 700 + permille * 3 / 10;
  }
  return 0;
}

// The bytes of a log read whole, while they are put into the input box's document and parsed at
// once: the pages that both have passed are given back to the system as they go (their bytes read
// as zeros afterwards), so that a big log is never in memory whole twice over. Only whole pages
// inside the bytes go; the bytes are dropped once both are done. With the session reading the
// box's document, this takes the window's peak with a 64 MiB log from 3.22 to 2.22 times the file
// (window_bench OpenLog, same run).
class ReadBuffer {
 public:
  enum Reader { Filler, Parser };
  explicit ReadBuffer(const QByteArray& bytes)
      : start_(reinterpret_cast<std::uintptr_t>(bytes.constData())),
        page_(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))),
        firstPage_((start_ + page_ - 1) / page_ * page_),
        releasedTo_(firstPage_) {}

  // `reader` needs no byte before `upTo` any more.
  void consumed(Reader reader, qsizetype upTo) {
    const std::lock_guard lock(mutex_);
    done_[reader] = std::max(done_[reader], upTo);
    const std::uintptr_t end = (start_ + std::min(done_[Filler], done_[Parser])) / page_ * page_;
    if (end <= releasedTo_) return;
    // Private anonymous memory: the pages go back, and would come back as zeros if touched.
    ::madvise(reinterpret_cast<void*>(releasedTo_), end - releasedTo_, MADV_DONTNEED);
    releasedTo_ = end;
  }
  // Whether some bytes were given back.
  bool released() const {
    const std::lock_guard lock(mutex_);
    return releasedTo_ > firstPage_;
  }

 private:
  const std::uintptr_t start_, page_, firstPage_;
  mutable std::mutex mutex_;
  std::uintptr_t releasedTo_;
  qsizetype done_[2] = {0, 0};
};

// The busy cursor while the window works on a log; the progress dialog, once there, shows more.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// One load: what the worker was given, how far it is, and what it made. The worker writes the
// result before it sets `done`; the window's thread reads it only after seeing `done` (or after
// joining the worker).
struct LogLoader::Job {
  enum class Outcome { Loaded, Unreadable, Binary, NoMemory, Cancelled };

  std::unique_ptr<LogFile> file;
  ScanMode mode = ScanMode::Line;
  std::function<void(Stage, int)> checkpoint;
  const BoxDocumentMaker* documents = nullptr;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  std::atomic<int> stage{static_cast<int>(Stage::Reading)};
  std::atomic<int> permille{0};
  std::thread worker;

  Outcome outcome = Outcome::Cancelled;
  OddBytes odd;
  LoadedLog log;
  std::optional<Error> readError;  // why the read failed, when it did
  qsizetype bytesRead = 0;

  // Records the progress, and tells whether to go on.
  bool progress(Stage now, int thousandths) {
    stage = static_cast<int>(now);
    permille = std::clamp(thousandths, 0, 1000);
    if (checkpoint) checkpoint(now, permille);
    return !cancelled;
  }

  // The input box's document is made and filled on a thread of its own. It is made while the log
  // is read: its room is zero-filled memory, a page fault for every 4 KiB, which takes about as
  // long as the read. It is filled once the log is read, while this thread checks and parses it:
  // the two need only the bytes, and two cores do both in the time of the longer.
  struct Filler {
    std::mutex mutex;
    std::condition_variable wake;
    bool go = false;    // the bytes are read: fill
    bool stop = false;  // the load ends without the document
    std::atomic<qsizetype> filled{0};
    bool failed = false;  // out of memory
    std::thread thread;
  } filler;
  // The read bytes, given back to the system behind the filler and the parser.
  std::optional<ReadBuffer> buffer;

  void run() {
    filler.thread = std::thread([this] { fill(); });
    readCheckAndParse();
    const bool keep = outcome == Outcome::Loaded && !cancelled;
    {
      const std::lock_guard lock(filler.mutex);
      filler.stop = !keep;
    }
    filler.wake.notify_one();
    filler.thread.join();
    // A cancel heard by the filler alone leaves the document unfilled.
    if (!keep || cancelled) {
      log.document = {};
      if (cancelled) outcome = Outcome::Cancelled;
      return;
    }
    if (filler.failed) {
      // The box lays out the bytes itself, unless some were given back already.
      log.document = {};
      if (buffer->released()) outcome = Outcome::NoMemory;
      return;
    }
    log.bytes = QByteArray();  // all in the document now
  }

  void readCheckAndParse() {
    const qint64 size = std::max<qint64>(file->size(), 1);
    if (!progress(Stage::Reading, 0)) return;
    Result<QByteArray> read = file->readAll([this, size](qint64 done) {
      return progress(Stage::Reading, static_cast<int>(done * 1000 / size));
    });
    if (!read) {
      outcome = cancelled ? Outcome::Cancelled : Outcome::Unreadable;
      readError = read.error();
      return;
    }
    log.bytes = std::move(*read);
    log.identity = file->identity();
    bytesRead = log.bytes.size();
    buffer.emplace(log.bytes);
    {
      const std::lock_guard lock(filler.mutex);
      filler.go = true;
    }
    filler.wake.notify_one();
    if (!progress(Stage::Checking, 0)) return;
    odd = CountOddBytes(log.bytes);
    if (LooksBinary(odd, log.bytes.size())) {
      outcome = Outcome::Binary;
      return;
    }
    log.linesTooLong = HasLongLine(log.bytes, InputBox::kLongLineBytes);
    if (!progress(Stage::Checking, 1000) || !progress(Stage::Parsing, 0)) return;
    log.parsed.mode = mode;
    // From here on the bytes go back to the system behind the parse and the filler: any other
    // reading of them on this worker comes before (as the checks do) or joins them as a reader of
    // the ReadBuffer.
    const qint64 all = std::max<qint64>(log.bytes.size(), 1);
    if (!ParseWhole(log.bytes, mode, log.parsed.tables, log.parsed.scan, [&](qint64 at) {
          buffer->consumed(ReadBuffer::Parser, at);
          return progress(Stage::Parsing, static_cast<int>((at + filler.filled) * 500 / all));
        }))
      return;
    outcome = Outcome::Loaded;
  }

  // On the filler's thread.
  void fill() {
    BoxDocument document = documents->make(file->size());
    {
      std::unique_lock lock(filler.mutex);
      filler.wake.wait(lock, [this] { return filler.go || filler.stop; });
      if (filler.stop) return;
    }
    const QByteArray& bytes = log.bytes;
    const auto stopped = [this] {
      const std::lock_guard lock(filler.mutex);
      return filler.stop || cancelled;
    };
    if (document.isNull()) {
      filler.failed = true;
      return;
    }
    for (qsizetype at = 0; at < bytes.size(); at += kDocumentPiece) {
      if (stopped()) return;
      const qsizetype piece = std::min(kDocumentPiece, bytes.size() - at);
      if (!document.append(QByteArrayView(bytes).sliced(at, piece))) {
        filler.failed = true;
        return;
      }
      filler.filled = at + piece;
      buffer->consumed(ReadBuffer::Filler, at + piece);
    }
    log.document = std::move(document);
  }
};

LogLoader::LogLoader(QWidget* window, Talk talk)
    : QObject(window), window_(window), talk_(std::move(talk)) {}

bool LogLoader::isMissing(const QString& path) {
  const Result<LogFile> file = LogFile::open(path);
  return !file && file.error().kind == Error::Kind::Missing;
}

LogLoader::~LogLoader() {
  if (running_) running_->cancelled = true;
  for (const std::shared_ptr<Job>& job : windingDown_) job->worker.join();
  if (running_ && running_->worker.joinable()) running_->worker.join();
}

void LogLoader::cancel() {
  if (!running_) return;
  running_->cancelled = true;
  if (loop_ != nullptr) loop_->quit();
}

std::optional<LoadedLog> LogLoader::load(const QString& path, const QString& title, ScanMode mode) {
  if (running_) return std::nullopt;
  // Workers cancelled earlier that have ended since.
  std::erase_if(windingDown_, [](const std::shared_ptr<Job>& job) {
    if (!job->done) return false;
    job->worker.join();
    return true;
  });

  Result<LogFile> opened = LogFile::open(path);
  if (!opened) {
    talk_.warn(title, QString::fromStdString(opened.error().message));
    return std::nullopt;
  }
  auto file = std::make_unique<LogFile>(std::move(*opened));
  if (file->size() > kLargeLogBytes) {
    const QString question =
        tr("%1 holds %2 MiB. The window keeps the whole log in its input box and decodes all of "
           "it again on every edit, which takes much memory and time.\n\nLoad it anyway?")
            .arg(path)
            .arg(file->size() >> 20);
    if (!talk_.ask(title, question)) return std::nullopt;
  }

  auto job = std::make_shared<Job>();
  job->file = std::move(file);
  job->mode = mode;
  job->checkpoint = checkpoint_;
  job->documents = &documents_;
  running_ = job;

  const BusyCursor busy;
  const QString name = QFileInfo(path).fileName();
  QProgressDialog progress(tr("Reading %1 …").arg(name), tr("Cancel"), 0, 1000, window_);
  progress.setWindowTitle(title);
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(kProgressAfterMilliseconds);
  connect(&progress, &QProgressDialog::canceled, this, &LogLoader::cancel);
  QTimer ticks;
  ticks.setInterval(kProgressIntervalMilliseconds);
  connect(&ticks, &QTimer::timeout, this, [&] {
    if (progress.wasCanceled()) {
      cancel();
      return;
    }
    const auto stage = static_cast<Stage>(job->stage.load());
    const int permille = std::min(OverallPermille(stage, job->permille), 999);
    progress.setLabelText(stage == Stage::Reading ? tr("Reading %1 …").arg(name)
                                                  : tr("Decoding %1 …").arg(name));
    progress.setValue(permille);
    emit progressed(permille);
  });

  QEventLoop loop;
  loop_ = &loop;
  job->worker = std::thread([this, job] {
    job->run();
    job->done = true;
    // Wakes the window's thread; dropped if the loader is gone (it joins its workers first).
    QMetaObject::invokeMethod(
        this,
        [this, job] {
          if (running_ == job && loop_ != nullptr) loop_->quit();
        },
        Qt::QueuedConnection);
  });
  ticks.start();
  // Returns when the worker is done, the user cancels, or the program quits.
  if (!job->done) loop.exec();
  loop_ = nullptr;
  ticks.stop();
  running_.reset();

  if (!job->done) {
    // Cancelled (or the program quits): the worker stops at its next look at the flag.
    job->cancelled = true;
    windingDown_.push_back(job);
    return std::nullopt;
  }
  job->worker.join();
  switch (job->outcome) {
    case Job::Outcome::Loaded:
      if (!job->cancelled) return std::move(job->log);
      return std::nullopt;
    case Job::Outcome::Unreadable:
      talk_.warn(title, job->readError ? QString::fromStdString(job->readError->message)
                                       : tr("%1 cannot be read.").arg(path));
      return std::nullopt;
    case Job::Outcome::Binary:
      talk_.warn(title, tr("%1 does not look like a Morse decoder's log: %2 % of its bytes are "
                           "control characters or not UTF-8 text. The input box is left as it was.")
                            .arg(path)
                            .arg(OddBytesPercent(job->odd, job->bytesRead)));
      return std::nullopt;
    case Job::Outcome::NoMemory:
      talk_.warn(
          title,
          tr("There is not enough memory to show %1. The input box is left as it was.").arg(path));
      return std::nullopt;
    case Job::Outcome::Cancelled:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace brx1::ui
