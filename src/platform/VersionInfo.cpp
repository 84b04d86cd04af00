/*
 * Reports the compiled-in build version as a record and as dotted text, and gives the product
 * name, all read from BuildInfo constants.
 */
#include "platform/VersionInfo.h"

#include "platform/BuildInfo.h"

TFileVersion GetFileVersion()
{
    // Filled by position, so Patch lands in Release and Tweak in Build.
    return {BuildInfo::VersionMajor, BuildInfo::VersionMinor, BuildInfo::VersionPatch, BuildInfo::VersionTweak};
}

QString GetAppVersion()
{
    const TFileVersion version = GetFileVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(version.Major).arg(version.Minor).arg(version.Release).arg(version.Build);
}

QString GetProductName()
{
    return QString::fromUtf8(BuildInfo::ProductName);
}
