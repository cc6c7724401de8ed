/*
 * Answers HTTP requests inside the test's own process. The sockets are driven by Qt signals, so
 * replies come only while Qt events are processed. Each connection gathers bytes until the blank
 * line that ends a request head, the head goes into requests, and its path picks the reply: first
 * from files, then from the built-in paths, otherwise 404. A test sets files and body before the
 * request and reads requests after it.
 */
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <vector>

// Test helpers for downloads: an HTTP server on 127.0.0.1 only, never the network.
namespace tabulo::test {

// A tiny HTTP server on the loopback address; it answers by path and records every request.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        // Port 0 lets the system choose a free port, so url() has to ask the server for the
        // number.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // The buffer must outlive this handler, as both socket handlers share it; the
                // disconnect frees it.
                auto* buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    // A head may arrive in several pieces; without the blank line, wait for more.
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    buffer->clear();
                    requests.push_back(head);
                    // "GET /len HTTP/1.1" split at spaces gives "/len" at index 1; a head without
                    // spaces gives an empty path.
                    answer(s, head.split(' ').value(1));
                });
            }
        });
    }
    [[nodiscard]] QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    [[nodiscard]] QString url(const char* path) const { return url(QString::fromLatin1(path)); }

    std::vector<QByteArray> requests;
    QByteArray body = QByteArray(100000, 'x');
    /// Further documents served with 200 by their (percent-decoded) path.
    std::map<QByteArray, QByteArray> files;

private:
    void answer(QTcpSocket* s, const QByteArray& path)
    {
        // Looked up first, so an entry "/len" replaces the built-in reply.
        if (const auto f = files.find(QByteArray::fromPercentEncoding(path)); f != files.end()) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(f->second.size())
                     + "\r\nConnection: close\r\n\r\n" + f->second);
            // Closes only after the pending bytes are written.
            s->disconnectFromHost();
        } else if (path == "/len") {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                     + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        } else if (path == "/nolen") {
            // With no length given, the closing connection marks the body's end.
            s->write("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        } else if (path == "/redirect") {
            s->write("HTTP/1.1 302 Found\r\nLocation: /len\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        } else if (path == "/slow") {
            // Half the announced body, then silence until the client gives up.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size() * 2) + "\r\n\r\n" + body);
        } else {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            s->disconnectFromHost();
        }
    }
    QTcpServer m_server;
};

// A template whose schema address is the given one.
inline QString templateWith(const QString& address)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<!-- c -->\n<JPK xmlns=\"urn:j\" xsi:noNamespaceSchemaLocation=\"%1\">\n</JPK>\n")
        .arg(address);
}

} // namespace tabulo::test
