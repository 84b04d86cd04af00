#pragma once

#include <QString>

// The program's version record, set in CMake and compiled in.
struct TFileVersion {
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
};

TFileVersion GetFileVersion();
// "Major.Minor.Release.Build", e.g. "2.1.27.2026".
QString GetAppVersion();
QString GetProductName();
