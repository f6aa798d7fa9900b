#pragma once

// The program's side of the line, byte for byte: a plain TCP client with bounded, blocking reads.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

class RawClient {
  public:
    bool connectTo(quint16 port, int timeoutMs = 3000) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        return socket_.waitForConnected(timeoutMs);
    }

    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.waitForBytesWritten(1000);
    }

    // Sends in pieces of `pieceSize` bytes a little apart, so that the emulator reads them
    // separately (0: all at once).
    void sendInPieces(const QByteArray& bytes, qsizetype pieceSize) {
        if (pieceSize == 0)
            return send(bytes);
        for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
            send(bytes.mid(at, pieceSize));
            QThread::msleep(5);
        }
    }

    // Exactly `count` bytes, or fewer if the time runs out or the line closes.
    QByteArray read(qsizetype count, int timeoutMs = 3000) {
        QDeadlineTimer deadline(timeoutMs);
        while (buffer_.size() < count && fill(deadline)) {
        }
        return take(count);
    }

    // One framed reply up to and including its CR LF, or what came before the time ran out.
    QByteArray readReply(int timeoutMs = 3000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!buffer_.contains("\r\n") && fill(deadline)) {
        }
        const auto end = buffer_.indexOf("\r\n");
        return take(end < 0 ? buffer_.size() : end + 2);
    }

    QByteArray ask(const QByteArray& command) {
        send(command);
        return readReply();
    }

    // Whatever the next arrival brings (empty if nothing comes in time).
    QByteArray readArrival(int timeoutMs = 3000) {
        if (buffer_.isEmpty())
            fill(QDeadlineTimer(timeoutMs));
        return take(buffer_.size());
    }

    // Everything that comes within `ms`; used to show that nothing more comes.
    QByteArray readFor(int ms) {
        QDeadlineTimer deadline(ms);
        while (fill(deadline)) {
        }
        return take(buffer_.size());
    }

    bool waitForClosed(int timeoutMs = 3000) {
        QDeadlineTimer deadline(timeoutMs);
        while (socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
            socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        buffer_ += socket_.readAll();
        return socket_.state() != QAbstractSocket::ConnectedState;
    }

    QTcpSocket& socket() { return socket_; }

  private:
    bool fill(QDeadlineTimer deadline) {
        if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(static_cast<int>(
                                                 std::max<qint64>(0, deadline.remainingTime()))))
            return false;
        buffer_ += socket_.readAll();
        return true;
    }

    QByteArray take(qsizetype count) {
        const QByteArray taken = buffer_.left(count);
        buffer_.remove(0, taken.size());
        return taken;
    }

    QTcpSocket socket_;
    QByteArray buffer_;
};
