// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/telemetry_panel.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <memory>

#include "present/value_text.h"
#include "ui/look.h"

namespace brx1::ui {
namespace {

// Two columns of six channel rows: an option button with the channel's name, its value box and,
// where the channel table asks for it, the unit beside the box. Places are in twips, relative to
// the panel.
//
// Rows are 255 twips apart and every control of a row is that high, so that neighbouring value
// boxes do not overlap.
struct Column {
  int selectorLeft;
  int boxLeft;
};
constexpr Column kLeftColumn{120, 2040};
constexpr Column kRightColumn{4200, 5940};
// Up to the value box: room for "overcurr outbreak".
constexpr int kRightSelectorWidth = kRightColumn.boxLeft - kRightColumn.selectorLeft - 15;

struct ChannelRow {
  int channel;
  Column column;
  int row;  // 0 to 5, from the top
  int selectorWidth;
};

// In creation order, which is the order Tab moves through them.
constexpr std::array<ChannelRow, kChannelsInUse> kChannelRows = {{
    {0, kLeftColumn, 0, 1695},
    {1, kLeftColumn, 1, 1815},
    {2, kLeftColumn, 2, 1815},
    {3, kLeftColumn, 3, 1815},
    {4, kLeftColumn, 4, 1455},
    {5, kLeftColumn, 5, 1455},
    {10, kRightColumn, 0, kRightSelectorWidth},
    {9, kRightColumn, 1, kRightSelectorWidth},
    {11, kRightColumn, 2, kRightSelectorWidth},
    {6, kRightColumn, 3, kRightSelectorWidth},
    {7, kRightColumn, 4, kRightSelectorWidth},
    {8, kRightColumn, 5, kRightSelectorWidth},
}};

constexpr int kRowHeight = 255;
constexpr int kUnitGap = 75;  // between a value box and its unit
constexpr int kUnitWidth = 375;

constexpr int RowTop(int row) {
  return 330 + row * kRowHeight;
}

// A value box is wide enough for the widest text of its kind: the longest status word, a count
// up to 255, "16777215 (97d 02:10:08)", and two decimals after up to four digits ("4015.74").
constexpr int ValueBoxWidth(TextKind kind) {
  switch (kind) {
    case TextKind::StatusWord:
      return 1695;
    case TextKind::Count:
      return 495;
    case TextKind::Timer:
      return 2280;
    case TextKind::TwoDecimals:
      return 810;
  }
  return 0;
}

QString RowName(const char* array, int channel) {
  return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(channel);
}

}  // namespace

TelemetryPanel::TelemetryPanel(QWidget* parent) : QGroupBox(tr("Telemetry"), parent) {
  setObjectName(QStringLiteral("Frame2"));
  setFont(SansFont(8.25, true));
  const QFont small = SansFont(8.25);
  for (const ChannelRow& row : kChannelRows) {
    const int c = row.channel;
    const ChannelEntry& entry = kChannels[static_cast<std::size_t>(c)];
    // Read out by name, without the blanks that line the captions up.
    const QString name = QString::fromUtf8(WithoutTrailingBlanks(entry.name));

    auto* option = new QRadioButton(this);
    option->setObjectName(RowName("Option1", c));
    option->setFont(small);
    option->setAccessibleName(name);
    connect(option, &QRadioButton::clicked, this, [this, c] { emit channelPicked(c); });
    options_[static_cast<std::size_t>(c)] = option;

    auto* box = new QLineEdit(this);
    box->setObjectName(RowName("Text1", c));
    box->setFont(small);
    box->setReadOnly(true);
    SetColour(box, QPalette::Base, kValueBoxColour);
    // Dark text on the light box, whatever the desktop's colours.
    SetColour(box, QPalette::Text, Qt::black);
    box->setAccessibleName(name);
    // The box keeps its standard entries (copy its text, select all) and offers the panel's
    // actions beside them.
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint& at) {
      const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
      menu->addSeparator();
      menu->addActions(valueBoxActions_);
      menu->exec(box->mapToGlobal(at));
    });
    valueBoxes_[static_cast<std::size_t>(c)] = box;

    if (entry.unitLabel) {
      auto* unit = new QLabel(this);
      unit->setObjectName(RowName("Label2", c));
      unit->setFont(small);
      unitLabels_[static_cast<std::size_t>(c)] = unit;
    }
  }
  layOutRows();
}

void TelemetryPanel::layOutRows() {
  for (const ChannelRow& row : kChannelRows) {
    const auto c = static_cast<std::size_t>(row.channel);
    const int top = RowTop(row.row);
    const int boxWidth = ValueBoxWidth(kChannels[c].text);
    options_[c]->setGeometry(
        TwipsRect(*this, row.column.selectorLeft, top, row.selectorWidth, kRowHeight));
    valueBoxes_[c]->setGeometry(TwipsRect(*this, row.column.boxLeft, top, boxWidth, kRowHeight));
    if (unitLabels_[c] != nullptr)
      unitLabels_[c]->setGeometry(
          TwipsRect(*this, row.column.boxLeft + boxWidth + kUnitGap, top, kUnitWidth, kRowHeight));
  }
}

void TelemetryPanel::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  // A larger desktop font grows the rows with their text (see FontScale()); the panel's own font
  // is set before its rows exist.
  if (event->type() == QEvent::FontChange && options_.back() != nullptr) layOutRows();
}

void TelemetryPanel::setChannelNames(const TelemetryTables& tables) {
  for (int c = 0; c < kChannelsInUse; ++c) {
    options_[static_cast<std::size_t>(c)]->setText(
        QString::fromStdString(tables.ChannelTable[c].Name));
    if (QLabel* unit = unitLabels_[static_cast<std::size_t>(c)])
      unit->setText(QString::fromStdString(tables.ChannelTable[c].Unit));
  }
}

void TelemetryPanel::showFrame(const TelemetryTables& tables, int n) {
  const bool exists = tables.FrameTable.contains(n);
  const std::string separator = QLocale().decimalPoint().toStdString();
  for (int c = 0; c < kChannelsInUse; ++c) {
    QLineEdit* box = valueBoxes_[static_cast<std::size_t>(c)];
    if (!exists) {
      box->clear();
      continue;
    }
    // A mode or cause without a word shows its number, as the text format does: keeping the
    // box's text would show another frame's status.
    box->setText(QString::fromStdString(
        ChannelValueTextOrNumber(c, tables.FrameTable[n].Value(c), separator)));
    box->setCursorPosition(0);  // show the start of a text that does not fit
  }
}

void TelemetryPanel::selectChannel(int c) {
  for (QLineEdit* box : valueBoxes_) SetColour(box, QPalette::Base, kValueBoxColour);
  if (c < 0 || c >= kChannelsInUse) return;
  SetColour(valueBoxes_[static_cast<std::size_t>(c)], QPalette::Base, kHighlightColour);
  // The option buttons form one group, so checking one unchecks the others.
  options_[static_cast<std::size_t>(c)]->setChecked(true);
}

void TelemetryPanel::addValueBoxAction(QAction* action) {
  valueBoxActions_.append(action);
}

}  // namespace brx1::ui
