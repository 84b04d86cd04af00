/*
 * Builds a private temporary root with mkdtemp and points HOME and the XDG config, data, cache and
 * runtime variables at folders beneath it. It also makes the home folder current and picks the
 * offscreen Qt platform unless one is already set. The root path lives in a file-scope string that
 * Root() returns and that an atexit handler deletes when the process ends. Install() must
 * therefore run before Root() means anything and before any code reads those variables.
 */
#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// Empty until Install() runs; shared by Root() and removeRoot().
QString root;

void removeRoot()
{
    std::error_code ignored;
    // The error_code overload swallows failures, so removal at exit never throws.
    std::filesystem::remove_all(root.toStdString(), ignored);
}

void setFolder(const char* variable, const QString& path)
{
    // mkpath creates every missing parent, so the nested XDG folders need no particular order.
    QDir().mkpath(path);
    qputenv(variable, QFile::encodeName(path));
}

}

namespace TestEnvironment {

void Install()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why pattern is a writable
    // std::string passed through data().
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create the test's temporary folder");
    root = QString::fromStdString(pattern);
    std::atexit(removeRoot);

    setFolder("HOME", root + "/home");
    setFolder("XDG_CONFIG_HOME", root + "/home/.config");
    setFolder("XDG_DATA_HOME", root + "/home/.local/share");
    setFolder("XDG_CACHE_HOME", root + "/home/.cache");
    setFolder("XDG_RUNTIME_DIR", root + "/runtime");
    // Owner-only access (0700), because Qt's QStandardPaths warns about a runtime folder with
    // wider permissions.
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir::setCurrent(root + "/home");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString Root()
{
    return root;
}

QString SourceDir()
{
    const QString fromEnv = qEnvironmentVariable("QUORVANE_SOURCE_DIR");
    // The environment variable wins; the build-time macro is the fallback.
    return fromEnv.isEmpty() ? QStringLiteral(QUORVANE_SOURCE_DIR) : fromEnv;
}

}
