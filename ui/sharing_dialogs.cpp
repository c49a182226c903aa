// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/sharing_dialogs.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

#include "sharing/sharing_service.h"

namespace brx1::ui {
namespace {

// The line edit is prefilled from the key, or left empty when the key is absent. The object name
// lets the field be found by name.
QLineEdit* Field(const char* name, const std::optional<QByteArray>& value, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromUtf8(value.value_or(QByteArray())), parent);
  edit->setObjectName(QLatin1StringView(name));
  return edit;
}

// Surrounding spaces are trimmed, so a blank or spaces-only field gives nullopt rather than an
// empty key; "  " yields no value.
std::optional<QByteArray> Given(const QLineEdit* edit) {
  const QByteArray text = edit->text().trimmed().toUtf8();
  return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Each FrameState enumerator has a text. The return after the switch covers a value outside the
// enumeration.
QString StateText(FrameState state) {
  switch (state) {
    case FrameState::kQueued:
      return SharingStatusDialog::tr("queued");
    case FrameState::kSending:
      return SharingStatusDialog::tr("sending");
    case FrameState::kSent:
      return SharingStatusDialog::tr("shared");
    case FrameState::kRejected:
      return SharingStatusDialog::tr("rejected");
  }
  return {};
}

}  // namespace

StationDialog::StationDialog(const SharingKeys& current, QWidget* parent) : QDialog(parent) {
  setObjectName("StationDialog");
  setWindowTitle(tr("Station"));
  callsign_ = Field("StationCallsign", current.callsign, this);
  latitude_ = Field("StationLatitude", current.latitude, this);
  longitude_ = Field("StationLongitude", current.longitude, this);
  // SharingKeys holds no locator, so this field always starts empty; the degrees are what is kept.
  locator_ = Field("StationLocator", std::nullopt, this);
  noradId_ = Field("StationNoradId", current.noradId, this);
  serverUrl_ = Field("StationServer", current.sidsUrl, this);
  latitude_->setPlaceholderText(tr("52.37 (north positive)"));
  longitude_->setPlaceholderText(tr("4.90 (east positive)"));
  locator_->setPlaceholderText(tr("or a locator: JO22ni"));
  serverUrl_->setPlaceholderText(QString::fromLatin1(kDefaultSidsUrl));
  // editingFinished fires on Return or when focus leaves the field, not on every keystroke.
  connect(locator_, &QLineEdit::editingFinished, this, &StationDialog::locatorEdited);

  message_ = new QLabel(this);
  message_->setObjectName("StationMessage");
  message_->setWordWrap(true);
  message_->setStyleSheet("color: #a00000");

  auto* form = new QFormLayout;
  form->addRow(tr("&Callsign:"), callsign_);
  form->addRow(tr("&Latitude (°):"), latitude_);
  form->addRow(tr("L&ongitude (°):"), longitude_);
  form->addRow(tr("&Maidenhead locator:"), locator_);
  form->addRow(tr("&NORAD ID:"), noradId_);
  form->addRow(tr("&Server (SIDS_URL):"), serverUrl_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &StationDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &StationDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(message_);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

// A locator that cannot be read leaves the degrees as typed; problems() reports it when OK is
// pressed.
void StationDialog::locatorEdited() {
  // The locator stands for the degrees: its square's centre fills them.
  if (const std::optional<LatLong> centre = MaidenheadCentre(locator_->text())) {
    latitude_->setText(QString::number(centre->latitude, 'f', 4));
    longitude_->setText(QString::number(centre->longitude, 'f', 4));
  }
}

SharingKeys StationDialog::keys() const {
  SharingKeys keys;
  keys.callsign = Given(callsign_);
  keys.latitude = Given(latitude_);
  keys.longitude = Given(longitude_);
  keys.noradId = Given(noradId_);
  keys.sidsUrl = Given(serverUrl_);
  // A valid locator overrides the degree fields, even ones edited after it. Its centre is written
  // with four decimals, the same form locatorEdited shows.
  if (const std::optional<LatLong> centre = MaidenheadCentre(locator_->text())) {
    keys.latitude = QByteArray::number(centre->latitude, 'f', 4);
    keys.longitude = QByteArray::number(centre->longitude, 'f', 4);
  }
  return keys;
}

// The locator is checked on its own because keys() ignores an invalid one, and CheckSharing would
// then judge only the degrees. An empty locator is no problem.
QStringList StationDialog::problems() const {
  QStringList problems;
  const QString locator = locator_->text().trimmed();
  if (!locator.isEmpty() && !MaidenheadCentre(locator))
    problems
        << tr("The locator \"%1\" is not a Maidenhead locator (like JO22 or JO22ni)").arg(locator);
  problems << CheckSharing(keys()).problems;
  return problems;
}

// OK stays open while anything is wrong, and the message is replaced by the current reasons on
// each try.
void StationDialog::accept() {
  const QStringList wrong = problems();
  if (!wrong.isEmpty()) {
    message_->setText(wrong.join(u'\n'));
    return;
  }
  QDialog::accept();
}

SharingStatusDialog::SharingStatusDialog(SharingStatusSource source, QWidget* parent)
    : QDialog(parent), source_(std::move(source)) {
  setObjectName("SharingStatusDialog");
  setWindowTitle(tr("Sharing status"));
  summary_ = new QLabel(this);
  summary_->setObjectName("SharingStatusSummary");
  // Five columns, matching the five cells that refresh builds for each row.
  table_ = new QTableWidget(0, 5, this);
  table_->setObjectName("SharingStatusTable");
  table_->setHorizontalHeaderLabels(
      {tr("Time (UTC)"), tr("Payload"), tr("State"), tr("Attempts"), tr("Reason")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  retryButton_ = new QPushButton(tr("&Retry now"), this);
  retryButton_->setObjectName("SharingStatusRetry");
  forgetButton_ = new QPushButton(tr("&Forget"), this);
  forgetButton_->setObjectName("SharingStatusForget");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->addButton(retryButton_, QDialogButtonBox::ActionRole);
  buttons->addButton(forgetButton_, QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Both buttons act through the source and then re-read, so the table shows what the service or
  // store holds afterwards.
  connect(retryButton_, &QPushButton::clicked, this, [this] {
    source_.retryNow(selectedIds());
    refresh();
  });
  connect(forgetButton_, &QPushButton::clicked, this, [this] {
    source_.forget(selectedIds());
    refresh();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(table_);
  layout->addWidget(buttons);
  resize(760, 360);
  // The first read fills the table before the dialog is shown.
  refresh();
}

void SharingStatusDialog::refresh() {
  const std::vector<StoredFrame> frames = source_.unsentFrames();
  // The rows are new: a selection of the old ones would name other frames.
  table_->clearSelection();
  table_->setRowCount(static_cast<int>(frames.size()));
  // ids_ runs parallel to the rows: row i holds the frame with ids_[i], which selectedIds relies
  // on.
  ids_.clear();
  int queued = 0, rejected = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const StoredFrame& frame = frames[i];
    ids_.push_back(frame.id);
    (frame.state == FrameState::kRejected ? rejected : queued) += 1;
    const QString cells[] = {
        QDateTime::fromSecsSinceEpoch(frame.key.time.time_since_epoch().count(), Qt::UTC)
            .toString("yyyy-MM-dd HH:mm:ss"),
        QString::fromStdString(frame.key.payload),
        StateText(frame.state),
        QString::number(frame.attempts),
        frame.reason,  // printable: the store keeps it so
    };
    for (int column = 0; column < 5; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // Cells may be cut off by the column width; the tool tip shows the full text.
      item->setToolTip(cells[column]);
      table_->setItem(static_cast<int>(i), column, item);
    }
  }
  table_->resizeColumnsToContents();
  summary_->setText(tr("%1 queued, %2 rejected").arg(queued).arg(rejected));
  // With no frames, the two buttons are disabled, so they never act on an empty list.
  retryButton_->setEnabled(!frames.empty());
  forgetButton_->setEnabled(!frames.empty());
}

// The std::set drops duplicate rows and orders them. Rows outside ids_ are skipped, so a stale
// index cannot read past the vector.
std::vector<std::int64_t> SharingStatusDialog::selectedIds() const {
  std::set<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    rows.insert(index.row());
  std::vector<std::int64_t> ids;
  for (const int row : rows)
    if (row >= 0 && row < static_cast<int>(ids_.size())) ids.push_back(ids_[row]);
  return ids;
}

// The count reads "1 frame" or "N frames". The date is editable with a calendar. The Share button
// has AcceptRole, so it emits accepted and closes the dialog through accept.
ShareLogDialog::ShareLogDialog(int frames, const QDate& date, const QString& server,
                               QWidget* parent)
    : QDialog(parent) {
  setObjectName("ShareLogDialog");
  setWindowTitle(tr("Share frames of this log"));
  auto* text = new QLabel(
      tr("Share %1 of this log with %2?\n\nTheir HH:MM UTC stamps fall on this UTC date (the date "
         "of the pass; it goes to the server with every frame):")
          .arg(frames == 1 ? tr("1 frame") : tr("%1 frames").arg(frames), server),
      this);
  text->setObjectName("ShareLogText");
  text->setWordWrap(true);
  date_ = new QDateEdit(date, this);
  date_->setObjectName("ShareLogDate");
  date_->setDisplayFormat("yyyy-MM-dd");
  date_->setCalendarPopup(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  buttons->addButton(tr("&Share"), QDialogButtonBox::AcceptRole)->setObjectName("ShareLogShare");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(date_);
  layout->addWidget(buttons);
  setMinimumWidth(380);
}

QDate ShareLogDialog::date() const {
  return date_->date();
}

}  // namespace brx1::ui
