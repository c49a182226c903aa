// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Loads a Morse decoder's log for Open and Follow: reads and checks it on a worker thread, which
// then parses it into a frame table of its own while a second one fills the input box's document.
// The window stays responsive behind a progress dialog that appears once the load takes a moment.
//
// Cancel works at every moment, reading, checking or parsing: the load ends at once and the
// session, its frames and every view keep what they had; the worker stops at its next look at the
// cancel flag and its half-done work is dropped. Only a finished load is handed over, and the
// session adopts its bytes and frames in one step. A log with no line too long for the box is in
// memory once: the box's document holds its bytes, which the session reads there.
//
// A log is refused, with a message, when it is missing, not a plain file, unreadable or binary,
// and when it is large unless the user agrees.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "input/log_file.h"
#include "session/pass_session.h"
#include "ui/input_box.h"

class QEventLoop;
class QWidget;

namespace brx1::ui {

// A log read and parsed, for PassSession::adoptLoaded.
struct LoadedLog {
  // The log's bytes; empty when `document` holds them instead (the usual case), for the session
  // to read in the input box once the box shows it: a big log is then in memory once.
  QByteArray bytes;
  FileIdentity identity;
  ParsedText parsed;
  // The bytes as a document for the input box (InputBox::showDocument); null when memory ran
  // out, and `bytes` holds them.
  BoxDocument document;
  // Whether a line is too long for the box, which then shows the text cut.
  bool linesTooLong = false;
};

class LogLoader : public QObject {
  Q_OBJECT
 public:
  // How far the worker is.
  enum class Stage { Reading, Checking, Parsing };

  // The questions and messages of a load. `window` is the progress dialog's parent and the
  // loader's.
  struct Talk {
    std::function<void(const QString& title, const QString& text)> warn;
    std::function<bool(const QString& title, const QString& question)> ask;
  };

  LogLoader(QWidget* window, Talk talk);
  // Whether no file is at `path` (yet): a log to wait for rather than to load.
  static bool isMissing(const QString& path);

  // Waits for a worker that is still winding down after a cancel.
  ~LogLoader() override;

  // Loads `path` for the action `title` ("Open log"), parsing in `mode`. Returns once the load
  // has finished, failed or been cancelled (the window's events go on meanwhile); nothing when it
  // was refused or cancelled. A load asked for while one runs is refused.
  std::optional<LoadedLog> load(const QString& path, const QString& title, ScanMode mode);
  bool isLoading() const { return running_ != nullptr; }

  // The Cancel of the progress dialog: the running load ends with nothing.
  void cancel();

  // Called on the worker thread as each stage starts and after each piece of it, with the
  // stage's progress in thousandths; tests use it to cancel at a chosen moment.
  void setWorkerCheckpoint(std::function<void(Stage, int permille)> checkpoint) {
    checkpoint_ = std::move(checkpoint);
  }

 signals:
  // The progress dialog's text and value changed (value in thousandths of the whole load).
  void progressed(int permille);

 private:
  struct Job;

  QWidget* window_;
  Talk talk_;
  // Loads also fill a document for the input box off the GUI thread, so that the box shows a big
  // log without taking in its bytes on the GUI thread. Destroyed after the workers have ended.
  BoxDocumentMaker documents_;
  std::function<void(Stage, int)> checkpoint_;
  std::shared_ptr<Job> running_;
  QEventLoop* loop_ = nullptr;  // the load's own, while it waits
  // Workers cancelled but not yet ended; the loader waits for them when it goes.
  std::vector<std::shared_ptr<Job>> windingDown_;
};

}  // namespace brx1::ui
