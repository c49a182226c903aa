// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The session's frame table as a table model: one row per frame, the columns of
// present/frame_table_texts.h. It holds no copy of the frames; a cell's text is made when a view
// asks for it, so a million frames cost a view only the rows it shows.
//
// The model follows the session: a whole parse resets it, appended frames insert rows (and those
// of a line still arriving, written again, change), and a new pass date changes the times.
#pragma once

#include <QAbstractTableModel>
#include <string>

namespace brx1 {
class PassSession;
struct TelemetryTables;
}  // namespace brx1

namespace brx1::ui {

class FrameTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit FrameTableModel(PassSession& session, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Rows count from 0, frames from 1.
  static int frameOfRow(int row) { return row + 1; }
  static int rowOfFrame(int frame) { return frame - 1; }

 private:
  void resetFrames();
  void appendFrames(int first);

  PassSession& session_;
  const TelemetryTables& tables_;
  // The rows the views know of: the frame count as the model last told them.
  int rows_ = 0;
};

}  // namespace brx1::ui
