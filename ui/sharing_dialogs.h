// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The windows of sharing: the station's settings, the frames not shared yet, and the question
// before the frames of a log at rest are shared.
#pragma once

#include <QDate>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "settings/settings.h"
#include "sharing/share_store.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace brx1::ui {

// Options › Station…: callsign, place (degrees, or a Maidenhead locator that fills them), NORAD
// ID and server. OK checks the values as conf.ini's are checked and stays open, with the reasons,
// while any is wrong.
class StationDialog : public QDialog {
  Q_OBJECT
 public:
  StationDialog(const SharingKeys& current, QWidget* parent = nullptr);

  // The keys as the dialog holds them (SIDS_URL empty: the default server).
  SharingKeys keys() const;
  // What is wrong with them, one line a key; empty when they make a station.
  QStringList problems() const;

  void accept() override;

 private:
  void locatorEdited();

  QLineEdit* callsign_;
  QLineEdit* latitude_;
  QLineEdit* longitude_;
  QLineEdit* locator_;
  QLineEdit* noradId_;
  QLineEdit* serverUrl_;
  QLabel* message_;
};

// What the status window works on: the sharing service while there is one, the store otherwise.
struct SharingStatusSource {
  std::function<std::vector<StoredFrame>()> unsentFrames;
  std::function<void(std::span<const std::int64_t>)> retryNow;
  std::function<void(std::span<const std::int64_t>)> forget;
};

// Options › Sharing status…: the queued and rejected frames, newest first, with the time, payload,
// state, attempts and the reason of each; "Retry now" and "Forget" act on the selected rows.
class SharingStatusDialog : public QDialog {
  Q_OBJECT
 public:
  SharingStatusDialog(SharingStatusSource source, QWidget* parent = nullptr);

  QTableWidget* table() const { return table_; }
  // Reads the frames again.
  void refresh();

 private:
  std::vector<std::int64_t> selectedIds() const;

  SharingStatusSource source_;
  std::vector<std::int64_t> ids_;  // of the table's rows
  QTableWidget* table_;
  QLabel* summary_;
  QPushButton* retryButton_;
  QPushButton* forgetButton_;
};

// File › Share frames of this log…: how many frames, to which server, and the UTC date their
// HH:MM stamps fall on (editable). The date chosen, or none when the user cancels.
class ShareLogDialog : public QDialog {
  Q_OBJECT
 public:
  ShareLogDialog(int frames, const QDate& date, const QString& server, QWidget* parent = nullptr);
  QDate date() const;

 private:
  QDateEdit* date_;
};

}  // namespace brx1::ui
