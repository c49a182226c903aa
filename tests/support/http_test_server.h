// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// A small HTTP/1.1 server for the sharing and window tests, on 127.0.0.1 only: it records every
// request and answers with the replies it was given, in order (the last one for all that follow),
// or not at all, or in the ways a faulty or hostile server answers (a reset after the request, a
// body without end, a body that trickles). One request per connection, as the answers close it.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace brx1::test {

struct ReceivedRequest {
  QByteArray method;
  QByteArray target;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

struct CannedReply {
  int status = 201;
  QByteArray body;
  bool answer = true;       // false: read the request and keep the connection open, silent
  QByteArray headers = {};  // more header lines, each ending in "\r\n"
  enum class Body {
    kWhole,    // `body`, then the connection closes
    kReset,    // no answer: the connection is reset (RST) once the request is read
    kEndless,  // a Content-Length of 1 GiB, and 64 KiB of "x" whenever the last were taken
    kTrickle,  // a Content-Length of 1000, and one "x" every 50 ms
  } how = Body::kWhole;
};

class HttpTestServer : public QObject {
 public:
  explicit HttpTestServer(std::vector<CannedReply> replies = {{}}) : replies_(std::move(replies)) {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
  }

  bool listening() const { return server_.isListening(); }
  QUrl url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(server_.serverPort()));
  }
  void setReplies(std::vector<CannedReply> replies) { replies_ = std::move(replies); }
  const std::vector<ReceivedRequest>& requests() const { return requests_; }
  // Bytes of endless and trickling bodies written so far, over all connections.
  qint64 bodyBytesServed() const { return *served_; }

  // Called as each request has been read, before it is answered.
  std::function<void(const ReceivedRequest&)> onRequest;

 private:
  struct Connection {
    QTcpSocket* socket;
    QByteArray buffer;
  };

  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto connection = std::make_shared<Connection>(Connection{socket, {}});
      QObject::connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
        connection->buffer += connection->socket->readAll();
        readRequest(*connection);
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  void readRequest(Connection& connection) {
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    ReceivedRequest request;
    const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers[lines[i].left(colon).trimmed().toLower()] =
            lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (connection.buffer.size() < headEnd + 4 + length) return;
    request.body = connection.buffer.mid(headEnd + 4, length);
    connection.buffer.clear();
    const CannedReply reply = replies_[std::min(requests_.size(), replies_.size() - 1)];
    requests_.push_back(request);
    if (onRequest) onRequest(request);
    if (!reply.answer) return;
    QTcpSocket* socket = connection.socket;
    if (reply.how == CannedReply::Body::kReset) {
      const struct linger resetAtClose { 1, 0 };
      ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                   &resetAtClose, sizeof resetAtClose);
      socket->abort();
      return;
    }
    const qint64 bodyLength = reply.how == CannedReply::Body::kEndless   ? qint64(1) << 30
                              : reply.how == CannedReply::Body::kTrickle ? 1000
                                                                         : reply.body.size();
    socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(reply.status) +
                  " Canned\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(bodyLength) + "\r\nConnection: close\r\n" + reply.headers +
                  "\r\n");
    switch (reply.how) {
      case CannedReply::Body::kWhole:
      case CannedReply::Body::kReset:
        socket->write(reply.body);
        socket->disconnectFromHost();
        break;
      case CannedReply::Body::kEndless: {
        // Never more than a chunk waits in the socket: the server's memory stays small too.
        const QByteArray chunk(64 * 1024, 'x');
        socket->write(chunk);
        *served_ += chunk.size();
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk, this] {
          if (socket->bytesToWrite() > 0) return;
          socket->write(chunk);
          *served_ += chunk.size();
        });
        break;
      }
      case CannedReply::Body::kTrickle: {
        auto* drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [socket, this] {
          socket->write("x");
          ++*served_;
        });
        drip->start(50);
        break;
      }
    }
  }

  QTcpServer server_;
  std::vector<CannedReply> replies_;
  std::vector<ReceivedRequest> requests_;
  std::shared_ptr<qint64> served_ = std::make_shared<qint64>(0);
};

// Runs the event loop until `done` holds or the generous deadline passes; returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const QDeadlineTimer timer(deadline);
  while (!done() && !timer.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

// Lets the event loop run for a while, for tests that check that something does NOT happen.
inline void RunEventsFor(std::chrono::milliseconds time) {
  WaitUntil([] { return false; }, time);
}

}  // namespace brx1::test
