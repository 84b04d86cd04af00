// Choosing a backup archive in the main window and starting its restore,
// with scripted file dialogs and message boxes. The window opens
// unconnected: a started restore fails at its login, which is all these
// tests need of it.

#include "OperationTestSupport.h"

#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "support/TestSettings.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A loopback address on which nothing listens.
const QString UnusedAddress = QStringLiteral("127.0.0.2");
const QString Chosen = QStringLiteral("/data/backups/zorvsoftdb_main_29012026140509.tar.gz");
const QString ChosenName = QStringLiteral("zorvsoftdb_main_29012026140509.tar.gz");

// Every test builds a fresh main window after pointing the settings at an address nobody listens
// on, so any restore it starts fails at its SSH login.
class RestoreStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are written before the window is built because its constructor reads them
        // and tries to connect.
        TestSettings::Values values = TestSettings::LocalServer();
        values.server = UnusedAddress;
        TestSettings::Write(values);
        form = std::make_unique<TForm1>(nullptr);
        boxes.Clear();   // the refused connection's message
    }

    // Waiting for every worker means no restore outlives the window it reports to.
    void TearDown() override { EXPECT_TRUE(WaitForWorkers()); }

    // The scripts are declared before the window, so they outlive it: members are destroyed in
    // reverse order.
    MessageBoxScript boxes;
    FileDialogScript dialogs;
    std::unique_ptr<TForm1> form;
};

TEST_F(RestoreStart, OpenAndBackupFilesChooseAnArchiveAndCancelKeepsIt)
{
    const struct {
        QString name;
        std::function<void(TForm1&)> choose;
    } cases[] = {
        {"Open", [](TForm1& window) { window.btnOpen->click(); }},
        {"Backup Files", [](TForm1& window) { window.BackupFiles1->trigger(); }},
    };
    EXPECT_FALSE(form->txtBackupFile->isEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Clearing the field first means the text checked below can only come from this pass's
        // choice.
        form->txtBackupFile->clear();
        dialogs.Choose({Chosen});
        // The second scripted answer is a cancel, which must leave the first choice in place.
        dialogs.Cancel();
        c.choose(*form);
        // The field and selectedFileName hold only the last path component, while selectedFilePath
        // keeps the whole path.
        EXPECT_EQ(form->txtBackupFile->text(), ChosenName);
        EXPECT_EQ(form->selectedFileName, ChosenName);
        EXPECT_EQ(form->selectedFilePath, Chosen);
        c.choose(*form);
        EXPECT_EQ(form->txtBackupFile->text(), ChosenName);
        EXPECT_EQ(form->selectedFilePath, Chosen);
    }
    const std::vector<TOpenDialogOptions> shown = dialogs.Shown();
    // Two cases, each opening the dialog twice (a choice and a cancel), give four dialogs.
    ASSERT_EQ(shown.size(), 4u);
    for (const TOpenDialogOptions& options : shown) {
        EXPECT_EQ(options.Title, "Select ZorvLoans backup");
        EXPECT_EQ(options.Filter, "Tar Files (*.tar.gz)|*.tar.gz");
        EXPECT_FALSE(options.AllowMultiSelect);
        // The dialog accepts a path that does not exist, so the restore question is reached for
        // any name.
        EXPECT_FALSE(options.FileMustExist);
    }
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(RestoreStart, RestoreNeedsAChoiceAndAYes)
{
    // With nothing chosen, Restore only informs with one OK button and starts no operation.
    form->btnRestore->click();
    std::vector<MessageBoxRecord> shown = boxes.Records();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, MessageBoxRecord::Kind::Dialog);
    EXPECT_EQ(shown[0].type, mtInformation);
    EXPECT_EQ(shown[0].buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(shown[0].text, "No backup selected");
    EXPECT_EQ(RunningOperation::Count(), 0);

    // A file that is not there passes: the worker judges the archive.
    dialogs.Choose({Chosen});
    form->btnOpen->click();
    boxes.Clear();
    // The first confirmation answered No starts nothing; the next, answered Yes, starts exactly
    // one operation.
    boxes.Answer(mrNo);
    form->btnRestore->click();
    EXPECT_EQ(RunningOperation::Count(), 0);
    boxes.Answer(mrYes);
    form->btnRestore->click();
    EXPECT_EQ(RunningOperation::Count(), 1);
    ASSERT_TRUE(WaitForWorkers());

    shown = boxes.Records();
    // The three boxes are the two confirmations and the login failure, since the earlier records
    // were cleared.
    ASSERT_EQ(shown.size(), 3u);
    const QString question = "This may take a while.\nDo you really want to restore backup\n" + ChosenName + "?";
    for (int i : {0, 1}) {
        EXPECT_EQ(shown[i].text, question);
        EXPECT_EQ(shown[i].type, mtInformation);
        EXPECT_EQ(shown[i].buttons, mbYesNo);
    }
    EXPECT_EQ(shown[2].text, "SSH Connection failure!");
    EXPECT_EQ(form->Label1->text(), "SSH Connection failure");
    // A failed restore keeps the chosen path, so a retry needs no new choice.
    EXPECT_EQ(form->selectedFilePath, Chosen);
}

}
