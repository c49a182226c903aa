// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/share_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "sharing/old_share_files.h"
#include "sharing/printable_reason.h"

namespace brx1 {
namespace {

// How long a change waits for another program's transaction. Transactions here take
// milliseconds; a lock held longer belongs to a program that hangs, and the change then fails
// (and is reported) rather than waiting for ever.
constexpr int kBusyTimeoutMs = 10000;

// `state` holds the FrameState numbers 0 to 3. UNIQUE(norad, time_s, payload) is the ShareKey, and
// it is what turns a repeat into a conflict for the ON CONFLICT clauses of add and the import.
// claim_pid and claim_token are set only while state is 1; every statement here that leaves state
// 1 clears them. The index serves the due-frame query and the MIN(next_try_ms) queries.
constexpr std::string_view kSchema = R"(
CREATE TABLE IF NOT EXISTS frames(
  id INTEGER PRIMARY KEY,
  norad INTEGER NOT NULL,
  time_s INTEGER NOT NULL,
  payload TEXT NOT NULL,
  url TEXT NOT NULL,
  body BLOB NOT NULL,
  state INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  next_try_ms INTEGER NOT NULL DEFAULT 0,
  server_wait INTEGER NOT NULL DEFAULT 0,
  changed_ms INTEGER NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  claim_pid INTEGER NOT NULL DEFAULT 0,
  claim_token TEXT NOT NULL DEFAULT '',
  UNIQUE(norad, time_s, payload));
CREATE INDEX IF NOT EXISTS frames_waiting ON frames(state, next_try_ms);
CREATE TABLE IF NOT EXISTS store_info(name TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

// The order is the column numbering rowOf reads (0 = id … 11 = reason); a change here needs the
// same change there.
constexpr std::string_view kColumns =
    "id, norad, time_s, payload, url, body, state, attempts, next_try_ms, server_wait, changed_ms, "
    "reason";

// The order matters: importOldFiles reads them into texts[0..2] and passes those as queue, sent
// and rejected.
constexpr const char* kOldFiles[] = {"queue.txt", "sent.txt", "rejected.txt"};

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// Stored as time_s; rowOf reads it back with std::chrono::seconds.
std::int64_t Seconds(UtcTime time) {
  return time.time_since_epoch().count();
}

// The text after the process name in /proc/<pid>/stat, whose 20th field (the 22nd of the line)
// is the start time in clock ticks since boot.
std::optional<std::string> StartTime(std::int64_t pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // At most 4096 bytes, ample for one stat line.
  const QByteArray stat = file.read(4096);
  // The process name sits in parentheses and may itself hold spaces or ')', so the last ')' is
  // used; mid(close + 2) skips ") ", leaving the state as fields[0] and the start time as
  // fields[19].
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  // A short or odd line gives none, and the claim token is then empty.
  if (fields.size() < 20) return std::nullopt;
  return fields[19].toStdString();
}

// Read once per process and cached; empty when the file cannot be opened.
std::string BootId() {
  static const std::string id = [] {
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string();
  }();
  return id;
}

}  // namespace

QString DefaultShareFolder() {
  // By name, not the application's own data folder, so that both programs share it.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/brx1-decoder");
}

ClaimOwner ThisProcess() {
  const std::int64_t pid = ::getpid();
  const std::optional<std::string> start = StartTime(pid);
  // The token is "<boot id>:<start ticks>", the same text IsRunning rebuilds for a live pid.
  return {pid, start ? BootId() + ':' + *start : std::string()};
}

bool IsRunning(const ClaimOwner& owner) {
  // Rows with claim_pid 0 are unclaimed ones, so pid 0 or less never counts as running.
  if (owner.pid <= 0) return false;
  const std::optional<std::string> start = StartTime(owner.pid);
  // Another boot, another pid, or a pid that a new process took: the claimant is gone.
  return start && owner.token == BootId() + ':' + *start;
}

// The store is open only when every step below succeeds; each failure records openError_ and
// returns with open_ false, which every public call then returns or treats as empty.
ShareStore::ShareStore(const QString& folder, ClaimOwner owner) : owner_(std::move(owner)) {
  // ":memory:" goes to SQLite as the path itself: no folder, no file modes and no import of old
  // files.
  const bool inMemory = folder == u":memory:";
  if (inMemory) {
    path_ = folder;
  } else {
    path_ = folder + u'/' + QLatin1StringView(kShareStoreFile);
    // The callsign, the station's place and its frames are the user's business only.
    if (!QDir().mkpath(folder)) {
      openError_ = {Error::Kind::Unwritable,
                    folder.toStdString(),
                    {},
                    {},
                    QStringLiteral("cannot create %1").arg(folder).toStdString()};
      return;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray name = QFile::encodeName(path_);
    // The file is created 0600 before SQLite opens it, so the database never exists with the wider
    // mode of the umask; fchmod narrows a file that already existed. A failure here is left for
    // SqliteDb to report.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    }
  }
  db_ = SqliteDb(path_);
  if (!db_.isOpen()) {
    openError_ = {Error::Kind::Unreadable,
                  path_.toStdString(),
                  {},
                  db_.error().toStdString(),
                  QStringLiteral("cannot open %1: %2").arg(path_, db_.error()).toStdString()};
    return;
  }
  // A locked database makes statements on this connection wait up to kBusyTimeoutMs before
  // failing.
  sqlite3_busy_timeout(db_.handle(), kBusyTimeoutMs);
  // WAL: readers never wait for the writer; NORMAL: a commit is safe from a crash of the program
  // (the frames survive kill -9), and only the last commits may go with a power cut.
  if (!db_.exec("PRAGMA journal_mode=WAL") || !db_.exec("PRAGMA synchronous=NORMAL") ||
      !db_.exec(kSchema) || !prepare()) {
    openError_ = fail("open");
    return;
  }
  open_ = true;
  // After open_ is set, because importOldTexts returns openError_ otherwise; a failed import
  // leaves the store open and the old files in place.
  if (!inMemory) importOldFiles(folder);
}

// The verb "read" gives Unreadable, any other Unwritable; e.g. "cannot write <path>: <reason>".
// The reason is db_.error() at this moment, so fail must be called before another statement
// replaces it.
Error ShareStore::fail(const char* doing) const {
  const QString reason = db_.error();
  return {std::string_view(doing) == "read" ? Error::Kind::Unreadable : Error::Kind::Unwritable,
          path_.toStdString(),
          {},
          reason.toStdString(),
          QStringLiteral("cannot %1 %2: %3")
              .arg(QLatin1StringView(doing), path_, reason)
              .toStdString()};
}

// Prepared once per connection and reused with reset and bind; the ?n numbers must match the bind
// calls below. One invalid statement fails the open.
bool ShareStore::prepare() {
  sqlite3* db = db_.handle();
  // A new row starts in state 1 claimed by this program, so no other program can claim it between
  // storing and posting; on a conflict the existing row stays untouched and changes() is 0.
  insert_ = SqliteStatement(
      db,
      "INSERT INTO frames(norad, time_s, payload, url, body, state, changed_ms, claim_pid, "
      "claim_token) VALUES(?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?8) ON CONFLICT DO NOTHING");
  stateByKey_ = SqliteStatement(
      db, "SELECT id, state FROM frames WHERE norad=?1 AND time_s=?2 AND payload=?3");
  // One row per distinct owner holding a claim, so IsRunning runs once per owner, not per frame.
  claimsHeld_ =
      SqliteStatement(db, "SELECT DISTINCT claim_pid, claim_token FROM frames WHERE state=1");
  // Same SQL as release_, but bound to the owners found gone instead of to this program.
  freeClaims_ = SqliteStatement(db,
                                "UPDATE frames SET state=0, claim_pid=0, claim_token='' "
                                "WHERE state=1 AND claim_pid=?1 AND claim_token=?2");
  // Due: queued, and either its next try has come or it has no server wait and changed before ?2.
  // With ?2 = 0 the second part never matches, since changed_ms is never below 0, so every pause
  // is honoured. Earliest next try first, id breaks ties.
  dueFrames_ =
      SqliteStatement(db, "SELECT " + std::string(kColumns) +
                              " FROM frames WHERE state=0 AND (next_try_ms<=?1 OR (server_wait=0 "
                              "AND changed_ms<?2)) ORDER BY next_try_ms, id LIMIT ?3");
  claim_ =
      SqliteStatement(db, "UPDATE frames SET state=1, claim_pid=?2, claim_token=?3 WHERE id=?1");
  // The state=1 and owner conditions make the change a no-op when this program no longer holds the
  // claim (freed as gone, or taken by another program); the step still reports ok. ?6 adds 0 or 1
  // to attempts.
  setState_ =
      SqliteStatement(db,
                      "UPDATE frames SET state=?2, next_try_ms=?3, server_wait=?4, reason=?5, "
                      "attempts=attempts+?6, changed_ms=?7, claim_pid=0, claim_token='' "
                      "WHERE id=?1 AND state=1 AND claim_pid=?8 AND claim_token=?9");
  release_ = SqliteStatement(db,
                             "UPDATE frames SET state=0, claim_pid=0, claim_token='' "
                             "WHERE state=1 AND claim_pid=?1 AND claim_token=?2");
  return insert_.isValid() && stateByKey_.isValid() && claimsHeld_.isValid() &&
         freeClaims_.isValid() && dueFrames_.isValid() && claim_.isValid() && setState_.isValid() &&
         release_.isValid();
}

// Column numbers follow kColumns.
StoredFrame ShareStore::rowOf(const SqliteStatement& row) const {
  StoredFrame frame;
  frame.id = row.integer(0);
  frame.key.noradId = static_cast<int>(row.integer(1));
  frame.key.time = UtcTime(std::chrono::seconds(row.integer(2)));
  frame.key.payload = std::string(row.text(3));
  // The URL is stored as its encoded bytes and parsed back strictly.
  frame.request.url = QUrl::fromEncoded(row.blob(4), QUrl::StrictMode);
  frame.request.body = row.blob(5);
  frame.state = static_cast<FrameState>(row.integer(6));
  frame.attempts = static_cast<int>(row.integer(7));
  frame.nextTryMs = row.integer(8);
  frame.serverWait = row.integer(9) != 0;
  frame.changedMs = row.integer(10);
  const std::string_view reason = row.text(11);
  frame.reason = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
  return frame;
}

// The whole batch is one transaction; every early return leaves it uncommitted, so a failed batch
// stores nothing.
Result<std::vector<ShareStore::AddResult>> ShareStore::add(std::span<const NewFrame> frames,
                                                           std::int64_t nowMs) {
  if (!open_) return openError_;
  SqliteTransaction transaction(db_);
  if (!transaction.began()) return fail("write");
  std::vector<AddResult> results;
  results.reserve(frames.size());
  for (const NewFrame& frame : frames) {
    // Reset before each rebinding, since the same prepared statement serves every frame.
    insert_.reset();
    insert_.bind(1, frame.key.noradId)
        .bind(2, Seconds(frame.key.time))
        .bind(3, frame.key.payload)
        .bind(4, frame.request.url.toEncoded())
        .bind(5, frame.request.body)
        .bind(6, nowMs)
        .bind(7, owner_.pid)
        .bind(8, owner_.token);
    insert_.step();
    if (!insert_.ok()) return fail("write");
    // One changed row means the frame was new, and last_insert_rowid is its id; otherwise the key
    // already existed and its row is looked up.
    if (db_.changes() == 1) {
      results.push_back({Added::kClaimed, sqlite3_last_insert_rowid(db_.handle())});
      continue;
    }
    stateByKey_.reset();
    stateByKey_.bind(1, frame.key.noradId)
        .bind(2, Seconds(frame.key.time))
        .bind(3, frame.key.payload);
    if (!stateByKey_.step()) return fail("read");
    // States 0 and 1 both report kQueuedBefore. E.g. the same frame twice in one batch: the first
    // is kClaimed, the second kQueuedBefore with the same id, because the row is now in state 1.
    const auto state = static_cast<FrameState>(stateByKey_.integer(1));
    results.push_back({state == FrameState::kSent       ? Added::kSentBefore
                       : state == FrameState::kRejected ? Added::kRejectedBefore
                                                        : Added::kQueuedBefore,
                       stateByKey_.integer(0)});
  }
  // Reset so the SELECT is not left active when the transaction commits.
  stateByKey_.reset();
  if (!transaction.commit()) return fail("write");
  return results;
}

// Dead claims are freed first, in the same transaction, so their frames are queued again and can
// be claimed by this very call.
Result<std::vector<StoredFrame>> ShareStore::claimDue(std::int64_t nowMs, int limit,
                                                      std::int64_t ignoreBackOffBeforeMs) {
  if (!open_) return openError_;
  SqliteTransaction transaction(db_);
  if (!transaction.began()) return fail("write");
  // Claims of programs that ended without giving them back (killed, crashed) are free at once.
  std::vector<ClaimOwner> gone;
  claimsHeld_.reset();
  while (claimsHeld_.step()) {
    ClaimOwner owner{claimsHeld_.integer(0), std::string(claimsHeld_.text(1))};
    // This program's own claims are never taken as gone, whatever /proc says.
    if ((owner.pid != owner_.pid || owner.token != owner_.token) && !IsRunning(owner))
      gone.push_back(std::move(owner));
  }
  // step() ends on both the last row and an error; ok() tells the two apart.
  if (!claimsHeld_.ok()) return fail("read");
  claimsHeld_.reset();
  for (const ClaimOwner& owner : gone) {
    freeClaims_.reset();
    freeClaims_.bind(1, owner.pid).bind(2, owner.token);
    freeClaims_.step();
    if (!freeClaims_.ok()) return fail("write");
  }
  std::vector<StoredFrame> claimed;
  dueFrames_.reset();
  dueFrames_.bind(1, nowMs).bind(2, ignoreBackOffBeforeMs).bind(3, std::int64_t{limit});
  while (dueFrames_.step()) claimed.push_back(rowOf(dueFrames_));
  if (!dueFrames_.ok()) return fail("read");
  dueFrames_.reset();
  for (StoredFrame& frame : claimed) {
    claim_.reset();
    claim_.bind(1, frame.id).bind(2, owner_.pid).bind(3, owner_.token);
    claim_.step();
    if (!claim_.ok()) return fail("write");
    // The copy was read in state 0; it is set to match the row it now claims.
    frame.state = FrameState::kSending;
  }
  if (!transaction.commit()) return fail("write");
  return claimed;
}

// A single statement commits on its own. If this program no longer holds the claim, nothing
// changes and the call still returns success.
Result<> ShareStore::setState(std::int64_t id, std::int64_t nowMs, FrameState state,
                              std::int64_t nextTryMs, bool serverWait, const QString& reason,
                              bool countAttempt) {
  if (!open_) return openError_;
  setState_.reset();
  setState_.bind(1, id)
      .bind(2, static_cast<std::int64_t>(state))
      .bind(3, nextTryMs)
      .bind(4, std::int64_t{serverWait})
      .bind(5, Utf8(reason))
      .bind(6, std::int64_t{countAttempt})
      .bind(7, nowMs)
      .bind(8, owner_.pid)
      .bind(9, owner_.token);
  // One statement is one transaction of its own.
  setState_.step();
  const bool ok = setState_.ok();
  setState_.reset();
  if (!ok) return fail("write");
  return {};
}

Result<> ShareStore::markSent(std::int64_t id, std::int64_t nowMs) {
  // Sent and rejected frames get next_try_ms 0 and no server wait; the post still counts as an
  // attempt.
  return setState(id, nowMs, FrameState::kSent, 0, false, {}, true);
}

Result<> ShareStore::markRejected(std::int64_t id, std::int64_t nowMs, const QString& reason) {
  return setState(id, nowMs, FrameState::kRejected, 0, false, reason, true);
}

Result<> ShareStore::markRetry(std::int64_t id, std::int64_t nowMs, std::int64_t nextTryMs,
                               bool serverWait, const QString& reason) {
  // With serverWait true the frame is left out of claimDue's ignore-back-off path, so even a run
  // that tries each frame once waits for nextTryMs.
  return setState(id, nowMs, FrameState::kQueued, nextTryMs, serverWait, reason, true);
}

// Every state-1 row with this pid and token goes back to state 0; next_try_ms is left as it was,
// which for a frame just added is 0.
Result<> ShareStore::releaseClaims() {
  if (!open_) return openError_;
  release_.reset();
  release_.bind(1, owner_.pid).bind(2, owner_.token);
  release_.step();
  const bool ok = release_.ok();
  release_.reset();
  if (!ok) return fail("write");
  return {};
}

// Prepared on each call. Sent frames (state 2) are left out; a failing step ends the loop,
// returning the rows read so far.
std::vector<StoredFrame> ShareStore::unsentFrames(int limit) {
  std::vector<StoredFrame> frames;
  if (!open_) return frames;
  SqliteStatement select(db_.handle(), "SELECT " + std::string(kColumns) +
                                           " FROM frames WHERE state IN (0, 1, 3) ORDER BY "
                                           "time_s DESC, id DESC LIMIT ?1");
  select.bind(1, std::int64_t{limit});
  while (select.step()) frames.push_back(rowOf(select));
  return frames;  // a read that failed shows what it read
}

// Only queued or rejected rows change: a frame being posted or already sent is left as it is, and
// an unknown id changes nothing. A rejected frame becomes queued and due at once, keeping its
// attempts and reason.
Result<> ShareStore::retryNow(std::span<const std::int64_t> ids) {
  if (!open_) return openError_;
  SqliteTransaction transaction(db_);
  SqliteStatement update(db_.handle(),
                         "UPDATE frames SET state=0, next_try_ms=0, server_wait=0 "
                         "WHERE id=?1 AND state IN (0, 3)");
  if (!transaction.began() || !update.isValid()) return fail("write");
  for (const std::int64_t id : ids) {
    update.reset();
    update.bind(1, id);
    update.step();
    if (!update.ok()) return fail("write");
  }
  if (!transaction.commit()) return fail("write");
  return {};
}

// Sent rows also stay, so the record that stops a second post cannot be forgotten here.
Result<> ShareStore::forget(std::span<const std::int64_t> ids) {
  if (!open_) return openError_;
  SqliteTransaction transaction(db_);
  // A frame another program is posting stays: its answer is on the way.
  SqliteStatement remove(db_.handle(), "DELETE FROM frames WHERE id=?1 AND state IN (0, 3)");
  if (!transaction.began() || !remove.isValid()) return fail("write");
  for (const std::int64_t id : ids) {
    remove.reset();
    remove.bind(1, id);
    remove.step();
    if (!remove.ok()) return fail("write");
  }
  if (!transaction.commit()) return fail("write");
  return {};
}

// One query, four subqueries. Only state 0 is counted as queued. With no queued frame MIN gives
// NULL, and with no queued frame holding a reason the last subquery gives NULL.
ShareStore::Summary ShareStore::summary() {
  Summary summary;
  if (!open_) return summary;
  SqliteStatement counts(db_.handle(),
                         "SELECT (SELECT COUNT(*) FROM frames WHERE state=0), "
                         "(SELECT COUNT(*) FROM frames WHERE state=3), "
                         "(SELECT MIN(next_try_ms) FROM frames WHERE state=0), "
                         "(SELECT reason FROM frames WHERE state=0 AND reason<>'' "
                         "ORDER BY changed_ms DESC LIMIT 1)");
  // A failed step returns the Summary still zeroed.
  if (counts.step()) {
    summary.queued = static_cast<int>(counts.integer(0));
    summary.rejected = static_cast<int>(counts.integer(1));
    summary.nextTryMs = counts.integer(2);
    const std::string_view reason = counts.text(3);
    summary.lastReason = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
  }
  return summary;
}

std::optional<std::int64_t> ShareStore::nextDueMs() {
  if (!open_) return std::nullopt;
  SqliteStatement select(db_.handle(), "SELECT MIN(next_try_ms) FROM frames WHERE state=0");
  // isNull tells no queued frame apart from a queued frame whose next try is 0.
  if (!select.step() || select.isNull(0)) return std::nullopt;
  return select.integer(0);
}

std::optional<FrameState> ShareStore::stateOf(const ShareKey& key) {
  if (!open_) return std::nullopt;
  // Reset before and after, as add uses the same statement; none means an unknown key or a failed
  // read alike.
  stateByKey_.reset();
  stateByKey_.bind(1, key.noradId).bind(2, Seconds(key.time)).bind(3, key.payload);
  std::optional<FrameState> state;
  if (stateByKey_.step()) state = static_cast<FrameState>(stateByKey_.integer(1));
  stateByKey_.reset();
  return state;
}

// The precedence comes from the loop order and the conflict clauses: sent keys are inserted or
// overwrite any row to state 2 (clearing a claim), refusals and queued frames are inserted only
// when absent. E.g. a key in all three files ends sent; one in the refusals and the queue ends
// rejected. Imported sent and rejected rows have an empty URL and body. Queued rows keep
// next_try_ms at its default 0, so they are due at once.
Result<> ShareStore::importOldTexts(QByteArrayView queue, QByteArrayView sent,
                                    QByteArrayView rejected, std::int64_t nowMs) {
  if (!open_) return openError_;
  SqliteTransaction transaction(db_);
  // Sent wins over a refusal, and both over the queue: the old files were written in that order
  // of trust, and a crash between two of them left the frame in both.
  SqliteStatement markSent(db_.handle(),
                           "INSERT INTO frames(norad, time_s, payload, url, body, state, "
                           "changed_ms) VALUES(?1, ?2, ?3, '', x'', 2, ?4) "
                           "ON CONFLICT DO UPDATE SET state=2, claim_pid=0, claim_token=''");
  SqliteStatement addRejected(db_.handle(),
                              "INSERT INTO frames(norad, time_s, payload, url, body, state, "
                              "changed_ms, reason, attempts) VALUES(?1, ?2, ?3, '', x'', 3, ?4, "
                              "?5, 1) ON CONFLICT DO NOTHING");
  SqliteStatement addQueued(db_.handle(),
                            "INSERT INTO frames(norad, time_s, payload, url, body, state, "
                            "changed_ms) VALUES(?1, ?2, ?3, ?4, ?5, 0, ?6) "
                            "ON CONFLICT DO NOTHING");
  if (!transaction.began() || !markSent.isValid() || !addRejected.isValid() || !addQueued.isValid())
    return fail("write");
  for (const ShareKey& key : ParseOldSent(sent)) {
    markSent.reset();
    markSent.bind(1, key.noradId).bind(2, Seconds(key.time)).bind(3, key.payload).bind(4, nowMs);
    markSent.step();
    if (!markSent.ok()) return fail("write");
  }
  // A refusal keeps its old time as changed_ms and counts one attempt.
  for (const OldRejectedFrame& frame : ParseOldRejected(rejected)) {
    addRejected.reset();
    addRejected.bind(1, frame.key.noradId)
        .bind(2, Seconds(frame.key.time))
        .bind(3, frame.key.payload)
        .bind(4, frame.rejectedAtMs)
        .bind(5, Utf8(PrintableReason(frame.reason.isEmpty()
                                          ? QStringLiteral("server answered %1").arg(frame.status)
                                          : frame.reason)));
    addRejected.step();
    if (!addRejected.ok()) return fail("write");
  }
  for (const OldQueuedFrame& frame : ParseOldQueue(queue)) {
    addQueued.reset();
    addQueued.bind(1, frame.key.noradId)
        .bind(2, Seconds(frame.key.time))
        .bind(3, frame.key.payload)
        .bind(4, frame.url.toEncoded())
        .bind(5, frame.body)
        .bind(6, nowMs);
    addQueued.step();
    if (!addQueued.ok()) return fail("write");
  }
  if (!transaction.commit()) return fail("write");
  return {};
}

// All three files are read before anything is written, and one that exists but cannot be opened
// stops the import, so they go in together or not at all. With none present nothing happens; a
// failed import keeps them for the next start.
void ShareStore::importOldFiles(const QString& folder) {
  QByteArray texts[3];
  bool found = false;
  for (int i = 0; i < 3; ++i) {
    QFile file(folder + u'/' + QLatin1StringView(kOldFiles[i]));
    if (!file.exists()) continue;
    found = true;
    if (!file.open(QIODevice::ReadOnly)) return;  // kept for the next start, which tries again
    texts[i] = file.readAll();
  }
  if (!found) return;
  if (!importOldTexts(texts[0], texts[1], texts[2], QDateTime::currentMSecsSinceEpoch())) return;
  // Kept, renamed, so that nothing is imported twice and the user can still look at them.
  for (const char* name : kOldFiles) {
    const QString old = folder + u'/' + QLatin1StringView(name);
    const QString kept = old + QStringLiteral(".imported");
    // A repeat import after a failed rename adds nothing new: sent keys are sent again, and the
    // rest conflict.
    if (!QFile::exists(old)) continue;
    // The previous ".imported" copy is removed first because QFile::rename does not overwrite an
    // existing file.
    QFile::remove(kept);
    if (QFile::rename(old, kept)) ::chmod(QFile::encodeName(kept).constData(), 0600);
  }
}

}  // namespace brx1
