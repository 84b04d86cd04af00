#pragma once

#include <QString>
#include <QtGlobal>

// The client id of this PC: the 32-bit file-system id of "/" as a signed
// decimal number, "NoSerial" when it cannot be read.
QString ReadClientId();

// The same for the file system holding path.
QString ReadClientIdOf(const QString& path);

// The low 32 bits of an id taken as a two's-complement number, in decimal:
// 0x7B gives "123", 0xFFFFFFFF gives "-1".
QString FormatClientId(quint64 fileSystemId);
