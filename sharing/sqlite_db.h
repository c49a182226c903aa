// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// A thin owner of an SQLite connection and its prepared statements: the handles are closed and
// finalised by their destructors, and every failure becomes the database's own message.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

namespace brx1 {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, std::string_view sql);
  bool isValid() const { return statement_ != nullptr; }

  // Parameters count from 1, as SQLite's do. Each returns *this, for a chain of binds.
  SqliteStatement& bind(int index, std::int64_t value);
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, const QByteArray& blob);

  // One step: true while a row is there to read; false at the end or on an error (ok() tells).
  bool step();
  bool ok() const { return ok_; }
  // Ready for new parameters; also run before every use, so that a statement left mid-way by an
  // error does not hold a read lock.
  void reset();

  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  std::string_view text(int column) const;
  QByteArray blob(int column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
  bool ok_ = true;
};

class SqliteDb {
 public:
  SqliteDb() = default;
  // Opens or creates the database at `path` (":memory:" for one that lives in memory only).
  // isOpen() and error() tell how it went.
  explicit SqliteDb(const QString& path);

  bool isOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_.get(); }
  // The database's message for the last failure.
  QString error() const;

  // Runs statements that return no rows; false on the first that fails.
  bool exec(std::string_view sql);
  std::int64_t changes() const { return sqlite3_changes64(db_.get()); }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
  QString openError_;
};

// A write transaction taken at once (BEGIN IMMEDIATE), so that two programs never both read and
// then write: the second waits for the first (busy timeout). Rolled back unless committed.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  bool began() const { return began_; }
  bool commit();

 private:
  SqliteDb& db_;
  bool began_ = false;
  bool done_ = false;
};

}  // namespace brx1
