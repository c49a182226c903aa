// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/screenshot_taker.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <optional>

#include "export/screenshot_export.h"

namespace brx1::ui {

ScreenshotTaker::ScreenshotTaker(QWidget* clientArea, QLabel* captureBuffer, QPushButton* button,
                                 const Settings& settings, const WindowSurroundings& surroundings,
                                 Dialogs* dialogs, QWidget* window)
    : QObject(window),
      clientArea_(clientArea),
      captureBuffer_(captureBuffer),
      button_(button),
      settings_(settings),
      surroundings_(surroundings),
      dialogs_(dialogs),
      window_(window),
      conversion_(new ScreenshotConversion(this)) {
  connect(conversion_, &ScreenshotConversion::finished, this,
          [this](bool converted, const QString& statusText) {
            // When the conversion ends, the status names the converted file if it worked and the
            // bitmap otherwise, and the button disabled at the start is enabled again.
            emit status(statusText,
                        converted ? ConvertedFileName(convertingBitmap_) : convertingBitmap_);
            button_->setEnabled(true);
          });
}

void ScreenshotTaker::capture() {
  // A capture while a conversion runs is dropped, so convertingBitmap_ is not overwritten before
  // the finished handler reads it.
  if (conversion_->isRunning()) return;
  // The capture buffer always has the size of the client area (the window keeps it so); copy
  // what it shows.
  QPixmap picture = captureBuffer_->pixmap();
  // render paints the client area over the buffer's pixmap, which is then shown again in the
  // capture buffer.
  clientArea_->render(&picture);
  captureBuffer_->setPixmap(picture);

  // The date comes from the surroundings when they provide one, otherwise it is today's.
  const Result<QString> bitmap =
      SaveScreenshotBitmap(picture.toImage(), settings_.imagePath, settings_.imagePathDecodable,
                           surroundings_.today ? surroundings_.today() : QDate::currentDate());
  // A failed save still carries the path it tried, so the status names a file either way.
  const QString bitmapFile = bitmap ? *bitmap : QString::fromStdString(bitmap.error().path);
  emit status(BitmapStatusText(bitmap), bitmapFile);
  std::optional<ScreenshotMessage> message;
  if (!bitmap) {
    message = BitmapFailedMessage(bitmap.error());
  } else {
    // The converter is looked for beside the executable unless the surroundings name one.
    const QString converter = surroundings_.converter
                                  ? surroundings_.converter()
                                  : FindConverter(QCoreApplication::applicationDirPath());
    // While the converter runs the button is disabled, so two clicks never race on one file.
    if (conversion_->start(converter, bitmapFile)) {
      convertingBitmap_ = bitmapFile;
      emit status(ScreenshotConversion::runningText(bitmapFile), bitmapFile);
      button_->setEnabled(false);
    } else {
      message = ConverterNotFoundMessage();
    }
  }
  // At most one dialog: the save failure or the missing converter; a started conversion reports
  // only through the status.
  if (message) dialogs_->screenshotMessage(window_, *message);
}

}  // namespace brx1::ui
