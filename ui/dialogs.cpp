// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMediaDevices>
#include <QMessageBox>
#include <QVBoxLayout>

#include "input/sound_source.h"
#include "ui/sharing_dialogs.h"

namespace brx1::ui {

// The dialog starts in its default folder, since the directory argument is empty; cancelling gives
// an empty string.
QString WidgetDialogs::openFileName(QWidget* parent, const QString& caption,
                                    const QString& filters) {
  return QFileDialog::getOpenFileName(parent, caption, QString(), filters);
}

// A dialog object is built here instead of the static helper so that its default suffix can follow
// the filter the user picks.
QString WidgetDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& filters,
                                    const QString& suggested) {
  QFileDialog dialog(parent, caption, suggested, filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The extension chooses the format: a name typed without one takes the chosen filter's
  // ("CSV (*.csv)").
  auto useExtensionOf = [&dialog](const QString& filter) {
    // For "CSV (*.csv)" the "*." is found at 5, so mid(7) is "csv)", which is cut at ')' and then
    // at ' ' to give "csv". For "Images (*.png *.jpg)" the result is "png". A filter without "*."
    // clears the suffix.
    const qsizetype star = filter.indexOf(QLatin1String("*."));
    dialog.setDefaultSuffix(
        star < 0 ? QString() : filter.mid(star + 2).section(u')', 0, 0).section(u' ', 0, 0));
  };
  // filterSelected fires only when the user changes the filter, so the filter selected when the
  // dialog opens sets the suffix here.
  useExtensionOf(dialog.selectedNameFilter());
  // The dialog is the connection's context, so the connection goes with the dialog when this
  // function returns.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, useExtensionOf);
  // value(0) gives an empty string if no file is selected, the same answer a cancel gives.
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void WidgetDialogs::warn(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

bool WidgetDialogs::ask(QWidget* parent, const QString& title, const QString& question) {
  // Only Yes agrees; No, or closing the box, counts as a refusal.
  return QMessageBox::question(parent, title, question) == QMessageBox::Yes;
}

std::optional<QDate> WidgetDialogs::passDate(QWidget* parent, const QDate& current) {
  // The label, the editor and the buttons are children of the dialog and are deleted with it on
  // return, so the date is read before then.
  QDialog dialog(parent);
  dialog.setWindowTitle(QDialog::tr("Pass date (UTC)"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(
      QDialog::tr("The UTC date of the pass's first beacon. Frames whose decoder printed no "
                  "date of its own take it; a pass past midnight goes on to the next day."),
      &dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* edit = new QDateEdit(current, &dialog);
  edit->setObjectName(QStringLiteral("PassDateEdit"));
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  edit->setCalendarPopup(true);
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // The date is taken only on OK; Cancel or closing the window gives none.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit->date();
}

std::optional<SharingKeys> WidgetDialogs::station(QWidget* parent, const SharingKeys& current) {
  StationDialog dialog(current, parent);
  // The keys are read only after OK; otherwise the caller keeps its current ones.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.keys();
}

std::optional<QDate> WidgetDialogs::confirmShareLog(QWidget* parent, int frames, const QDate& date,
                                                    const QString& server) {
  ShareLogDialog dialog(frames, date, server, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The dialog's date may differ from `date` if the user changed it; that confirmed date is
  // returned.
  return dialog.date();
}

void WidgetDialogs::screenshotMessage(QWidget* parent, const ScreenshotMessage& message) {
  // Information shows as such; every other icon value shows as a warning.
  QMessageBox box(message.icon == ScreenshotMessage::Icon::Information ? QMessageBox::Information
                                                                       : QMessageBox::Warning,
                  message.title, message.text, QMessageBox::Ok, parent);
  box.exec();
}

std::unique_ptr<SoundSource> WidgetDialogs::soundSource(QWidget* parent,
                                                        const QList<QAudioDevice>& inputs) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("ListenDialog"));
  dialog.setWindowTitle(QDialog::tr("Listen"));
  auto* layout = new QVBoxLayout(&dialog);
  // The label has no parent, but adding it to the dialog's layout reparents it to the dialog.
  layout->addWidget(new QLabel(QDialog::tr("Decode beacons live from this sound input:")));
  auto* list = new QComboBox(&dialog);
  list->setObjectName(QStringLiteral("SoundInputs"));
  // The system's default input is preselected. If no entry equals it, the combo box stays on its
  // first item, which it selects when that item is added.
  const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
  for (const QAudioDevice& input : inputs) {
    list->addItem(input.description());
    // count() - 1 is the index of the item just added, because items go in the same order as
    // `inputs`.
    if (input == preferred) list->setCurrentIndex(list->count() - 1);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  // Combo indexes match positions in `inputs`, so the chosen row's device is opened; the new
  // source is the caller's to own.
  return std::make_unique<SoundCardSource>(inputs.value(list->currentIndex()));
}

}  // namespace brx1::ui
