// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/frame_table_model.h"

#include <QLocale>
#include <optional>

#include "decode/pass_scan.h"
#include "present/frame_table_texts.h"
#include "session/pass_session.h"

namespace brx1::ui {

FrameTableModel::FrameTableModel(PassSession& session, QObject* parent)
    : QAbstractTableModel(parent),
      session_(session),
      tables_(session.tables()),
      rows_(std::max(session.frameCount(), 0)) {
  connect(&session_, &PassSession::reset, this, &FrameTableModel::resetFrames);
  connect(&session_, &PassSession::framesAppended, this, &FrameTableModel::appendFrames);
  connect(&session_, &PassSession::passDateChanged, this, [this] {
    if (rows_ > 0) emit dataChanged(index(0, kTimeColumn), index(rows_ - 1, kTimeColumn));
  });
}

int FrameTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int FrameTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kFrameTableColumns;
}

QVariant FrameTableModel::data(const QModelIndex& index, int role) const {
  const int n = frameOfRow(index.row());
  // The frame table may already hold fewer frames than the views were told of, until the
  // session's signal reaches this model.
  if (!index.isValid() || n > tables_.FrameCount || !tables_.FrameTable.contains(n)) return {};
  const int column = index.column();
  if (role == Qt::TextAlignmentRole) {
    const bool words = column == kTimeColumn || column == kFlagsColumn ||
                       column == kFirstChannelColumn || column == kFirstChannelColumn + 1;
    return QVariant::fromValue(Qt::Alignment(words ? Qt::AlignLeft | Qt::AlignVCenter
                                                   : Qt::AlignRight | Qt::AlignVCenter));
  }
  if (role != Qt::DisplayRole) return {};
  const FrameView frame = tables_.FrameTable[n];
  std::optional<UtcTime> fullTime;
  if (column == kTimeColumn) {
    // A full time when the date is the user's, or the decoder printed it: a date the program
    // only guessed (today's) is not shown as if it were known.
    if (session_.passDateChosen())
      fullTime = session_.fullTimes()[static_cast<std::size_t>(n - 1)];
    else if (frame.Flags() & kDecoderTime)
      fullTime = UtcTime(std::chrono::seconds(frame.DecoderTime()));
  }
  const std::string separator = QLocale().decimalPoint().toStdString();
  return QString::fromStdString(FrameTableCell(frame, n, column, fullTime, separator));
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromStdString(FrameTableHeading(tables_.ChannelTable, section));
}

void FrameTableModel::resetFrames() {
  // The session has parsed already; the views have not asked since, so one reset covers it.
  beginResetModel();
  rows_ = std::max(tables_.FrameCount, 0);
  endResetModel();
}

void FrameTableModel::appendFrames(int first) {
  const int count = std::max(tables_.FrameCount, 0);
  // Frames from `first` on that the views know of were written again.
  const int rewrittenEnd = std::min(rows_, count);
  if (first - 1 < rewrittenEnd)
    emit dataChanged(index(rowOfFrame(first), 0), index(rewrittenEnd - 1, kFrameTableColumns - 1));
  if (count > rows_) {
    beginInsertRows({}, rows_, count - 1);
    rows_ = count;
    endInsertRows();
  } else if (count < rows_) {
    // A line still arriving may give fewer frames once more of it is there.
    beginRemoveRows({}, count, rows_ - 1);
    rows_ = count;
    endRemoveRows();
  }
}

}  // namespace brx1::ui
