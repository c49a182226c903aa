// ApplySettingsText on arbitrary file contents against a plain restatement of the rules: a
// byte-order mark skipped, lines at LF (a CR before it dropped), empty and "#" lines ignored, the
// first "=" splitting key and value, both trimmed, keys upper-cased, the last line winning.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

#include "fuzz_check.h"
#include "settings/settings.h"

namespace {

struct Lines {
  std::optional<QString> imagePath;
  std::optional<bool> screenshot;
};

Lines Reference(QByteArrayView contents) {
  Lines found;
  QByteArray text = contents.toByteArray();
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  QByteArray line;
  auto apply = [&] {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty() || line[0] == '#') return;
    // Decoded as a whole: the decoder drops a byte-order mark only at the start of what it is
    // given, so decoding the value alone would lose one that follows the "=".
    const QString whole = QString::fromUtf8(line);
    const qsizetype equals = whole.indexOf('=');
    if (equals < 0) return;
    const QString key = whole.left(equals).trimmed().toUpper();
    const QString value = whole.mid(equals + 1).trimmed();
    if (key == QLatin1String("IMAGE_PATH")) found.imagePath = value;
    if (key == QLatin1String("SCREENSHOT")) found.screenshot = value.toUpper() == "YES";
  };
  for (char c : text) {
    if (c == '\n') {
      apply();
      line.clear();
    } else {
      line.append(c);
    }
  }
  apply();
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView contents(data, static_cast<qsizetype>(size));
  const Lines expected = Reference(contents);
  // Both starting values of the button, so that a key that is absent is seen to change nothing.
  for (bool visible : {true, false}) {
    brx1::Settings start;
    start.imagePath = QStringLiteral("/opt/brx1/");
    start.screenshotButtonVisible = visible;
    const brx1::Settings result = brx1::ApplySettingsText(contents, start);
    FUZZ_CHECK(result.imagePath == expected.imagePath.value_or(start.imagePath));
    FUZZ_CHECK(result.screenshotButtonVisible == expected.screenshot.value_or(visible));
  }
  return 0;
}
