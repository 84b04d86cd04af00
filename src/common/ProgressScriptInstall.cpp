#include "common/ProgressScriptInstall.h"

#include "common/RemoteWork.h"
#include "platform/Resources.h"
#include "ssh/SSHClient.h"
#include "ssh/ShellQuote.h"

#include <QCryptographicHash>

namespace {

const QString ScriptFolder = QStringLiteral("/VexoCommands");
const QString ScriptResource = QStringLiteral("progress_monitoringv2");

// True when the script is a plain file of root's with mode 0755 in root's
// folder of mode 0755: nobody but root may change it.
QString RootsOwnScriptTest(const QString& script)
{
    const QString path = ShellQuote(script);
    return "[ \"$(stat -c %u:%g:%a -- " + ShellQuote(ScriptFolder) + ")\" = 0:0:755 ] && [ -f " + path + " ] && [ ! -L "
           + path + " ] && [ \"$(stat -c %u:%g:%a -- " + path + ")\" = 0:0:755 ]";
}

// As root: the folder made root's and closed to others; then the SHA-256 of
// the script when it is root's own, else whatever stands at its place is
// removed, so that root never runs it.
QString CheckInstalledCommand(const QString& script)
{
    return "mkdir -p " + ShellQuote(ScriptFolder) + " && chown root:root " + ShellQuote(ScriptFolder)
           + " && chmod 0755 " + ShellQuote(ScriptFolder) + " || exit 1\n" + "if " + RootsOwnScriptTest(script)
           + "; then sha256sum < " + ShellQuote(script) + " | cut -d' ' -f1; else rm -rf -- " + ShellQuote(script)
           + "; fi";
}

// As root: copies the uploaded script beside its place, root's with mode
// 0755, and renames it into place.
QString PutInPlaceCommand(const QString& uploaded, const QString& script)
{
    return "t=$(mktemp " + ShellQuote(ScriptFolder + "/.install.XXXXXXXXXX") + ") || exit 1\n"
           + "install -o root -g root -m 0755 -- " + ShellQuote(uploaded) + " \"$t\" && mv -fT -- \"$t\" "
           + ShellQuote(script) + " || { rm -f -- \"$t\"; exit 1; }";
}

}

QString ProgressScriptPath(const QString& clientId)
{
    return ScriptFolder + "/progress_monitoring@" + clientId + ".sh";
}

QString ProgressScriptRunCommand(const QString& clientId, const QString& arguments)
{
    const QString script = ProgressScriptPath(clientId);
    return RootsOwnScriptTest(script) + " && exec " + ShellQuote(script) + " " + arguments;
}

void InstallProgressScript(SSHClient& client, const QString& clientId)
{
    const QString script = ProgressScriptPath(clientId);
    QString installed;
    if (!client.ExecuteRootCommandWithOutput(CheckInstalledCommand(script), installed).Succeeded())
        return;
    const QByteArray ours = QCryptographicHash::hash(FindResourceData(ScriptResource), QCryptographicHash::Sha256);
    if (installed.toLatin1() == ours.toHex())
        return;
    RemoteWorkFolder folder(client);
    if (!folder.Create().Succeeded())
        return;
    const QString uploaded = folder.Path() + "/progress.sh";
    if (client.UploadResourceFile(ScriptResource, uploaded))
        client.ExecuteRootCommand(PutInPlaceCommand(uploaded, script), [](const QString&) {});
}
