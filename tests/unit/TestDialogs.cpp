/*
 * Tests the dialog helpers in two ways. While a MessageBoxScript or FileDialogScript exists, boxes
 * are recorded and answered from a queue, a default answer or the box's affirmative button, and
 * the test never blocks. Without a script, real Qt dialogs open, and WhenModalOpen presses their
 * buttons from a polling timer. In that case WhenModalOpen must be armed before the blocking
 * dialog call, because that call returns only once the box is closed.
 */
#include "gui/Dialogs.h"
#include "gui/StyleManager.h"
#include "platform/Thread.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using Kind = MessageBoxRecord::Kind;

TEST(MessageBoxScriptTest, RecordsEveryKindOfBox)
{
    // The script is constructed before the first box, so the four calls below are recorded and
    // answered instead of waiting for a user.
    MessageBoxScript script;
    ShowMessage("Backup created");
    EXPECT_EQ(MessageDlg("Drop database?", mtConfirmation, mbYesNo, 0), mrYes);
    ShowApplicationException("Style 'Nope' not found");
    QString typed = "old";
    // No answer is queued, so InputDlg gives mrOk and clears the text; starting typed as "old"
    // shows the value is overwritten, not kept.
    EXPECT_EQ(InputDlg("Confirm Drop Database", "Password:", typed, true), mrOk);
    EXPECT_EQ(typed, "");

    const std::vector<MessageBoxRecord> records = script.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, Kind::Message);
    EXPECT_EQ(records[0].buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(records[1].kind, Kind::Dialog);
    EXPECT_EQ(records[1].type, mtConfirmation);
    EXPECT_EQ(records[1].buttons, mbYesNo);
    EXPECT_EQ(records[1].result, mrYes);
    EXPECT_EQ(records[2].kind, Kind::Exception);
    EXPECT_EQ(records[2].type, mtError);
    EXPECT_EQ(records[3].kind, Kind::Input);
    EXPECT_EQ(records[3].caption, "Confirm Drop Database");
    // Texts lists each record's text in call order; for InputDlg that is the prompt, not the
    // caption.
    EXPECT_EQ(script.Texts(), (QStringList{"Backup created", "Drop database?", "Style 'Nope' not found", "Password:"}));
    // All four calls ran on the test's own thread, which counts as the GUI thread here.
    for (const MessageBoxRecord& record : records)
        EXPECT_TRUE(record.onGuiThread);
}

TEST(MessageBoxScriptTest, QueuedAnswersGoToDialogsAndInputsInTurn)
{
    MessageBoxScript script;
    // Three answers are queued; ShowMessage below consumes none, so they reach the MessageDlg and
    // the two InputDlg calls in the order queued.
    script.Answer(mrNo);
    script.AnswerInput("qz7wk", mrOk);
    script.AnswerInput("typed", mrCancel);

    ShowMessage("takes no answer");
    EXPECT_EQ(MessageDlg("first", mtInformation, mbYesNo, 0), mrNo);
    QString password;
    EXPECT_EQ(InputDlg("c", "p", password, true), mrOk);
    EXPECT_EQ(password, "qz7wk");
    EXPECT_EQ(InputDlg("c", "p", password, true), mrCancel);
    EXPECT_EQ(password, "typed") << "the text typed is handed back also on Cancel";
    // With the queue drained, the affirmative-button rule applies again: Yes for mbYesNo.
    EXPECT_EQ(MessageDlg("queue empty", mtInformation, mbYesNo, 0), mrYes);

    // A default answer replaces that rule for later unscripted dialogs.
    script.SetDefaultAnswer(mrNo);
    EXPECT_EQ(MessageDlg("default set", mtInformation, mbYesNo, 0), mrNo);
}

TEST(MessageBoxScriptTest, UnscriptedDialogsAnswerTheirAffirmativeButton)
{
    MessageBoxScript script;
    // Each button set is paired with the answer an unscripted box gives; e.g. Abort, Retry and
    // Ignore give mrRetry, and No wins over Cancel.
    const std::pair<TMsgDlgButtons, TModalResult> cases[] = {
        {mbYesNo, mrYes},
        {mbOKCancel, mrOk},
        {TMsgDlgButtons{mbOK}, mrOk},
        {TMsgDlgButtons{mbNo, mbCancel}, mrNo},
        {TMsgDlgButtons{mbAbort, mbRetry, mbIgnore}, mrRetry},
        {TMsgDlgButtons() << mbCancel << mbYesToAll, mrYesToAll},
    };
    for (const auto& [buttons, expected] : cases)
        EXPECT_EQ(MessageDlg("?", mtConfirmation, buttons, 0), expected);
}

TEST(MessageBoxScriptTest, OnShowSeesTheBoxBeforeItIsAnswered)
{
    MessageBoxScript script;
    QStringList seen;
    // Count inside the callback is the number of boxes recorded so far, so "one/0" then "two/1"
    // shows the hook runs before the box is added.
    script.OnShow([&](const MessageBoxRecord& record) { seen << record.text + "/" + QString::number(script.Count()); });
    ShowMessage("one");
    ShowMessage("two");
    EXPECT_EQ(seen, (QStringList{"one/0", "two/1"}));
}

TEST(MessageBoxScriptTest, RecordsBoxesOfManyThreads)
{
    MessageBoxScript script;
    std::vector<std::thread> threads;
    // Four threads each call MessageDlg 50 times, 200 in all; the record count checks that
    // concurrent calls lose no entry.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                MessageDlg("from a worker", mtError, TMsgDlgButtons{mbOK}, 0);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<MessageBoxRecord> records = script.Records();
    ASSERT_EQ(records.size(), 200u);
    // These calls ran on plain std::threads, so none is flagged as on the GUI thread.
    for (const MessageBoxRecord& record : records)
        EXPECT_FALSE(record.onGuiThread);
}

TEST(MessageBoxScriptTest, WaitForCountRunsTheGuiThreadForWorkersReports)
{
    MessageBoxScript script;
    // The worker hands its ShowMessage to the GUI thread with Synchronize, so it stays blocked
    // until the GUI thread handles events; WaitForCount runs them while it waits.
    TThread* worker =
        TThread::CreateAnonymousThread([] { TThread::Synchronize([] { ShowMessage("Backup created"); }); });
    worker->Start();
    ASSERT_TRUE(script.WaitForCount(1));
    // The record shows the box ran on the GUI thread, not on the worker.
    EXPECT_TRUE(script.Records().front().onGuiThread);
}

// Real boxes, answered by pressing their buttons once they stand open.
void WhenModalOpen(std::function<void(QWidget*)> act)
{
    // The caller blocks in the dialog's own event loop, which keeps this 10 ms timer firing; the
    // timer deletes itself with deleteLater once a modal widget is found.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Until a modal widget exists, each tick does nothing.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping first means a slow act is not entered again by a later tick.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(10);
}

QPushButton* ButtonWithText(QWidget* box, const QString& text)
{
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        // Ampersands mark keyboard accelerators, so they are removed before comparing: "&No"
        // matches "No".
        if (button->text().remove('&') == text)
            return button;
    }
    // Callers that dereference the result directly expect the button to be there.
    return nullptr;
}

TEST(RealDialogsTest, MessageDlgReturnsThePressedButton)
{
    QString caption;
    QString text;
    // Armed before MessageDlg, which does not return until the box is closed.
    WhenModalOpen([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        QPushButton* no = ButtonWithText(box, "No");
        ASSERT_NE(no, nullptr);
        no->click();
    });
    EXPECT_EQ(MessageDlg("Branch Name: X\n\nDo you really", mtInformation, mbYesNo, 0), mrNo);
    // mtInformation gives the caption "Information"; the text reaches the box unchanged, line
    // breaks included.
    EXPECT_EQ(caption, "Information");
    EXPECT_EQ(text, "Branch Name: X\n\nDo you really");
}

TEST(RealDialogsTest, ShowMessageCarriesTheApplicationName)
{
    QString caption;
    WhenModalOpen([&](QWidget* modal) {
        caption = modal->windowTitle();
        ButtonWithText(modal, "OK")->click();
    });
    ShowMessage("Backup created");
    // ShowMessage takes no type, so its caption is the application's display name.
    EXPECT_EQ(caption, QGuiApplication::applicationDisplayName());
}

TEST(RealDialogsTest, InputDlgHandsBackTheTextAndTheButton)
{
    WhenModalOpen([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Confirm Drop Database");
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // Fixes the edit's layout: placed at (10, 40) and 260 pixels wide.
        EXPECT_EQ(edit->geometry().topLeft(), QPoint(10, 40));
        EXPECT_EQ(edit->width(), 260);
        EXPECT_EQ(dialog->findChild<QLabel*>()->text(), "Password:");
        edit->setText("qz7wk");
        ButtonWithText(dialog, "OK")->click();
    });
    QString value;
    EXPECT_EQ(InputDlg("Confirm Drop Database", "Password:", value, true), mrOk);
    EXPECT_EQ(value, "qz7wk");

    WhenModalOpen([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>()->setText("typed");
        // Closing the window instead of pressing a button counts as Cancel.
        dialog->close();
    });
    EXPECT_EQ(InputDlg("Confirm Drop Database", "Password:", value, true), mrCancel);
}

// The password shows as "*" for every character, with or without a style
// sheet in effect.
TEST(RealDialogsTest, InputDlgShowsThePasswordAsAsterisksInEveryStyle)
{
    for (const QString style : {"Windows", "Glossy"}) {
        TStyleManager::SetStyle(style);
        QString shown;
        WhenModalOpen([&shown](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            edit->setText("qz7wk");
            // displayText is what is drawn, which for a password edit is the mask, not the typed
            // text.
            shown = edit->displayText();
            dialog->close();
        });
        QString value;
        InputDlg("Confirm Drop Database", "Password:", value, true);
        EXPECT_EQ(shown, "*****") << style.toStdString();
    }
    // Restores the Windows style so later tests don't inherit the last style the loop set.
    TStyleManager::SetStyle("Windows");
}

TEST(OpenDialogTest, FiltersBecomeNameFilters)
{
    // Each "description|pattern" pair becomes one name filter; a description that already names
    // its pattern gets no second copy, and "*.*" becomes "*".
    EXPECT_EQ(NameFiltersOf("Compressed Files (*.tar.gz)|*.tar.gz|All Files (*.*)|*.*"),
              QStringList({"Compressed Files (*.tar.gz)", "All Files (*)"}));
    // Patterns separated by semicolons become a space-separated list in parentheses after the
    // description.
    EXPECT_EQ(NameFiltersOf("Archives|*.zip;*.tar.gz"), QStringList{"Archives (*.zip *.tar.gz)"});
    EXPECT_EQ(NameFiltersOf(""), QStringList());
}

TEST(RealDialogsTest, OpenDialogReturnsTheChosenFilesAsFullPaths)
{
    QTemporaryDir dir;
    // FileMustExist is set, so the files must exist; empty files are enough.
    for (const char* name : {"a.tar.gz", "b.tar.gz"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TOpenDialogOptions options;
    options.Title = "Select .tar.gz Files";
    options.Filter = "Compressed Files (*.tar.gz)|*.tar.gz|All Files (*.*)|*.*";
    options.AllowMultiSelect = true;
    options.FileMustExist = true;

    QString title;
    QStringList filters;
    // Starts at AnyFile so the check below proves the dialog set the mode itself.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    WhenModalOpen([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = modal->findChild<QLineEdit*>("fileNameEdit");
        // Without a Qt file dialog and its name edit, the test fails and rejects, so the blocking
        // call returns instead of hanging.
        if (dialog == nullptr || name == nullptr) {
            ADD_FAILURE() << "no file dialog with a file name edit";
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        dialog->setDirectory(dir.path());
        // Typed, as selectFile leaves an edit that has the focus alone.
        name->setText("\"a.tar.gz\" \"b.tar.gz\"");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QStringList files;
    EXPECT_TRUE(ExecuteOpenDialog(nullptr, options, files));
    EXPECT_EQ(title, "Select .tar.gz Files");
    EXPECT_EQ(filters, QStringList({"Compressed Files (*.tar.gz)", "All Files (*)"}));
    // AllowMultiSelect together with FileMustExist gives ExistingFiles.
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    // Names typed relative to the directory come back as full paths, in the order typed.
    EXPECT_EQ(files, QStringList({dir.filePath("a.tar.gz"), dir.filePath("b.tar.gz")}));

    WhenModalOpen([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(ExecuteOpenDialog(nullptr, options, files));
    // A rejected dialog returns false and also empties files.
    EXPECT_TRUE(files.isEmpty());
}

TEST(FileDialogScriptTest, AnswersInTurnThenCancelsAndRecordsWhatWasShown)
{
    FileDialogScript script;
    // Queue: one file, a cancel, two files; nothing after that.
    script.Choose({"/data/a.tar.gz"});
    script.Cancel();
    script.Choose({"/data/b.tar.gz", "/data/c.tar.gz"});
    TOpenDialogOptions options;
    options.Title = "Select ZorvLoans backup";
    options.Filter = "Tar Files (*.tar.gz)|*.tar.gz";
    // files starts non-empty to show that a call replaces its contents instead of appending.
    QStringList files{"left over"};

    EXPECT_TRUE(ExecuteOpenDialog(nullptr, options, files));
    EXPECT_EQ(files, QStringList{"/data/a.tar.gz"});
    EXPECT_FALSE(ExecuteOpenDialog(nullptr, options, files));
    EXPECT_EQ(files, QStringList{});
    options.AllowMultiSelect = true;
    // This call runs on a std::thread and still gets its scripted answer.
    std::thread worker([&] { EXPECT_TRUE(ExecuteOpenDialog(nullptr, options, files)); });
    worker.join();
    EXPECT_EQ(files, (QStringList{"/data/b.tar.gz", "/data/c.tar.gz"}));
    // An empty file-dialog queue means cancel, unlike the message script, which falls back to the
    // affirmative button.
    EXPECT_FALSE(ExecuteOpenDialog(nullptr, options, files)) << "nothing queued: cancelled";

    const std::vector<TOpenDialogOptions> shown = script.Shown();
    // Shown holds all four calls, the cancelled ones included, each with the options as they were
    // at that call.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].Title, "Select ZorvLoans backup");
    EXPECT_EQ(shown[0].Filter, "Tar Files (*.tar.gz)|*.tar.gz");
    EXPECT_FALSE(shown[0].AllowMultiSelect);
    EXPECT_TRUE(shown[3].AllowMultiSelect);
}

}
