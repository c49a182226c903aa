// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// nconvert: makes PNG files of the program's screenshots. See png_converter.h for the options.
#include <QFile>
#include <QStringList>

#include "export/nconvert/png_converter.h"

int main(int argc, char* argv[]) {
  // No application object: image files need none, and a GUI one would want a display.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  return brx1::RunConverter(arguments);
}
