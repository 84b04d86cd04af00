/*
 * Shows message boxes, input boxes and open-file dialogs, and lets tests answer them with scripts
 * instead. Each box function builds a MessageBoxRecord and passes it to Scripted; while a
 * MessageBoxScript is installed, the record takes its answer from the script's queue or from
 * defaults, is stored, and no window appears. Otherwise the box is shown on the GUI thread
 * directly, or through TThread::Synchronize from any other thread. ExecuteOpenDialog works the
 * same way with FileDialogScript. Each script's state is a shared_ptr object whose pointer is read
 * under installMutex and whose fields are guarded by its own mutex.
 */
#include "gui/Dialogs.h"

#include "gui/FormLayout.h"
#include "platform/Thread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

// One queued answer: the result and, for input boxes, the text.
struct ScriptedAnswer {
    TModalResult result;
    QString text;
};

// The shared state of one MessageBoxScript; the mutex guards every other field, because boxes may
// be shown from any thread.
struct ScriptState {
    mutable std::mutex mutex;
    std::deque<ScriptedAnswer> answers;
    std::optional<TModalResult> defaultAnswer;
    std::function<void(const MessageBoxRecord&)> onShow;
    std::vector<MessageBoxRecord> records;
};

// Guards both installed pointers, for message boxes and for file dialogs.
std::mutex installMutex;
std::shared_ptr<ScriptState> installed;

// Returns a copy of the pointer, so the state stays alive for a box in progress even if the script
// is destroyed meanwhile.
std::shared_ptr<ScriptState> Installed()
{
    std::lock_guard lock(installMutex);
    return installed;
}

// Picks the button that counts as yes: the first present of Yes, OK, All, YesToAll, Retry, Ignore
// and Close. For example, {No, Retry, Cancel} gives mrRetry. Otherwise the lowest button present;
// with no buttons, mrOk.
TModalResult AffirmativeResult(const TMsgDlgButtons& buttons)
{
    for (TMsgDlgBtn button : {mbYes, mbOK, mbAll, mbYesToAll, mbRetry, mbIgnore, mbClose}) {
        if (buttons.Contains(button))
            return ModalResultOf(button);
    }
    const std::vector<TMsgDlgBtn> all = buttons.Buttons();
    return all.empty() ? mrOk : ModalResultOf(all.front());
}

// Answers and records a box when a script is installed.
std::optional<MessageBoxRecord> Scripted(MessageBoxRecord record)
{
    const std::shared_ptr<ScriptState> script = Installed();
    // Without a script the caller shows a real box.
    if (!script)
        return std::nullopt;
    record.onGuiThread = TThread::OnGuiThread();
    std::function<void(const MessageBoxRecord&)> onShow;
    {
        std::lock_guard lock(script->mutex);
        // Only dialogs and input boxes take queued answers; messages and exceptions answer mrOk
        // and leave the queue alone.
        const bool takesAnswer =
            record.kind == MessageBoxRecord::Kind::Dialog || record.kind == MessageBoxRecord::Kind::Input;
        if (takesAnswer && !script->answers.empty()) {
            record.result = script->answers.front().result;
            record.input = script->answers.front().text;
            script->answers.pop_front();
        } else if (record.kind == MessageBoxRecord::Kind::Dialog) {
            // A dialog with an empty queue answers SetDefaultAnswer's result if one was set,
            // otherwise its affirmative button.
            record.result = script->defaultAnswer.value_or(AffirmativeResult(record.buttons));
        } else {
            record.result = mrOk;
        }
        // The callback is copied out, so it runs without the lock and may call script methods that
        // take it.
        onShow = script->onShow;
    }
    if (onShow)
        onShow(record);
    // The record is stored after the callback, so a Count taken inside onShow does not include
    // this box yet.
    std::lock_guard lock(script->mutex);
    script->records.push_back(record);
    return record;
}

// Real boxes stand on the GUI thread; from elsewhere they go through it.
template <typename Show>
TModalResult OnGui(Show show)
{
    if (TThread::OnGuiThread())
        return show();
    // Starts as mrCancel and is overwritten with the box's result.
    TModalResult result = mrCancel;
    TThread::Synchronize([&] { result = show(); });
    return result;
}

QString ApplicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

// mtCustom has no caption of its own and uses the application's title.
QString CaptionOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    return ApplicationTitle();
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

// Standard buttons map one to one; All has no standard button, so it gets a text button with
// AcceptRole. Unknown values add nothing and return nullptr.
QPushButton* AddButton(QMessageBox& box, TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return box.addButton(QMessageBox::Yes);
    case mbNo: return box.addButton(QMessageBox::No);
    case mbOK: return box.addButton(QMessageBox::Ok);
    case mbCancel: return box.addButton(QMessageBox::Cancel);
    case mbAbort: return box.addButton(QMessageBox::Abort);
    case mbRetry: return box.addButton(QMessageBox::Retry);
    case mbIgnore: return box.addButton(QMessageBox::Ignore);
    case mbAll: return box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole);
    case mbNoToAll: return box.addButton(QMessageBox::NoToAll);
    case mbYesToAll: return box.addButton(QMessageBox::YesToAll);
    case mbHelp: return box.addButton(QMessageBox::Help);
    case mbClose: return box.addButton(QMessageBox::Close);
    }
    return nullptr;
}

TModalResult ShowBox(const QString& caption, const QString& text, QMessageBox::Icon icon, const TMsgDlgButtons& buttons)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Maps each added button back to the result it stands for.
    std::map<QAbstractButton*, TModalResult> results;
    for (TMsgDlgBtn button : buttons.Buttons())
        results[AddButton(box, button)] = ModalResultOf(button);
    const TModalResult preferred = AffirmativeResult(buttons);
    // The affirmative button becomes the default button, chosen by Enter.
    for (const auto& [button, result] : results) {
        if (result == preferred)
            box.setDefaultButton(static_cast<QPushButton*>(button));
    }
    // Escape picks Cancel if present, else No, else OK; for {Yes, No} that is No.
    for (TModalResult escape : {mrCancel, mrNo, mrOk}) {
        const auto it =
            std::find_if(results.begin(), results.end(), [&](const auto& entry) { return entry.second == escape; });
        if (it != results.end()) {
            box.setEscapeButton(it->first);
            break;
        }
    }
    box.exec();
    const auto clicked = results.find(box.clickedButton());
    // A box closed without a mapped button click answers mrCancel.
    return clicked == results.end() ? mrCancel : clicked->second;
}

TModalResult ShowInput(const QString& caption, const QString& prompt, QString& value, bool password)
{
    // A fixed layout: a prompt, one line edit and OK and Cancel buttons in a 300 by 150 dialog.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.resize(300, 150);
    auto* label = new QLabel(prompt, &dialog);
    label->move(10, 20);
    auto* edit = new QLineEdit(value, &dialog);
    edit->setGeometry(10, 40, 260, edit->sizeHint().height());
    if (password)
        ShowAsAsterisks(edit);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setGeometry(120, 80, 75, 25);
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setGeometry(200, 80, 75, 25);
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    const int outcome = dialog.exec();
    // The text is written back even when the dialog is cancelled.
    value = edit->text();
    // Anything but OK, including closing the window, counts as Cancel.
    return outcome == QDialog::Accepted ? mrOk : mrCancel;
}

}

TMsgDlgButtons::TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
{
    for (TMsgDlgBtn button : buttons)
        *this << button;
}

TMsgDlgButtons& TMsgDlgButtons::operator<<(TMsgDlgBtn button)
{
    // Each button is one bit whose position is its enum value.
    bits |= 1u << button;
    return *this;
}

bool TMsgDlgButtons::Contains(TMsgDlgBtn button) const
{
    return (bits & (1u << button)) != 0;
}

bool TMsgDlgButtons::Empty() const
{
    return bits == 0;
}

std::vector<TMsgDlgBtn> TMsgDlgButtons::Buttons() const
{
    std::vector<TMsgDlgBtn> buttons;
    // Buttons come out in enum order from mbYes to mbClose, whatever order they were added in.
    for (int button = mbYes; button <= mbClose; ++button) {
        if (Contains(static_cast<TMsgDlgBtn>(button)))
            buttons.push_back(static_cast<TMsgDlgBtn>(button));
    }
    return buttons;
}

TModalResult ModalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
    }
    return mrNone;
}

void ShowMessage(const QString& message)
{
    MessageBoxRecord record;
    record.kind = MessageBoxRecord::Kind::Message;
    record.text = message;
    record.buttons = TMsgDlgButtons{mbOK};
    // A scripted message shows no window.
    if (Scripted(record))
        return;
    // A message has only OK, so its result is dropped.
    OnGui([&] { return ShowBox(ApplicationTitle(), message, QMessageBox::NoIcon, record.buttons); });
}

TModalResult MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/)
{
    MessageBoxRecord record;
    record.kind = MessageBoxRecord::Kind::Dialog;
    record.type = type;
    record.text = message;
    record.buttons = buttons;
    // A scripted dialog returns its queued, default or affirmative answer.
    if (const auto scripted = Scripted(record))
        return scripted->result;
    return OnGui([&] { return ShowBox(CaptionOf(type), message, IconOf(type), buttons); });
}

void ShowApplicationException(const QString& message)
{
    MessageBoxRecord record;
    record.kind = MessageBoxRecord::Kind::Exception;
    record.type = mtError;
    record.text = message;
    record.buttons = TMsgDlgButtons{mbOK};
    if (Scripted(record))
        return;
    // The exception box is a critical box with only OK, under the application's title.
    OnGui([&] { return ShowBox(ApplicationTitle(), message, QMessageBox::Critical, record.buttons); });
}

TModalResult InputDlg(const QString& caption, const QString& prompt, QString& value, bool password)
{
    MessageBoxRecord record;
    record.kind = MessageBoxRecord::Kind::Input;
    record.type = mtCustom;
    record.caption = caption;
    record.text = prompt;
    record.buttons = mbOKCancel;
    if (const auto scripted = Scripted(record)) {
        // A scripted input box hands back its queued text, or an empty one when none was queued.
        value = scripted->input;
        return scripted->result;
    }
    // The password flag matters only for the real dialog; scripts ignore it.
    return OnGui([&] { return ShowInput(caption, prompt, value, password); });
}

MessageBoxScript::MessageBoxScript()
{
    std::lock_guard lock(installMutex);
    // Only one script may be installed at a time; a second one throws.
    if (installed)
        throw std::logic_error("a MessageBoxScript is installed already");
    installed = std::make_shared<ScriptState>();
}

MessageBoxScript::~MessageBoxScript()
{
    std::lock_guard lock(installMutex);
    // Uninstalls the script; a box being answered at that moment keeps its own copy of the state.
    installed.reset();
}

void MessageBoxScript::Answer(TModalResult result)
{
    // A queued answer with empty text, for dialogs.
    AnswerInput(QString(), result);
}

void MessageBoxScript::AnswerInput(const QString& text, TModalResult result)
{
    // While this object lives, its state is the installed one.
    const auto script = Installed();
    std::lock_guard lock(script->mutex);
    // Answers are taken in the order they were queued, one per dialog or input box.
    script->answers.push_back({result, text});
}

void MessageBoxScript::SetDefaultAnswer(TModalResult result)
{
    const auto script = Installed();
    std::lock_guard lock(script->mutex);
    script->defaultAnswer = result;
}

void MessageBoxScript::OnShow(std::function<void(const MessageBoxRecord&)> callback)
{
    const auto script = Installed();
    std::lock_guard lock(script->mutex);
    script->onShow = std::move(callback);
}

std::vector<MessageBoxRecord> MessageBoxScript::Records() const
{
    const auto script = Installed();
    std::lock_guard lock(script->mutex);
    return script->records;
}

QStringList MessageBoxScript::Texts() const
{
    QStringList texts;
    for (const MessageBoxRecord& record : Records())
        texts << record.text;
    return texts;
}

int MessageBoxScript::Count() const
{
    const auto script = Installed();
    std::lock_guard lock(script->mutex);
    return static_cast<int>(script->records.size());
}

void MessageBoxScript::Clear()
{
    const auto script = Installed();
    std::lock_guard lock(script->mutex);
    script->records.clear();
    // The default answer and the onShow callback stay as they were.
    script->answers.clear();
}

bool MessageBoxScript::WaitForCount(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Polls every 10 ms, running an event loop in between so events keep being processed while
    // other threads show their boxes.
    while (Count() < count) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

namespace {

// The shared state of one FileDialogScript: queued choices and the options of each dialog asked
// for.
struct FileDialogState {
    mutable std::mutex mutex;
    std::deque<QStringList> answers;
    std::vector<TOpenDialogOptions> shown;
};

std::shared_ptr<FileDialogState> installedFileDialogs;

std::shared_ptr<FileDialogState> InstalledFileDialogs()
{
    std::lock_guard lock(installMutex);
    return installedFileDialogs;
}

bool ShowOpenDialog(QWidget* owner, const TOpenDialogOptions& options, QStringList& files)
{
    QFileDialog dialog(owner, options.Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Existing files only, several when AllowMultiSelect is set; otherwise any name may be typed.
    if (options.FileMustExist)
        dialog.setFileMode(options.AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFiltersOf(options.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    files = dialog.selectedFiles();
    // An accepted dialog with no file selected counts as not chosen.
    return !files.isEmpty();
}

}

QStringList NameFiltersOf(const QString& filter)
{
    // Parts alternate description and patterns, as in "Text (*.txt)|*.txt;*.log|All|*.*", which
    // gives "Text (*.txt *.log)" and "All (*)". An odd part left at the end is ignored.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const qsizetype bracket = description.lastIndexOf(QLatin1Char('('));
        // A parenthesised list at the end of the description is dropped, because the patterns are
        // written again after it.
        if (bracket >= 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(bracket).trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // "*.*" would skip files without an extension, so it becomes "*".
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << description + " (" + patterns.join(QLatin1Char(' ')) + ")";
    }
    return filters;
}

bool ExecuteOpenDialog(QWidget* owner, const TOpenDialogOptions& options, QStringList& files)
{
    // Cleared first, so a false return always leaves files empty.
    files.clear();
    if (const std::shared_ptr<FileDialogState> script = InstalledFileDialogs()) {
        std::lock_guard lock(script->mutex);
        // The options are recorded even when no choice is queued.
        script->shown.push_back(options);
        if (!script->answers.empty()) {
            files = script->answers.front();
            script->answers.pop_front();
        }
        // An empty queue or an empty queued list counts as cancelled.
        return !files.isEmpty();
    }
    bool chosen = false;
    OnGui([&] {
        chosen = ShowOpenDialog(owner, options, files);
        // OnGui's result is unused; chosen carries the outcome out.
        return chosen ? mrOk : mrCancel;
    });
    return chosen;
}

FileDialogScript::FileDialogScript()
{
    std::lock_guard lock(installMutex);
    // Only one file dialog script may be installed at a time; a second one throws.
    if (installedFileDialogs)
        throw std::logic_error("a FileDialogScript is installed already");
    installedFileDialogs = std::make_shared<FileDialogState>();
}

FileDialogScript::~FileDialogScript()
{
    std::lock_guard lock(installMutex);
    installedFileDialogs.reset();
}

void FileDialogScript::Choose(const QStringList& files)
{
    const auto script = InstalledFileDialogs();
    std::lock_guard lock(script->mutex);
    script->answers.push_back(files);
}

void FileDialogScript::Cancel()
{
    // An empty choice makes the next dialog return false.
    Choose({});
}

std::vector<TOpenDialogOptions> FileDialogScript::Shown() const
{
    const auto script = InstalledFileDialogs();
    std::lock_guard lock(script->mutex);
    return script->shown;
}
