// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/frame_table_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "present/frame_table_texts.h"
#include "ui/frame_table_model.h"
#include "ui/look.h"

namespace brx1::ui {
namespace {

// Widths of the columns, measured on texts as wide as their widest: measuring the cells would
// read every frame.
QString WidestText(int column) {
  switch (column) {
    case kNumberColumn:
      return QStringLiteral("0000000");
    case kTimeColumn:
      return QStringLiteral("2026-12-13 12:34 UTC");
    case kFlagsColumn:
      return QStringLiteral("repeat, marker damaged");
    case kFirstChannelColumn:
      return QStringLiteral("safe hold nominal");
    case kFirstChannelColumn + 1:
      return QStringLiteral("low voltage");
    case kFirstChannelColumn + 10:
      return QStringLiteral("16777215 (97d 02:10:08)");
    default:
      return QStringLiteral("-4015.74");
  }
}

}  // namespace

FramesWindow::FramesWindow(PassSession& session, CsvRecords records, QWidget* parent)
    : QWidget(parent, Qt::Window), records_(std::move(records)) {
  setObjectName(QStringLiteral("FramesWindow"));
  setWindowTitle(tr("Frames"));
  setWindowIcon(ProgramIcon());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("FrameTable"));
  table_->setAccessibleName(tr("Frames"));
  model_ = new FrameTableModel(session, this);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setCornerButtonEnabled(false);
  table_->setAlternatingRowColors(true);
  // One height for every row, never measured: the view then places a million rows by
  // arithmetic. The frame's number is a column of its own.
  QHeaderView* rows = table_->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  rows->hide();
  QHeaderView* columns = table_->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setHighlightSections(false);
  const QFontMetrics metrics = table_->fontMetrics();
  const QFontMetrics headingMetrics(columns->font());
  int width = 0;
  for (int column = 0; column < kFrameTableColumns; ++column) {
    const QString heading = model_->headerData(column, Qt::Horizontal).toString();
    const int columnWidth = std::max(metrics.horizontalAdvance(WidestText(column)),
                                     headingMetrics.horizontalAdvance(heading)) +
                            2 * metrics.averageCharWidth() + 4;
    table_->setColumnWidth(column, columnWidth);
    width += columnWidth;
  }
  layout->addWidget(table_);
  // Every column where the screen has room; scrolled sideways where it has not.
  QSize size(width + 40, 420);
  if (const QScreen* screen = this->screen())
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  resize(size);

  copyAction_ = new QAction(tr("&Copy as CSV"), this);
  copyAction_->setObjectName(QStringLiteral("FramesCopy"));
  copyAction_->setShortcut(QKeySequence::Copy);
  copyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copyAction_, &QAction::triggered, this, &FramesWindow::copySelection);
  table_->addAction(copyAction_);
  // The view copies its current cell's text on the copy keys itself; here they copy the rows.
  table_->installEventFilter(this);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    menu.addAction(copyAction_);
    copyAction_->setEnabled(table_->selectionModel()->hasSelection());
    menu.exec(table_->viewport()->mapToGlobal(at));
    copyAction_->setEnabled(true);
  });
  // A parse or appended frames may come before the main window's frame on show is in the table.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { showFrame(shownFrame_); });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
    if (!table_->currentIndex().isValid()) showFrame(shownFrame_);
  });
  // A row chosen by click or by keys shows its frame.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!showing_ && current.isValid())
              emit frameChosen(FrameTableModel::frameOfRow(current.row()));
          });
}

void FramesWindow::showFrame(int n) {
  shownFrame_ = n;
  const QModelIndex index = model_->index(FrameTableModel::rowOfFrame(n), 0);
  if (!index.isValid()) return;
  showing_ = true;
  table_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  table_->scrollTo(index);
  showing_ = false;
}

QString FramesWindow::selectedCsv() const {
  QModelIndexList selected = table_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return {};
  std::vector<int> frames;
  frames.reserve(static_cast<std::size_t>(selected.size()));
  for (const QModelIndex& index : selected)
    frames.push_back(FrameTableModel::frameOfRow(index.row()));
  std::sort(frames.begin(), frames.end());
  // Runs of neighbouring frames are written at once.
  std::string csv;
  for (std::size_t i = 0; i < frames.size();) {
    std::size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
    csv += records_(frames[i], frames[j], /*withHeader=*/i == 0);
    i = j + 1;
  }
  return QString::fromStdString(csv);
}

bool FramesWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    copySelection();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void FramesWindow::copySelection() {
  const QString csv = selectedCsv();
  if (!csv.isEmpty()) QApplication::clipboard()->setText(csv);
}

}  // namespace brx1::ui
