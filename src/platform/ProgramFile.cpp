/*
 * Decides whether a file's first bytes describe an ELF program this process could run. It compares
 * them with the head of its own executable, read once from /proc/self/exe, on three points: the
 * identification up to the ABI byte, an executable or shared-object type, and the machine.
 */
#include "platform/ProgramFile.h"

#include <QFile>
#include <QtEndian>

#include <elf.h>

#include <cstddef>

namespace {

constexpr qsizetype TypeOffset = offsetof(Elf64_Ehdr, e_type);
constexpr qsizetype MachineOffset = offsetof(Elf64_Ehdr, e_machine);
static_assert(ProgramHeadSize == MachineOffset + 2);

// The start of this program's own executable.
const QByteArray& OwnHead()
{
    static const QByteArray head = [] {
        QFile self(QStringLiteral("/proc/self/exe"));
        // An unreadable executable leaves the head empty, so every later check answers false.
        return self.open(QIODevice::ReadOnly) ? self.read(ProgramHeadSize) : QByteArray();
    }();
    return head;
}

}

bool IsProgramForThisMachine(const QByteArray& head)
{
    const QByteArray& own = OwnHead();
    if (head.size() < ProgramHeadSize || own.size() < ProgramHeadSize || !head.startsWith(ELFMAG))
        return false;
    // Magic, class, byte order and version; the ABI byte may differ.
    if (head.first(EI_OSABI) != own.first(EI_OSABI))
        return false;
    const char* const typeBytes = head.constData() + TypeOffset;
    // The type is decoded in the file's byte order, which after the comparison above equals this
    // program's.
    const quint16 type =
        head[EI_DATA] == ELFDATA2LSB ? qFromLittleEndian<quint16>(typeBytes) : qFromBigEndian<quint16>(typeBytes);
    return (type == ET_EXEC || type == ET_DYN) && head.sliced(MachineOffset, 2) == own.sliced(MachineOffset, 2);
}
