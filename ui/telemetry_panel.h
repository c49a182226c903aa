// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The telemetry panel "Frame2": twelve channel rows, each an option button "Option1_<c>" with the
// channel's name, a read-only value box "Text1_<c>" and, for the channels whose unit shows beside
// the box, a unit label "Label2_<c>". The option buttons form one group: the checked one names the
// charted channel, whose value box is highlighted.
#pragma once

#include <QGroupBox>
#include <QList>
#include <array>

#include "decode/telemetry_tables.h"

class QAction;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace brx1::ui {

class TelemetryPanel : public QGroupBox {
  Q_OBJECT
 public:
  explicit TelemetryPanel(QWidget* parent = nullptr);

  // The option buttons' captions and the unit labels, from the channel table.
  void setChannelNames(const TelemetryTables& tables);
  // Writes the value texts of frame n into the value boxes; a mode or cause without a word shows
  // its number. An index without a frame slot empties the boxes, so that no telemetry is shown
  // that is not in the input.
  void showFrame(const TelemetryTables& tables, int n);
  // Highlights channel c's value box and checks its option button alone; a channel without a row
  // only takes the highlight away.
  void selectChannel(int c);
  // Offers `action` in every value box's menu, beside the box's own entries.
  void addValueBoxAction(QAction* action);

  QRadioButton* option(int c) const { return options_[static_cast<std::size_t>(c)]; }
  QLineEdit* valueBox(int c) const { return valueBoxes_[static_cast<std::size_t>(c)]; }

 signals:
  // The user clicked channel c's option button.
  void channelPicked(int c);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Places the rows at their designed places, grown with the desktop's font.
  void layOutRows();

  std::array<QRadioButton*, kChannelsInUse> options_{};
  std::array<QLineEdit*, kChannelsInUse> valueBoxes_{};
  std::array<QLabel*, kChannelsInUse> unitLabels_{};  // nullptr where the channel shows no unit
  QList<QAction*> valueBoxActions_;
};

}  // namespace brx1::ui
