// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The Frames window: every frame of the pass in a table (FrameTableModel), for a station that
// wants to see the whole pass at once rather than one frame at a time.
//
// Rows are all one height and hold no widgets, so the view lays out and scrolls a million frames
// as fast as ten. Choosing a row (a click, or the arrow keys) shows that frame in the main window;
// the main window's frame on show is the table's current row. Selected rows copy (Ctrl+C, or the
// context menu) as the CSV records Save frames writes.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QAction;
class QTableView;

namespace brx1 {
class PassSession;
}

namespace brx1::ui {

class FrameTableModel;

class FramesWindow : public QWidget {
  Q_OBJECT
 public:
  // `records(first, last, withHeader)` gives frames first to last as CSV records, as Save frames
  // writes them.
  using CsvRecords = std::function<std::string(int first, int last, bool withHeader)>;
  FramesWindow(PassSession& session, CsvRecords records, QWidget* parent = nullptr);

  QTableView* table() const { return table_; }
  FrameTableModel* model() const { return model_; }

  // Makes frame n the current row and scrolls to it, without telling frameChosen.
  void showFrame(int n);
  // The selected frames as CSV, header first; empty without a selection.
  QString selectedCsv() const;
  // Puts selectedCsv() on the clipboard.
  void copySelection();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // The user chose frame n.
  void frameChosen(int n);

 private:
  QTableView* table_;
  FrameTableModel* model_;
  QAction* copyAction_;
  CsvRecords records_;
  bool showing_ = false;  // showFrame() is moving the current row
  int shownFrame_ = 0;    // the main window's frame on show, made current again after a reset
};

}  // namespace brx1::ui
