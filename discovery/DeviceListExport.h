#pragma once
// Copying and exporting the device list: a context menu on the list (copy the selected camera's
// line, export the whole list as CSV or JSON to a file) and Ctrl+C on a row. The texts are those
// of the command line (discovery/device_export.h), made from the camera list the window's device
// list shows.

#include <QString>
#include <functional>
#include <string>

class QTreeWidget;
class QWidget;

namespace seekmark {

class CameraList;

enum class ListExportFormat { kCsv, kJson };

// Gives `list` (the window's device list, showing `cameras`, which outlives it) its context menu
// and copy shortcut. Boxes and the file dialog are owned by `owner`.
void InstallDeviceListExport(QTreeWidget* list, const CameraList& cameras, QWidget* owner);

// The selected row's line (the list's columns, tab-separated), or "" without a selection.
QString DeviceListLine(const QTreeWidget* list, const CameraList& cameras);
// The whole list in row order.
std::string DeviceListExportText(const CameraList& cameras, ListExportFormat format);

// Asks for a file and writes the list to it; a failure is shown in a message box.
void ExportDeviceList(const CameraList& cameras, QWidget* owner, ListExportFormat format);

// The save dialog: (owner, caption, suggested file name, filter) → the chosen path, or "" when
// the user cancelled. Tests replace it; an empty function restores the real dialog.
using ExportFileChooser = std::function<QString(QWidget* owner, const QString& caption,
                                                const QString& suggested, const QString& filter)>;
void SetExportFileChooser(ExportFileChooser chooser);
// The file an export goes to, chosen as the list's export chooses it (the chooser above, else the
// save dialog); "" when the user cancelled. Other tables of the window export through it too.
QString ChooseExportFile(QWidget* owner, const QString& caption, const QString& suggested,
                         const QString& filter);

} // namespace seekmark
