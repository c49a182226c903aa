// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The window's audio items: a recording decoded behind its progress dialog, its Cancel, and the
// sound card heard live through a fake source the test feeds. The recordings are made by the
// keyed-signal generator; dialogs and message boxes are scripted, and the one sound input offered
// stands for the fake source.
#include <QAction>
#include <QAudioDevice>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "audio/keyed_signal.h"
#include "input/sound_source.h"
#include "session/pass_session.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_fixture.h"
#include "ui/audio_actions.h"
#include "ui/form1.h"

using brx1::testing::FindControl;
using brx1::ui::AudioActions;
using brx1::ui::Form1;

namespace {

constexpr const char* kPayload = "43CC40805A12300186A07F00";
constexpr const char* kOtherPayload = "0123456789ABCDEF01234567";
constexpr int kRate = 8000;

brx1::KeyedSignalOptions Options() {
  brx1::KeyedSignalOptions options;
  options.sampleRate = kRate;
  options.wpm = 22;
  options.snrDb = 15;
  return options;
}

// 16-bit mono PCM WAV, as a station's recorder writes it.
void WriteWav(const QString& path, const std::vector<float>& samples) {
  QByteArray wav;
  auto put = [&wav](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.append(char(value >> (8 * i) & 0xff));
  };
  const auto data = std::uint32_t(samples.size() * 2);
  wav.append("RIFF");
  put(36 + data, 4);
  wav.append("WAVEfmt ");
  put(16, 4), put(1, 2), put(1, 2), put(kRate, 4), put(kRate * 2, 4), put(2, 2), put(16, 2);
  wav.append("data");
  put(data, 4);
  for (float sample : samples)
    put(std::uint16_t(std::int16_t(std::clamp(sample, -1.0f, 1.0f) * 32767)), 2);
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(wav), wav.size());
}

// A sound input the test feeds by hand.
class FakeSource : public brx1::SoundSource {
 public:
  bool start(QString& error) override {
    if (refuse) error = QStringLiteral("the fake input is busy");
    started = !refuse;
    return started;
  }
  void stop() override { started = false; }
  int sampleRate() const override { return kRate; }
  QString name() const override { return QStringLiteral("Fake input"); }

  // Delivers the samples in tenths of a second, as a sound card does; `upTo` seconds of them.
  void play(const std::vector<float>& samples, std::size_t& at, double upTo) {
    const auto end = std::min(samples.size(), std::size_t(upTo * kRate));
    for (; at < end; at += kRate / 10) {
      const auto n = std::min<std::size_t>(kRate / 10, end - at);
      emit samplesArrived(
          QList<float>(samples.begin() + qsizetype(at), samples.begin() + qsizetype(at + n)));
    }
  }

  bool refuse = false;
  bool started = false;
};

// The progress dialog's Cancel button, as the user clicks it.
void ClickCancel(QProgressDialog* progress) {
  QVERIFY(progress != nullptr);
  auto* button = progress->findChild<QPushButton*>();
  QVERIFY(button != nullptr);
  button->click();
}

}  // namespace

class AudioWindowTest : public QObject, public brx1::testing::WindowFixture {
  Q_OBJECT

  QTemporaryDir dir_;
  AudioActions* audio_ = nullptr;

  QString path(const QString& name) const { return dir_.filePath(name); }
  // The messages' texts, without their titles.
  QStringList warnings() const {
    QStringList texts;
    for (const QString& warning : dialogs().warnings) texts << warning.section('|', 1);
    return texts;
  }

 private slots:
  void init() {
    brx1::ui::WindowSurroundings surroundings;
    surroundings.soundInputs = [] { return QList<QAudioDevice>{QAudioDevice()}; };
    openWindow(std::move(surroundings), /*show=*/false);
    audio_ = form_->findChild<AudioActions*>();
    QVERIFY(audio_ != nullptr);
  }
  void cleanup() { closeWindow(); }

  void fileMenuOffersTheAudioItems() {
    const QList<QAction*> items = brx1::testing::Form1Controls(*form_).fileMenu()->actions();
    for (const char* name : {"MenuFileOpenRecording", "MenuFileListen", "MenuFileStopListening"})
      QVERIFY2(items.contains(FindControl<QAction>(*form_, name)), name);
    QVERIFY(!FindControl<QAction>(*form_, "MenuFileStopListening")->isEnabled());
  }

  // The start comes from the file's name; the pass date with it, since the input had no frames.
  void recordingAppendsItsBeaconsWithTheirTimes() {
    brx1::KeyedSpan span{};
    auto samples = brx1::MakeKeyedSignal(std::string("BRX1 ") + kPayload, Options(), 1, &span);
    const QString wav = path("pass_2026-12-13T12-34-50.wav");
    WriteWav(wav, samples);
    dialogs().fileName = wav;
    FindControl<QAction>(*form_, "MenuFileOpenRecording")->trigger();
    QVERIFY(audio_->progressDialog() != nullptr);
    QVERIFY(!FindControl<QAction>(*form_, "MenuFileOpenRecording")->isEnabled());
    QTRY_VERIFY(!audio_->isDecodingRecording());
    // 12:34:50 and the beacon's one second of lead: still 12:34.
    QCOMPARE(session_->text(), QByteArray("12:34 UTC BRX1 ") + kPayload + '\n');
    QCOMPARE(session_->frameCount(), 1);
    QCOMPARE(session_->passDate(),
             std::chrono::sys_days(std::chrono::year(2026) / std::chrono::December / 13));
    QTRY_VERIFY(audio_->progressDialog() == nullptr);
    QVERIFY(FindControl<QAction>(*form_, "MenuFileOpenRecording")->isEnabled());
    QVERIFY(brx1::testing::Form1Controls(*form_).statusLine()->text().contains("1 beacon"));
  }

  void recordingThatCannotBeReadLeavesTheInput() {
    const QString notAudio = path("log.wav");
    QFile file(notAudio);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("12:00 UTC BRX1 43CC40805A12300186A07F00\n");
    file.close();
    session_->setText("typed\n");
    QVERIFY(!audio_->openRecording(notAudio));
    QVERIFY(!audio_->openRecording(path("missing.ogg")));
    QCOMPARE(warnings().size(), 2);
    QVERIFY(warnings()[0].contains("log.wav"));
    QCOMPARE(session_->text(), QByteArray("typed\n"));
    QVERIFY(audio_->progressDialog() == nullptr);
  }

  // Cancel is final: a beacon the decode had already found, but not yet handed over, stays out.
  void cancelAppendsNothingMore() {
    auto samples = brx1::MakeKeyedSignal(
        std::string("BRX1 ") + kPayload + "   BRX1 " + kOtherPayload + "   BRX1 " + kPayload,
        Options(), 2);
    const QString wav = path("three.wav");
    WriteWav(wav, samples);
    session_->setText("before\n");
    int appends = 0;
    connect(session_.get(), &brx1::PassSession::framesAppended, this, [&] {
      if (++appends == 1) ClickCancel(audio_->progressDialog());
    });
    QVERIFY(audio_->openRecording(wav));
    QTRY_COMPARE(appends, 1);
    QVERIFY(!audio_->isDecodingRecording());
    QVERIFY(audio_->progressDialog() == nullptr);
    QTest::qWait(300);
    QCOMPARE(appends, 1);
    QCOMPARE(session_->text(), QByteArray("before\nBRX1 ") + kPayload + '\n');
    QVERIFY(brx1::testing::Form1Controls(*form_).statusLine()->text().contains("cancelled"));

    // Cancelled at once: the input is as it was.
    QVERIFY(audio_->openRecording(wav));
    ClickCancel(audio_->progressDialog());
    QTest::qWait(300);
    QCOMPARE(session_->text(), QByteArray("before\nBRX1 ") + kPayload + '\n');
  }

  // Each beacon is appended while the input is heard, within three seconds of its end, and the
  // status line shows the tone and the level.
  void listeningAppendsEachBeaconAsItEnds() {
    brx1::KeyedSignalOptions options = Options();
    options.tailSeconds = 6;
    brx1::KeyedSpan span{};
    auto samples = brx1::MakeKeyedSignal(std::string("BRX1 ") + kPayload, options, 3, &span);
    auto* source = new FakeSource;
    dialogs().soundSourceAnswer = [source] { return std::unique_ptr<FakeSource>(source); };
    FindControl<QAction>(*form_, "MenuFileListen")->trigger();
    QVERIFY(audio_->isListening());
    QVERIFY(source->started);
    QVERIFY(FindControl<QAction>(*form_, "MenuFileStopListening")->isEnabled());
    QVERIFY(!FindControl<QAction>(*form_, "MenuFileListen")->isEnabled());

    std::size_t at = 0;
    // Three seconds into the beacon: its tone, and its level (keyed at 15 dB in 500 Hz).
    source->play(samples, at, span.startSeconds + 3);
    QTest::qWait(600);  // the status line's next look
    const QString status = brx1::testing::Form1Controls(*form_).statusLine()->text();
    QVERIFY2(QRegularExpression("^Listening to Fake input: tone (69\\d|70\\d) Hz, signal 1[3-7] dB")
                 .match(status)
                 .hasMatch(),
             qPrintable(status));
    source->play(samples, at, span.endSeconds + 3);
    const QByteArray line = QByteArray(" UTC BRX1 ") + kPayload + '\n';
    QVERIFY2(session_->text().endsWith(line), session_->text().constData());
    QCOMPARE(session_->frameCount(), 1);

    // Seconds of noise after the beacon: the level shown is the beacon's, said to be past.
    std::vector<float> noise;
    for (int i = 0; i < 6; ++i)
      noise.insert(noise.end(), samples.begin(), samples.begin() + kRate * 9 / 10);
    std::size_t noiseAt = 0;
    source->play(noise, noiseAt, 5.4);
    QTest::qWait(600);
    const QString quiet = brx1::testing::Form1Controls(*form_).statusLine()->text();
    // (The status line shortens a long text in its middle.)
    QVERIFY2(QRegularExpression("signal 1[3-7] dB \\d+ s ago, 1 beacon").match(quiet).hasMatch(),
             qPrintable(quiet));

    FindControl<QAction>(*form_, "MenuFileStopListening")->trigger();
    QVERIFY(!audio_->isListening());
    QVERIFY(FindControl<QAction>(*form_, "MenuFileListen")->isEnabled());
    QVERIFY(brx1::testing::Form1Controls(*form_).statusLine()->text().startsWith(
        "Stopped listening to Fake input"));
  }

  void listenSaysWhyItCannot() {
    // No sound input at all (a machine without a sound card, or a headless one).
    brx1::ui::WindowSurroundings surroundings;
    surroundings.soundInputs = [] { return QList<QAudioDevice>(); };
    form_->setSurroundings(std::move(surroundings));
    bool asked = false;
    dialogs().soundSourceAnswer = [&asked] {
      asked = true;
      return std::unique_ptr<brx1::SoundSource>();
    };
    FindControl<QAction>(*form_, "MenuFileListen")->trigger();
    QVERIFY(!warnings().isEmpty());
    QVERIFY(warnings().last().startsWith("No sound input was found"));
    QVERIFY(!asked);  // nothing to choose among
    QVERIFY(!audio_->isListening());

    // An input that will not start.
    auto source = std::make_unique<FakeSource>();
    source->refuse = true;
    QVERIFY(!audio_->listen(std::move(source)));
    QVERIFY(warnings().last().contains("busy"));
    QVERIFY(FindControl<QAction>(*form_, "MenuFileListen")->isEnabled());
  }
};

QTEST_MAIN(AudioWindowTest)
#include "audio_window_test.moc"
