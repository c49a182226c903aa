// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/sqlite_db.h"

#include <QFile>

#include <string>

namespace brx1 {

// Prepares the statement with SQLITE_PREPARE_PERSISTENT, a hint that it will be kept and reused.
// The length is passed, so `sql` need not end in a NUL. If preparing fails, statement_ stays null
// and ok_ false, so every bind and step does nothing and reports failure. sqlite3_errmsg on the
// connection then tells why.
SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &statement, nullptr) == SQLITE_OK)
    statement_.reset(statement);
  ok_ = statement_ != nullptr;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
  // ok_ is sticky: after one failed bind, the && skips the later binds and step() returns false
  // until reset(), so a chain of binds needs only one check.
  ok_ = ok_ && sqlite3_bind_int64(statement_.get(), index, value) == SQLITE_OK;
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go away before
  // step().
  ok_ = ok_ && sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(),
                                   SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QByteArray& blob) {
  ok_ = ok_ && sqlite3_bind_blob64(statement_.get(), index, blob.constData(),
                                   static_cast<sqlite3_uint64>(blob.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
  return *this;
}

// SQLITE_ROW returns true and leaves ok_ alone. SQLITE_DONE returns false with ok_ still true. Any
// other code, busy or error, returns false and clears ok_.
bool SqliteStatement::step() {
  if (!ok_) return false;
  const int result = sqlite3_step(statement_.get());
  if (result == SQLITE_ROW) return true;
  ok_ = result == SQLITE_DONE;
  return false;
}

// The bindings are cleared too, so every parameter must be bound again. ok_ is set true even after
// an earlier failure, except on a statement that never prepared, which returns before that.
void SqliteStatement::reset() {
  if (!statement_) return;
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
  ok_ = true;
}

bool SqliteStatement::isNull(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

// Text is fetched before its byte count, as SQLite asks, so the count is that of the UTF-8 form.
// The view points into SQLite's buffer and holds only until the next step or reset. A NULL column
// gives an empty view.
std::string_view SqliteStatement::text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  return text ? std::string_view(
                    text, static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)))
              : std::string_view();
}

// Copies the bytes so that they outlive the row. A NULL or empty blob gives a null pointer and an
// empty array.
QByteArray SqliteStatement::blob(int column) const {
  const void* data = sqlite3_column_blob(statement_.get(), column);
  return QByteArray(static_cast<const char*>(data),
                    data ? sqlite3_column_bytes(statement_.get(), column) : 0);
}

SqliteDb::SqliteDb(const QString& path) {
  sqlite3* db = nullptr;
  const QByteArray name = path == u":memory:" ? QByteArray(":memory:") : QFile::encodeName(path);
  const int result =
      sqlite3_open_v2(name.constData(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (result == SQLITE_OK) {
    db_.reset(db);
    // Extended result codes give messages and codes finer than the primary ones.
    sqlite3_extended_result_codes(db, 1);
    return;
  }
  // A failed open may still return a handle that holds the message and must be closed. Without
  // one, the generic text for the result code is used.
  openError_ = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
  sqlite3_close_v2(db);
}

QString SqliteDb::error() const {
  return db_ ? QString::fromUtf8(sqlite3_errmsg(db_.get())) : openError_;
}

bool SqliteDb::exec(std::string_view sql) {
  const std::string text(sql);
  // The copy supplies the NUL terminator that sqlite3_exec needs. With no connection the call
  // fails without trying.
  return db_ && sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) {
  // If BEGIN fails (busy, or no connection), began_ stays false, and then commit() refuses and the
  // destructor does nothing.
  began_ = db_.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  // A failed COMMIT leaves done_ false, so the transaction is still rolled back here.
  if (began_ && !done_) db_.exec("ROLLBACK");
}

bool SqliteTransaction::commit() {
  // A second commit, or one without a BEGIN, returns false without touching the database.
  if (!began_ || done_) return false;
  done_ = db_.exec("COMMIT");
  return done_;
}

}  // namespace brx1
