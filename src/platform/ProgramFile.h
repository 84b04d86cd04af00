#pragma once

#include <QByteArray>

// Whether a file is a program that runs on this machine, told by its first
// bytes: an ELF executable (or a position-independent one) of the class,
// byte order and machine of this program's own executable.

// How many of a file's first bytes the check needs: the ELF identification,
// the type and the machine (at the same places in 32-bit and 64-bit files).
inline constexpr qsizetype ProgramHeadSize = 20;

// False also for fewer than ProgramHeadSize bytes.
bool IsProgramForThisMachine(const QByteArray& head);
