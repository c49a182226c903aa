// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What every test of the main window starts from: the run's tables, a pass session over them and
// the window showing the session, with scripted dialogs. A test class derives from it beside
// QObject, opens the window in init() and closes it in cleanup().
#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "decode/telemetry_tables.h"
#include "session/pass_session.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/window_controls.h"
#include "ui/form1.h"

namespace brx1::testing {

class WindowFixture {
 protected:
  // A fresh window with fresh dialogs, set in `surroundings`, shown unless told otherwise.
  void openWindow(ui::WindowSurroundings surroundings = {}, bool show = true) {
    closeWindow();
    // The window's remembered size and place stay out of the user's own state file.
    if (surroundings.windowStateFile.isEmpty())
      surroundings.windowStateFile = stateFolder_.filePath("window-state.ini");
    dialogs_ = std::make_unique<ScriptedDialogs>();
    tables_ = std::make_unique<TelemetryTables>();
    session_ = std::make_unique<PassSession>(*tables_);
    form_ = std::make_unique<ui::Form1>(*session_);
    form_->setDialogs(dialogs_.get());
    form_->setSurroundings(std::move(surroundings));
    if (!show) return;
    form_->showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  // The window goes first: it shows the session, which parses into the tables.
  void closeWindow() {
    form_.reset();
    session_.reset();
    tables_.reset();
  }

  Form1Controls ui() const { return Form1Controls(*form_); }
  ScriptedDialogs& dialogs() const { return *dialogs_; }

  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<TelemetryTables> tables_;
  std::unique_ptr<PassSession> session_;
  std::unique_ptr<ui::Form1> form_;
  QTemporaryDir stateFolder_;
};

}  // namespace brx1::testing
