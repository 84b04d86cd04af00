#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether the update list names a newer version of this program: the
// addresses, the connectivity probe, the list fetch, the list readers and
// the version compare. Used by the start-up check and the update window.

// The update list (CSV, one row per product: name, version, download link)
// and the connectivity probe, both https addresses. Both come from the build
// settings QUORVANE_UPDATE_LIST_URL and QUORVANE_UPDATE_PROBE_URL; an empty
// address counts as offline and nothing is sent.
QString UpdateListAddress();
QString UpdateProbeAddress();
// Replaces both addresses while the program runs (tests point them at a
// server of their own).
void SetUpdateAddresses(const QString& listAddress, const QString& probeAddress);

// The user-agent texts, one per purpose.
inline constexpr const char* ProbeAgent = "ConnectionCheck";
inline constexpr const char* ListAgent = "UpdateChecker";
inline constexpr const char* SizeAgent = "FileSizeChecker";
inline constexpr const char* DownloadAgent = "FileDownloader";

// True when the probe address answers at all, whatever its status (an
// address that is not https never does).
bool IsOnline();

// The body of a GET of address as text: empty when nothing could be
// fetched, when the reply's status is not a success or when the transfer
// broke off.
QString HttpGetText(const QString& address);

// The same fetch for the update window, which fails with an exception whose
// message says why (and also when the body is empty).
QString HttpGetTextOrFail(const QString& address);

// Compares two version texts part by part (parts split at full stops, each
// read as a decimal number, anything else or a missing part counting as 0);
// true only when latest is higher.
bool IsNewerVersion(const QString& current, const QString& latest);

// The name up to its last full stop, when no slash follows that full stop.
QString NameWithoutExtension(const QString& name);

// One row of the update list.
struct UpdateCsvRow {
    QString name;
    QString version;
    QString link;
};

// The start-up reading of the list: the version of the first row whose name
// matches one of names (rows need a name and a version; a first line naming
// "APPNAME" or "APP NAME" is a header); empty when none matches.
QString StartupListVersion(const QString& csvText, const QStringList& names);

// The update window's reading: the first matching row with all three fields
// (a first line that also names "VERSION" is a header as well).
std::optional<UpdateCsvRow> FindUpdateRow(const QString& csvText, const QStringList& names);

// The start-up decision: online, listed under this program's product name
// and newer than the running version. Never fails.
bool IsUpdateAvailable();
