#include "FakeMySQLServer.h"

#include "LoopbackSocket.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int PollMs = 50;
constexpr int PacketTimeoutMs = 5000;

// Long passwords, 4.1 protocol, transactions, 4.1 authentication, multiple
// statements and results, and authentication plug-ins; no TLS.
constexpr quint32 Capabilities = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000;

// The 20 bytes of "scramble" that go with the greeting and the switch. They
// read as a password question to the dialog plug-in, which takes the data it
// is handed as the server's first question.
const QByteArray Scramble = QByteArray("\x04Password:") + QByteArray(10, ' ');

QByteArray Little(quint32 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char(value >> (8 * i));
    return out;
}

// A packet's payload length, from its first three bytes.
qsizetype PayloadLength(const QByteArray& packet)
{
    return quint8(packet[0]) | quint8(packet[1]) << 8 | quint8(packet[2]) << 16;
}

QByteArray Packet(quint8 sequence, const QByteArray& payload)
{
    return Little(quint32(payload.size()), 3) + char(sequence) + payload;
}

QByteArray Greeting(const QByteArray& plugin)
{
    return '\x0a' + QByteArray("5.5.5-10.11.0-MariaDB") + '\0' + Little(1, 4) + Scramble.first(8) + '\0'
           + Little(Capabilities & 0xFFFF, 2) + char(45) + Little(2, 2) + Little(Capabilities >> 16, 2)
           + char(Scramble.size() + 1) + QByteArray(10, '\0') + Scramble.sliced(8) + '\0' + plugin + '\0';
}

QByteArray SwitchRequest(const QByteArray& plugin)
{
    return '\xfe' + plugin + '\0' + Scramble + '\0';
}

QByteArray AccessDenied()
{
    return '\xff' + Little(1045, 2) + "#28000Access denied";
}

}

FakeMySQLServer::FakeMySQLServer(const QByteArray& plugin, Ask ask)
    : plugin(plugin), ask(ask), acceptor([this](int client) {
          Serve(client);
          close(client);
      })
{
}

QByteArray FakeMySQLServer::Received() const
{
    std::lock_guard lock(mutex);
    return received;
}

void FakeMySQLServer::Serve(int client)
{
    const QByteArray firstPlugin = ask == Ask::InGreeting ? plugin : QByteArray("mysql_native_password");
    quint8 sequence = 0;
    if (!LoopbackSocket::SendAll(client, Packet(sequence, Greeting(firstPlugin))))
        return;
    // The client's answer to the greeting (sequence 1).
    if (ReadPacket(client).isEmpty())
        return;
    sequence = 2;
    if (ask == Ask::BySwitch) {
        if (!LoopbackSocket::SendAll(client, Packet(sequence, SwitchRequest(plugin))) || ReadPacket(client).isEmpty())
            return;
        sequence = 4;
    }
    LoopbackSocket::SendAll(client, Packet(sequence, AccessDenied()));
}

QByteArray FakeMySQLServer::ReadPacket(int client)
{
    QByteArray packet;
    for (int waited = 0; !acceptor.Stopping() && waited < PacketTimeoutMs; waited += PollMs) {
        if (packet.size() >= 4 && packet.size() >= 4 + PayloadLength(packet))
            return packet.sliced(4);
        if (!LoopbackSocket::Readable(client, PollMs))
            continue;
        char buffer[4096];
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        packet.append(buffer, got);
        std::lock_guard lock(mutex);
        received.append(buffer, got);
    }
    return {};
}
