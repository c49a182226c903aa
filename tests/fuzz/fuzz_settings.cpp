// ApplySettingsText on arbitrary file contents against a plain restatement of the rules: a
// byte-order mark skipped, lines at CR LF, LF or CR, empty and "#" lines ignored, the first "="
// splitting key and value, both trimmed of blanks and tabs, keys upper-cased, the last line
// winning, and the path's bytes kept or reported as not decodable.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>

#include "fuzz_check.h"
#include "settings/settings.h"

namespace {

struct Lines {
  std::optional<QByteArray> imagePath;  // the value's bytes
  std::optional<bool> screenshot;
};

Lines Reference(QByteArrayView contents) {
  Lines found;
  QByteArray text = contents.toByteArray();
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  // Every CR LF, then every lone CR, becomes a LF: all three end a line.
  text.replace("\r\n", "\n").replace('\r', '\n');
  auto trimmed = [](QByteArray part) {
    while (!part.isEmpty() && (part.front() == ' ' || part.front() == '\t')) part.remove(0, 1);
    while (!part.isEmpty() && (part.back() == ' ' || part.back() == '\t')) part.chop(1);
    return part;
  };
  for (const QByteArray& line : text.split('\n')) {
    if (line.isEmpty() || line[0] == '#') continue;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) continue;
    const QByteArray key = trimmed(line.left(equals)).toUpper();
    const QByteArray value = trimmed(line.mid(equals + 1));
    if (key == "IMAGE_PATH") found.imagePath = value;
    if (key == "SCREENSHOT") found.screenshot = value.toUpper() == "YES";
  }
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
    if (expected.imagePath) {
      // The path holds exactly the bytes written, or says that it cannot.
      FUZZ_CHECK((QFile::encodeName(result.imagePath) == *expected.imagePath) ==
                 result.imagePathDecodable);
      FUZZ_CHECK(result.imagePath == QFile::decodeName(*expected.imagePath));
    } else {
      FUZZ_CHECK(result.imagePath == start.imagePath && result.imagePathDecodable);
    }
    FUZZ_CHECK(result.screenshotButtonVisible == expected.screenshot.value_or(visible));
  }
  return 0;
}
