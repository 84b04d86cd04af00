/*
 * Builds every program window for the GUI tests and hands each one, with a style and its class
 * name, to a caller's check. MakeWindows writes the settings first and then makes the windows in
 * the order of the factory table. LookAtEach pairs the window at position i with the name at entry
 * i of that table. ForEveryStyleAndWindow makes one set under the system style. It then checks
 * that set and a freshly made set under each style in turn.
 */
#include "ProgramWindows.h"

#include "app/frm_Main.h"
#include "gui/StyleManager.h"
#include "operations/frm_BatchRestore.h"
#include "operations/frm_WaitBox.h"
#include "support/TestSettings.h"
#include "tools/AppThemes.h"
#include "tools/frm_About.h"
#include "tools/frm_Compress.h"
#include "tools/frm_DBHistory.h"
#include "tools/frm_DBSummary.h"
#include "tools/frm_Settings.h"
#include "tools/frm_SystemInformation.h"
#include "tools/frm_Update.h"

#include <memory>
#include <vector>

namespace {

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Every window of the program, made as start-up makes it.
const std::pair<const char*, WindowFactory> Windows[] = {
    {"TForm1", [] { return std::make_unique<TForm1>(nullptr); }},
    {"TForm2", [] { return std::make_unique<TForm2>(nullptr); }},
    {"TSettings", [] { return std::make_unique<TSettings>(nullptr); }},
    {"TBatchRestore", [] { return std::make_unique<TBatchRestore>(nullptr); }},
    {"TForm3", [] { return std::make_unique<TForm3>(nullptr); }},
    {"TSystemInformation", [] { return std::make_unique<TSystemInformation>(nullptr); }},
    {"TDBSummary", [] { return std::make_unique<TDBSummary>(nullptr); }},
    {"TDBHistory", [] { return std::make_unique<TDBHistory>(nullptr); }},
    {"TForm4", [] { return std::make_unique<TForm4>(nullptr); }},
    {"TForm5", [] { return std::make_unique<TForm5>(nullptr); }},
    {"TForm6", [] { return std::make_unique<TForm6>(nullptr); }},
};

void LookAtEach(const std::function<void(QWidget&, const QString&, const char*)>& look, const QString& style,
                const std::vector<std::unique_ptr<QWidget>>& windows)
{
    // Index i names the right window only because MakeWindows fills the vector in table order.
    for (std::size_t i = 0; i < windows.size(); ++i)
        look(*windows[i], style, Windows[i].first);
}

std::vector<std::unique_ptr<QWidget>> MakeWindows(const QString& style)
{
    // The settings are written before any window exists, so each constructor reads this style and
    // the unreachable server.
    WriteUnconnectedSettings(style);
    std::vector<std::unique_ptr<QWidget>> made;
    for (const auto& [name, make] : Windows)
        made.push_back(make());
    return made;
}

}   // namespace

void WriteUnconnectedSettings(const QString& style)
{
    TestSettings::Values values = TestSettings::LocalServer();
    values.server = QStringLiteral("127.0.0.2");
    values.defaultThemes = style;
    TestSettings::Write(values);
}

void ForEveryStyleAndWindow(const std::function<void(QWidget& window, const QString& style, const char* name)>& look)
{
    // The first set is made under the system style, so each later style is applied to windows that
    // are already open.
    TStyleManager::SetStyle(TStyleManager::SystemStyleName);
    const std::vector<std::unique_ptr<QWidget>> open = MakeWindows(TStyleManager::SystemStyleName);
    for (const QString& style : TStyleManager::StyleNames()) {
        TStyleManager::SetStyle(style);
        LookAtEach(look, style, open);
        // This set is a temporary: its windows are destroyed as soon as this call returns, before
        // the next style is set.
        LookAtEach(look, style, MakeWindows(style));
    }
}
