// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/sharing_actions.h"

#include <QAction>
#include <QSignalBlocker>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "decode/pass_scan.h"
#include "session/pass_session.h"
#include "sharing/share_key.h"
#include "sharing/share_store.h"
#include "sharing/sharing_service.h"
#include "ui/sharing_dialogs.h"
#include "ui/utc_dates.h"

namespace brx1::ui {

// The object is a child of the window and the four items are children of this object, so all of
// them go with it. framesReset runs last so that frames already in the session count as seen and
// never reach live sharing.
SharingActions::SharingActions(PassSession& session, Dialogs* dialogs, QWidget* window)
    : QObject(window),
      session_(session),
      tables_(session.tables()),
      dialogs_(dialogs),
      window_(window),
      shareAction_(new QAction(tr("&Share new frames"), this)),
      shareLogAction_(new QAction(tr("Share frames of this &log…"), this)),
      sharingStatusAction_(new QAction(tr("Sharing st&atus…"), this)),
      stationAction_(new QAction(tr("S&tation…"), this)) {
  shareAction_->setObjectName(QStringLiteral("MenuOptionsShare"));
  shareLogAction_->setObjectName(QStringLiteral("MenuFileShareLog"));
  sharingStatusAction_->setObjectName(QStringLiteral("MenuOptionsSharingStatus"));
  stationAction_->setObjectName(QStringLiteral("MenuOptionsStation"));
  // Only "Share new frames" is checkable. Its toggled signal drives sharingToggled, so any
  // setChecked call would also start or stop sharing unless a QSignalBlocker silences it.
  shareAction_->setCheckable(true);
  connect(shareAction_, &QAction::toggled, this, &SharingActions::sharingToggled);
  connect(shareLogAction_, &QAction::triggered, this, &SharingActions::chooseLogToShare);
  connect(sharingStatusAction_, &QAction::triggered, this, &SharingActions::showSharingStatus);
  connect(stationAction_, &QAction::triggered, this, &SharingActions::chooseStation);
  // The session's two signals keep liveFramesSeen_ and the log item's enabled state current.
  connect(&session_, &PassSession::reset, this, &SharingActions::framesReset);
  connect(&session_, &PassSession::framesAppended, this, &SharingActions::framesAppended);
  framesReset();
}

SharingActions::~SharingActions() = default;

QList<QAction*> SharingActions::optionsActions() const {
  return {shareAction_, sharingStatusAction_, stationAction_};
}

void SharingActions::setSurroundings(const WindowSurroundings& surroundings) {
  surroundings_ = surroundings;
}

// The keys and file are kept before the check, because later toggles and stationFile read them.
// Any running service is stopped first. The check mark is then set with signals blocked, so
// sharingToggled does not run and warn a second time, and the service is started here directly.
// For example, if sharing is requested without a valid station, the problem goes to the status
// line once, the item stays unchecked and no dialog opens.
void SharingActions::applySettings(const SharingKeys& keys, const QString& settingsFile) {
  keys_ = keys;
  settingsFile_ = settingsFile;
  const SharingSettings sharing = CheckSharing(keys_);
  if (sharing.requested && !sharing.station) {
    // Said once, here: the item stays off until the user fixes conf.ini or asks again.
    emit status(sharing.problem);
  }
  stopSharing();
  const QSignalBlocker quiet(shareAction_);
  shareAction_->setChecked(sharing.requested && sharing.station);
  if (shareAction_->isChecked()) startSharing(*sharing.station);
}

void SharingActions::framesReset() {
  // An edit, an opened log or a new pass scan: what the input holds now is not new.
  liveFramesSeen_ = tables_.FrameCount;
  shareLogAction_->setEnabled(tables_.FrameCount > 0);
}

void SharingActions::framesAppended(int first) {
  shareLogAction_->setEnabled(tables_.FrameCount > 0);
  // Live sharing takes the frames that arrive, and only those (never a log opened or pasted),
  // once their lines have ended: a line still arriving may yet change.
  liveFramesSeen_ = std::min(liveFramesSeen_, first - 1);
  const int ended = session_.framesOnEndedLines();
  if (ended > liveFramesSeen_) {
    // The mark advances even while the item is unchecked, so frames that arrived while sharing was
    // off are not sent later when it is turned on.
    const int from = std::exchange(liveFramesSeen_, ended) + 1;
    if (shareAction_->isChecked()) submitToSharing(from, ended);
  }
}

// Unchecking stops the service. Checking reruns CheckSharing on keys_. Without a station the check
// is undone with signals blocked, because otherwise this slot would run again with false, and a
// dialog explains why.
void SharingActions::sharingToggled(bool on) {
  if (!on) {
    stopSharing();
    return;
  }
  const SharingSettings sharing = CheckSharing(keys_);
  if (!sharing.station) {
    {
      const QSignalBlocker quiet(shareAction_);
      shareAction_->setChecked(false);
    }
    warnNoStation(tr("Share new frames"), sharing.problem);
    return;
  }
  startSharing(*sharing.station);
}

void SharingActions::warnNoStation(const QString& title, const QString& problem) {
  const QString text = tr("%1\n\nSet the station with Options › Station…, or correct %2.")
                           .arg(problem, stationFile());
  dialogs_->warn(window_, title, text);
}

QString SharingActions::stationFile() const {
  // A station file named by the surroundings wins; otherwise the conf.ini given to applySettings
  // is used.
  return surroundings_.stationFile.isEmpty() ? settingsFile_ : surroundings_.stationFile;
}

// Counts the frames to offer in the confirmation. A frame counts if it has a full time, lacks
// kRepeat, and IsSharedPayload accepts its upper-cased payload. FrameTable is 1-based and the
// times vector 0-based, hence n - 1. fullTimes is expected to hold an entry for each frame.
void SharingActions::chooseLogToShare() {
  const QString title = tr("Share frames of this log");
  const SharingSettings sharing = CheckSharing(keys_);
  if (!sharing.station) {
    warnNoStation(title, sharing.problem);
    return;
  }
  // Frames that can be shared whatever the date: a valid payload, not a repeat, with a stamp.
  const std::vector<std::optional<UtcTime>>& times = session_.fullTimes();
  int count = 0;
  for (int n = 1; n <= tables_.FrameCount; ++n) {
    const FrameView frame = tables_.FrameTable[n];
    std::string payload(frame.Payload());
    for (char& c : payload) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (times[static_cast<std::size_t>(n - 1)] && !(frame.Flags() & kRepeat) &&
        IsSharedPayload(payload))
      ++count;
  }
  if (count == 0) {
    emit status(tr("No frame of this log can be shared: none has a valid payload and a time"));
    return;
  }
  // The dialog returns nullopt on cancel. A date other than the pass date is emitted before
  // submitToSharing reads fullTimes.
  const QDate offered = ToQDate(session_.passDate());
  const QString server = sharing.station->serverUrl.toString();
  const std::optional<QDate> date = dialogs_->confirmShareLog(window_, count, offered, server);
  if (!date || !date->isValid()) return;
  if (*date != offered) emit passDateChosen(ToUtcDate(*date));
  // A service is started if none runs, but the item stays unchecked, so framesAppended still
  // submits no live frames to it.
  if (sharing_ == nullptr) startSharing(*sharing.station);
  // The whole log goes, including frames the count above left out. Each frame carries its optional
  // time and repeat flag.
  submitToSharing(1, tables_.FrameCount);
}

// The dialog returns nullopt on cancel. An absent key is written as an empty value, except
// SIDS_URL, which falls back to kDefaultSidsUrl so the file always names a server.
void SharingActions::chooseStation() {
  std::optional<SharingKeys> keys = dialogs_->station(window_, keys_);
  if (!keys) return;
  const QString path = stationFile();
  const Result<> written =
      WriteSettingsKeys(path, {
                                  {"CALLSIGN", keys->callsign.value_or(QByteArray())},
                                  {"LATITUDE", keys->latitude.value_or(QByteArray())},
                                  {"LONGITUDE", keys->longitude.value_or(QByteArray())},
                                  {"NORAD_ID", keys->noradId.value_or(QByteArray())},
                                  {"SIDS_URL", keys->sidsUrl.value_or(QByteArray(kDefaultSidsUrl))},
                              });
  // If the write fails, keys_ keeps the old station.
  if (!written) {
    dialogs_->warn(window_, tr("Station"), QString::fromStdString(written.error().message));
    return;
  }
  // The dialog has no share key, so it is carried over from keys_; saving a station does not
  // change whether sharing is requested.
  keys->share = keys_.share;
  if (!keys->sidsUrl) keys->sidsUrl = QByteArray(kDefaultSidsUrl);
  keys_ = *keys;
  emit stationSaved(keys_);
  // In effect at once: a running service starts again with the new station.
  const SharingSettings sharing = CheckSharing(keys_);
  // Only a running service is restarted. While sharing is off, saving a station does not start it.
  if (sharing_ != nullptr && sharing.station) startSharing(*sharing.station);
  // The path is passed separately so the status bar can shorten the path rather than the whole
  // text.
  emit status(tr("Station saved in %1").arg(path), path);
}

void SharingActions::showSharingStatus() {
  SharingStatusSource source;
  std::shared_ptr<ShareStore> store;
  if (sharing_ != nullptr) {
    // Each lambda reads sharing_ when it is called, not when the dialog opens.
    source.unsentFrames = [this] {
      return sharing_ ? sharing_->unsentFrames() : std::vector<StoredFrame>();
    };
    source.retryNow = [this](std::span<const std::int64_t> ids) {
      if (sharing_) sharing_->retryNow(ids);
    };
    source.forget = [this](std::span<const std::int64_t> ids) {
      if (sharing_) sharing_->forget(ids);
    };
  } else {
    // Sharing is off: the store alone; a frame set to retry goes with the next service.
    store = std::make_shared<ShareStore>(surroundings_.sharingStoreFolder.isEmpty()
                                             ? DefaultShareFolder()
                                             : surroundings_.sharingStoreFolder);
    source.unsentFrames = [store] { return store->unsentFrames(); };
    // What the service would report of a store it cannot write, the status line says here.
    const auto report = [this](const Result<>& written) {
      if (!written) emit status(QString::fromStdString(written.error().message));
    };
    source.retryNow = [store, report](std::span<const std::int64_t> ids) {
      report(store->retryNow(ids));
    };
    source.forget = [store, report](std::span<const std::int64_t> ids) {
      report(store->forget(ids));
    };
  }
  SharingStatusDialog dialog(std::move(source), window_);
  dialog.exec();
  // After the dialog closes, the counters are offered again; showSharingCounters drops them if the
  // text is unchanged.
  if (sharing_ != nullptr) showSharingCounters(sharing_->counters());
}

// stopSharing first keeps at most one service at a time. The store folder is read here, so a later
// setSurroundings leaves a running service's folder alone.
void SharingActions::startSharing(const SharingStation& station) {
  stopSharing();
  SharingOptions options;
  options.storeFolder = surroundings_.sharingStoreFolder;
  sharing_ = new SharingService(station, options, this);
  connect(sharing_, &SharingService::countersChanged, this, &SharingActions::showSharingCounters);
  connect(sharing_, &SharingService::frameRejected, this,
          [this](const QString& key, const QString& reason) {
            emit status(tr("The server refused frame %1: %2").arg(key, reason));
          });
  connect(sharing_, &SharingService::storeError, this,
          [this](const Error& error) { emit status(QString::fromStdString(error.message)); });
  connect(sharing_, &SharingService::warning, this,
          [this](const QString& message) { emit status(message); });
  sharing_->start();
}

void SharingActions::stopSharing() {
  // Queued frames stay on disk: the next start of either program sends them.
  delete sharing_;
  sharing_ = nullptr;
  // Clearing the last text makes the next service's first counters show even if their text is the
  // same.
  sharingStatus_.clear();
}

// The range is clamped to 1..FrameCount, and the reserve size is floored at zero so first > last
// cannot wrap to a huge size_t. For example, first 41 and last 43 give three frames; an empty
// range still calls submit with an empty vector.
void SharingActions::submitToSharing(int first, int last) {
  if (sharing_ == nullptr) return;
  const std::vector<std::optional<UtcTime>>& times = session_.fullTimes();
  std::vector<ShareFrame> frames;
  last = std::min(last, tables_.FrameCount);
  frames.reserve(static_cast<std::size_t>(std::max(last - first + 1, 0)));
  for (int n = std::max(first, 1); n <= last; ++n) {
    const FrameView frame = tables_.FrameTable[n];
    frames.push_back({std::string(frame.Payload()), times[static_cast<std::size_t>(n - 1)],
                      (frame.Flags() & kRepeat) != 0});
  }
  sharing_->submit(frames);
}

void SharingActions::showSharingCounters(const SharingCounters& counters) {
  // Only news: the same counts again would hide another status for nothing.
  const QString text = SharingStatusText(counters);
  // Identical counts are dropped, since repeating them would only overwrite another status
  // message.
  if (text == sharingStatus_) return;
  sharingStatus_ = text;
  emit status(text);
}

}  // namespace brx1::ui
