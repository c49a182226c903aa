// brx1-decoder: the window into which radio amateurs paste a Morse decoder's output of the
// BRELYX-1 beacon, to read its telemetry frame by frame and chart any channel over the pass.
#include <QApplication>

#include "decode/telemetry_tables.h"
#include "ui/form1.h"
#include "ui/look.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  brx1::ui::ApplyApplicationLook(app);
  // The one channel and frame table of the run.
  brx1::TelemetryTables tables;
  brx1::ui::Form1 window(tables);
  window.showCentred();
  return app.exec();
}
