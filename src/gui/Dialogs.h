#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

class QWidget;

// Every message box, confirmation and input box of the program goes through
// this module. Shown for real with QMessageBox/QDialog (the application name
// as caption for ShowMessage and the exception box), or answered by a
// MessageBoxScript that a test has installed.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// A set of buttons: TMsgDlgButtons{mbYes, mbNo} or TMsgDlgButtons() << mbOK.
class TMsgDlgButtons {
public:
    TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons);

    TMsgDlgButtons& operator<<(TMsgDlgBtn button);
    bool Contains(TMsgDlgBtn button) const;
    bool Empty() const;
    // In the order of TMsgDlgBtn, which is the order the box shows them in.
    std::vector<TMsgDlgBtn> Buttons() const;
    bool operator==(const TMsgDlgButtons&) const = default;

private:
    unsigned bits = 0;
};

inline const TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};

// Modal results (what a box returns).
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

// The modal result a button gives.
TModalResult ModalResultOf(TMsgDlgBtn button);

// A plain box with the text and an OK button; returns when it is closed.
void ShowMessage(const QString& message);

// A box of the given type with the given buttons; returns the modal result
// of the button pressed, mrCancel when the box is closed without a button.
// helpCtx is accepted and unused.
TModalResult MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);

// The application's exception box: the message, an error icon, an OK button.
void ShowApplicationException(const QString& message);

// A small modal box with a prompt, one single-line edit and the buttons OK
// and Cancel (300 x 150; prompt at 10,20; edit at 10,40, 260 wide; OK at
// 120,80; Cancel at 200,80). Returns mrOk or mrCancel (also when closed from
// its title bar); `value` receives what was typed in either case. With
// password the edit shows "*" for each character.
TModalResult InputDlg(const QString& caption, const QString& prompt, QString& value, bool password);

// One box as it was shown.
struct MessageBoxRecord {
    enum class Kind { Message, Dialog, Exception, Input };
    Kind kind = Kind::Message;
    TMsgDlgType type = mtInformation;   // Message: mtInformation; Exception: mtError; Input: mtCustom
    QString caption;                    // the input box's caption; empty for the others
    QString text;                       // the message, or the input box's prompt
    TMsgDlgButtons buttons;
    TModalResult result = mrNone;   // what the script answered
    QString input;                  // Input: the text answered
    bool onGuiThread = true;        // false when called from a worker thread
};

// Installed by a test for its lifetime (one at a time): answers every box
// without showing it and records it. Thread-safe. MessageDlg and InputDlg take
// the next queued answer; when the queue is empty MessageDlg answers the
// default answer if one is set and otherwise its first affirmative button
// (Yes, OK, All, YesToAll, Retry, Ignore, Close, else its first button), and
// InputDlg answers mrOk with empty text. ShowMessage and the exception box
// only have OK and never take a queued answer.
class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    void Answer(TModalResult result);
    void AnswerInput(const QString& text, TModalResult result = mrOk);
    void SetDefaultAnswer(TModalResult result);
    // Called (on the box's thread) for each box before it is answered; lets a
    // test look at the program's state while the box stands open.
    void OnShow(std::function<void(const MessageBoxRecord&)> callback);

    std::vector<MessageBoxRecord> Records() const;
    QStringList Texts() const;
    int Count() const;
    void Clear();

    // On the GUI thread: processes events until `count` boxes have been
    // recorded, for boxes that worker threads show; false after timeoutMs.
    bool WaitForCount(int count, int timeoutMs = 120000) const;
};

// A file-open dialog. Filter is in the form "Description|patterns|..." (patterns separated by ";"), as "Tar Files
// (*.tar.gz)|*.tar.gz".
struct TOpenDialogOptions {
    QString Title;
    QString Filter;
    bool AllowMultiSelect = false;
    bool FileMustExist = false;
};

// Shows the dialog modally over owner. True when files were chosen: `files` holds their full paths; false (and `files`
// empty) when cancelled.
bool ExecuteOpenDialog(QWidget* owner, const TOpenDialogOptions& options, QStringList& files);

// Installed by a test for its lifetime (one at a time): answers every file dialog without showing it and records the
// options it was shown with. Each dialog takes the next queued answer; with none left it is cancelled. Thread-safe.
class FileDialogScript {
public:
    FileDialogScript();
    ~FileDialogScript();
    void Choose(const QStringList& files);
    void Cancel();
    std::vector<TOpenDialogOptions> Shown() const;
};
