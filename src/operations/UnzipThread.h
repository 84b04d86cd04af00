#pragma once

#include "operations/WindowLink.h"
#include "operations/frm_BatchRestore.h"
#include "platform/Thread.h"

#include <QString>
#include <QStringList>

#include <functional>

// Extracts every entry of the .zip at zipPath into extractDir (created when
// missing), recreating the folders inside the .zip below it and replacing
// files of the same name. Entries are first all checked: an entry that would
// land outside extractDir (an absolute path, a ".." part, a link, a folder of
// extractDir that is a link) stops the whole extraction before anything is
// written. Raises Exception with a message naming the .zip or the entry.
//
// stopRequested is asked between pieces of the entries: once it answers true
// the extraction ends there, without the entry it was writing, and returns
// false. True when every entry has been extracted.
bool ExtractZipArchive(const QString& zipPath, const QString& extractDir,
                       const std::function<bool()>& stopRequested = {});

// The full paths of the files directly in folder (subfolders are not looked
// into) whose names match "vodozevo*.tar.gz", in name order. Raises
// Exception when the folder cannot be listed.
QStringList ListLendingArchives(const QString& folder);

// Unpacks a .zip of backup archives beside it and adds a row to the
// batch-restore window that started it for each lending archive it holds;
// shows its messages while that window lives and reports nothing once it
// has been closed. A stop (Terminate) ends the extraction without a message.
// It frees itself when it ends.
class TUnzipThread final : public TThread {
public:
    // fileList: the window's list of extracted archives, filled on the GUI
    // thread while the window lives; neither it nor the window is owned.
    TUnzipThread(const QString& zipPath, const QString& extractDir, QStringList* fileList, TBatchRestore* window,
                 bool CreateSuspended);

    // Shows text in a plain message box on the GUI thread and returns when
    // it has been closed; nothing when the window has gone.
    void UpdateUI(const QString& text);

protected:
    void Execute() override;

private:
    const QString zipPath;
    const QString extractDir;
    QStringList* const fileList;
    const WindowLink<TBatchRestore> window;
};
