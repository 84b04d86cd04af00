/*
 * Switches the application between the system style and styles read from JSON resources. Each
 * resource file is parsed once into a name, a palette and a style sheet, which are cached sorted
 * by name. Applying a style installs Fusion if needed, sets the palette and the sheet while
 * keeping widget fonts, then refreshes the windows. The active name is a function-local static
 * that SetStyle writes only after a successful apply.
 */
#include "gui/StyleManager.h"

#include "gui/Dialogs.h"
#include "gui/StyleSheets.h"
#include "gui/TextContrast.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct StyleDescription {
    QString name;
    QPalette palette;
    QString styleSheet;
};

// Maps each JSON key to the palette role it sets; both the main colour object and the optional
// disabled object are read through this table.
const std::pair<const char*, QPalette::ColorRole> PaletteRoles[] = {
    {"window", QPalette::Window},
    {"windowText", QPalette::WindowText},
    {"base", QPalette::Base},
    {"alternateBase", QPalette::AlternateBase},
    {"text", QPalette::Text},
    {"button", QPalette::Button},
    {"buttonText", QPalette::ButtonText},
    {"brightText", QPalette::BrightText},
    {"highlight", QPalette::Highlight},
    {"highlightedText", QPalette::HighlightedText},
    {"link", QPalette::Link},
    {"linkVisited", QPalette::LinkVisited},
    {"toolTipBase", QPalette::ToolTipBase},
    {"toolTipText", QPalette::ToolTipText},
    {"placeholderText", QPalette::PlaceholderText},
    {"light", QPalette::Light},
    {"midlight", QPalette::Midlight},
    {"mid", QPalette::Mid},
    {"dark", QPalette::Dark},
    {"shadow", QPalette::Shadow},
};

QPalette PaletteFrom(const QJsonObject& colours, const QJsonObject& disabled)
{
    QPalette palette;
    // setColor without a group sets the role in every colour group, and the disabled object then
    // overrides only the roles it gives as strings.
    for (const auto& [key, role] : PaletteRoles)
        palette.setColor(role, QColor(colours.value(QLatin1String(key)).toString()));
    for (const auto& [key, role] : PaletteRoles) {
        const QJsonValue colour = disabled.value(QLatin1String(key));
        if (colour.isString())
            palette.setColor(QPalette::Disabled, role, QColor(colour.toString()));
    }
    return palette;
}

StyleDescription ReadStyle(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QJsonObject style = QJsonDocument::fromJson(file.readAll()).object();
    return {style.value(QLatin1String("name")).toString(),
            PaletteFrom(style.value(QLatin1String("palette")).toObject(),
                        style.value(QLatin1String("disabled")).toObject()),
            style.value(QLatin1String("styleSheet")).toString()};
}

const std::vector<StyleDescription>& ResourceStyles()
{
    // The styles are built on the first call and kept for the process; the case-insensitive sort
    // gives StyleNames its order.
    static const std::vector<StyleDescription> styles = [] {
        std::vector<StyleDescription> read;
        const QDir folder(QStringLiteral(":/styles"));
        for (const QString& file : folder.entryList({QStringLiteral("*.json")}, QDir::Files))
            read.push_back(ReadStyle(folder.filePath(file)));
        std::sort(read.begin(), read.end(), [](const StyleDescription& a, const StyleDescription& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        return read;
    }();
    return styles;
}

QString& ActiveName()
{
    static QString name = TStyleManager::SystemStyleName;
    return name;
}

// Every style is drawn on Fusion; installed once, again only if something
// replaced it.
QStyle* FusionStyle()
{
    // The QPointer clears when the application deletes this style on being given another one,
    // which is how a replacement is noticed.
    static QPointer<QStyle> fusion;
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        QApplication::setStyle(fusion);
    }
    return fusion;
}

void Apply(const QPalette& palette, const QString& styleSheet)
{
    FusionStyle();
    QApplication::setPalette(palette);
    // KeepFonts puts back any widget font that the new application sheet changed, so windows keep
    // their FormFont sizes.
    KeepFonts(QApplication::allWidgets(), [&styleSheet] { qApp->setStyleSheet(styleSheet); });
    // The widgets take the new palette from posted events; they must hold it
    // before the texts are matched to their backgrounds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        RefreshTextColours(window);
        window->update();
    }
}

}   // namespace

QStringList TStyleManager::StyleNames()
{
    QStringList names{SystemStyleName};
    for (const StyleDescription& style : ResourceStyles())
        names << style.name;
    return names;
}

QString TStyleManager::ActiveStyle()
{
    return ActiveName();
}

void TStyleManager::SetStyle(const QString& name)
{
    // The system style is Fusion's standard palette with no sheet; the comparison ignores case, so
    // "windows" selects it too, and the canonical spelling is the one stored.
    if (name.compare(SystemStyleName, Qt::CaseInsensitive) == 0) {
        Apply(FusionStyle()->standardPalette(), QString());
        ActiveName() = SystemStyleName;
        return;
    }
    const auto& styles = ResourceStyles();
    const auto style = std::find_if(styles.begin(), styles.end(), [&](const StyleDescription& s) {
        return s.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    // Throwing before Apply leaves both the current look and ActiveName untouched, and the empty
    // name is rejected even when a resource style has an empty name.
    if (name.isEmpty() || style == styles.end())
        throw EStyleNotFound(QStringLiteral("Style '%1' not found").arg(name));
    Apply(style->palette, style->styleSheet);
    // The resource's own spelling is stored, not the caller's, so ActiveStyle always equals an
    // entry of StyleNames.
    ActiveName() = style->name;
}

bool TStyleManager::TrySetStyle(const QString& name)
{
    try {
        SetStyle(name);
        return true;
    } catch (const EStyleNotFound& e) {
        ShowApplicationException(e.Message());
        return false;
    }
}
