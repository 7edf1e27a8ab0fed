// SPDX-FileCopyrightText: 2026 The NodeDB authors
// SPDX-License-Identifier: MIT
#include "plugins/webdevice.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <sys/socket.h>

namespace tst {

namespace {

// A pair that was made for these tests and opens nothing.
const char* const k_key = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgj4M7Y7J28I2VaY/3
NTCTT1Zc+1DTmsVAhep1mD9juEahRANCAARGUgszG4COCweC0meIyGNF44JEmwlz
FCm1y5fVkF112k2bRsgtal/5q0W+qLlcD9zzwiKCzMbBnJ8Neo4HHP9b
-----END PRIVATE KEY-----)";
const char* const k_certificate = R"(-----BEGIN CERTIFICATE-----
MIIBeTCCAR+gAwIBAgIUehhgiCHRx1ABk3yZhAwQbnaef5kwCgYIKoZIzj0EAwIw
ETEPMA0GA1UEAwwGZGV2aWNlMCAXDTI2MTEyMzAxMTEzN1oYDzIxMjYxMDMwMDEx
MTM3WjARMQ8wDQYDVQQDDAZkZXZpY2UwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNC
AARGUgszG4COCweC0meIyGNF44JEmwlzFCm1y5fVkF112k2bRsgtal/5q0W+qLlc
D9zzwiKCzMbBnJ8Neo4HHP9bo1MwUTAdBgNVHQ4EFgQUgTz2LkZcU/rLzR0GDysm
xlySg4AwHwYDVR0jBBgwFoAUgTz2LkZcU/rLzR0GDysmxlySg4AwDwYDVR0TAQH/
BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiBSi2BUx1mo+xk///mQjQEV9DF8Azhj
F3h5zvsYb1jfRgIhAJ5zDQJMmMr+UyF96j6BQclZhF8BryAIBgn8bM0mlmDn
-----END CERTIFICATE-----)";

constexpr int k_dripInterval = 50; ///< ms
constexpr qint64 k_portion = 65536;

QSslSocket* encrypted(QObject* parent)
{
    auto* const socket = new QSslSocket(parent);
    QSslConfiguration configuration = socket->sslConfiguration();
    configuration.setPrivateKey(QSslKey(k_key, QSsl::Ec));
    configuration.setLocalCertificate(QSslCertificate(k_certificate));
    socket->setSslConfiguration(configuration);
    return socket;
}

/** Returns the request in `heard`; nothing until it is there whole. */
std::optional<WebRequest> wholeRequest(const QByteArray& heard)
{
    const qsizetype end = heard.indexOf("\r\n\r\n") + 4;
    if (end < 4)
        return std::nullopt;
    const QList<QByteArray> line = heard.left(heard.indexOf("\r\n")).split(' ');
    const WebRequest request{ line.value(0), line.value(1), heard.left(end), heard.mid(end) };
    const bool isWhole = request.body.size() >= request.field("Content-Length").toLongLong();
    return isWhole ? std::optional(request) : std::nullopt;
}

} // namespace

QByteArray WebRequest::field(const QByteArray& name) const
{
    const qsizetype begin = head.indexOf("\r\n" + name + ": ");
    const qsizetype value = begin + name.size() + 4;
    return begin < 0 ? QByteArray() : head.mid(value, head.indexOf("\r\n", value) - value);
}

WebDevice::WebDevice(const QByteArray& answer, EManner manner, const QString& address)
    : WebDevice([answer](const WebRequest&) { return answer; }, manner, address)
{
}

WebDevice::WebDevice(const Chooser& chooser, EManner manner, const QString& address)
    : m_chooser(chooser), m_manner(manner)
{
    if (!listen(QHostAddress(address)))
        qFatal("no port on %s", qPrintable(address));
}

void WebDevice::incomingConnection(qintptr handle)
{
    QSslSocket* const secure = isSecure() ? encrypted(this) : nullptr;
    QTcpSocket* const visitor = secure ? secure : new QTcpSocket(this);
    visitor->setSocketDescriptor(handle);
    ++m_visits;
    ++m_open;
    QObject::connect(visitor, &QTcpSocket::disconnected, this, [this, visitor] {
        --m_open;
        m_heard.remove(visitor);
        visitor->deleteLater();
    });
    QObject::connect(visitor, &QTcpSocket::readyRead, this, [this, visitor] { answer(visitor); });
    if (secure)
        secure->startServerEncryption();
}

void WebDevice::answer(QTcpSocket* visitor)
{
    const QByteArray said = visitor->readAll();
    m_requests += said;
    const auto request = wholeRequest(m_heard[visitor] += said);
    if (!request || m_manner == eSilent)
        return;
    const auto bytes = m_chooser(*request);
    if (!bytes)
        return;
    visitor->write(*bytes);
    leave(visitor);
}

void WebDevice::leave(QTcpSocket* visitor) const
{
    if (m_manner == eDripping) {
        auto* const timer = new QTimer(visitor);
        QObject::connect(timer, &QTimer::timeout, visitor, [visitor] { visitor->write("."); });
        timer->start(k_dripInterval);
    } else if (m_manner == eEndless) {
        QObject::connect(visitor, &QTcpSocket::bytesWritten, visitor, [visitor] {
            if (visitor->bytesToWrite() < k_portion)
                visitor->write(QByteArray(k_portion, 'x'));
        });
    } else if (m_manner == eHalfClosed) {
        visitor->flush();
        ::shutdown(int(visitor->socketDescriptor()), SHUT_WR);
    } else {
        visitor->disconnectFromHost();
    }
}

tq::NodeHintIPDevice hintFor(const WebDevice& device)
{
    tq::NodeHintIPDevice hint;
    hint.setHostAddress(device.serverAddress().toString());
    hint.setPort(device.serverPort());
    hint.setSsl(device.isSecure());
    return hint;
}

tq::NodeHintIPDevice hintWithLogin(const WebDevice& device, const char* password)
{
    tq::NodeHintIPDevice hint = hintFor(device);
    hint.setUser(QStringLiteral("root"));
    hint.setPassword(QString::fromUtf8(password));
    return hint;
}

quint16 closedPort()
{
    QTcpServer server;
    return server.listen(QHostAddress(QHostAddress::LocalHost)) ? server.serverPort() : 0;
}

} // namespace tst
