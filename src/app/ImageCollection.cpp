/*
 * Maps the image names of menus and buttons to standard icons of the current application style, so
 * no image files are needed. An unknown name gives a null icon.
 */
#include "app/ImageCollection.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

QIcon VirtualImage(const QString& name)
{
    // Built on the first call. Some names share a standard pixmap and so show the same icon.
    static const QHash<QString, QStyle::StandardPixmap> images = {
        {"LoadFrom_32x32", QStyle::SP_DialogOpenButton},
        {"Copy_32x32", QStyle::SP_FileDialogDetailedView},
        {"Technology_32x32", QStyle::SP_ComputerIcon},
        {"HistoryItem_32x32", QStyle::SP_FileDialogContentsView},
        {"SwitchTimeScalesTo_32x32", QStyle::SP_BrowserReload},
        {"Error_32x32", QStyle::SP_DialogCloseButton},
        {"Action_Edit_32x32", QStyle::SP_DesktopIcon},
        {"Recurrence_32x32", QStyle::SP_BrowserReload},
        {"Info_32x32", QStyle::SP_MessageBoxInformation},
        {"Index_32x32", QStyle::SP_FileDialogInfoView},
        {"AddNewDataSource_32x32", QStyle::SP_DialogSaveButton},
        {"3DColumn_32x32", QStyle::SP_FileDialogListView},
        {"EditDataSource_32x32", QStyle::SP_DialogResetButton},
        {"DeleteDataSource_32x32", QStyle::SP_TrashIcon},
    };
    const auto found = images.constFind(name);
    if (found == images.constEnd())
        return {};
    // Looked up at each call, so the icon follows the style in force at that moment.
    return QApplication::style()->standardIcon(found.value());
}
