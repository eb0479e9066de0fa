/*
 * Gives the window's device list its copy and export actions and the texts behind them.
 * InstallDeviceListExport adds three actions to the list's context menu and wires them to
 * CopySelectedLine and ExportDeviceList through a pointer to the camera list. It keeps their
 * enabled state in step with the selection and the model's rows. Texts come from the camera list
 * by row index; exports pick their file through ChooseExportFile, whose chooser tests can replace,
 * and are written through QSaveFile.
 */
#include "discovery/DeviceListExport.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTreeWidget>
#include <algorithm>
#include <optional>
#include <vector>

#include "discovery/camera_list.h"
#include "discovery/device_export.h"
#include "window/MessageBox.h"

namespace seekmark {

namespace {

// A function-local static, so it exists from first use; while it is empty the real save dialog is
// used.
ExportFileChooser& Chooser() {
    static ExportFileChooser chooser;
    return chooser;
}

// Without a selection the line is empty and the clipboard keeps what it held.
void CopySelectedLine(const QTreeWidget* list, const CameraList& cameras) {
    const QString line = DeviceListLine(list, cameras);
    if (!line.isEmpty())
        QGuiApplication::clipboard()->setText(line);
}

} // namespace

QString DeviceListLine(const QTreeWidget* list, const CameraList& cameras) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return {};
    // The list's rows are the camera list's, in its order.
    const int row = list->indexOfTopLevelItem(selected.first());
    // An index outside the camera list, including -1 from indexOfTopLevelItem, falls to the text
    // path below.
    if (row >= 0 && row < cameras.Count())
        return QString::fromStdString(FormatDeviceLine(cameras.RowDevice(row)));
    // A row without a camera behind it: its own texts, made as inert as the record's would be.
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column) {
        // toLatin1 gives one byte per character for InertCameraText; characters outside Latin-1
        // become '?'.
        const QByteArray bytes = selected.first()->text(column).toLatin1();
        texts << QString::fromStdString(
            InertCameraText({bytes.constData(), static_cast<std::size_t>(bytes.size())}));
    }
    return texts.join(QLatin1Char('\t'));
}

std::string DeviceListExportText(const CameraList& cameras, ListExportFormat format) {
    // Rows() holds pointers into the camera list in row order, so the list must not change before
    // formatting ends.
    const std::vector<ExportedCamera> rows = cameras.Rows();
    return format == ListExportFormat::kCsv ? FormatCsv(rows) : FormatJson(rows);
}

void ExportDeviceList(const CameraList& cameras, QWidget* owner, ListExportFormat format) {
    const bool csv = format == ListExportFormat::kCsv;
    const QString caption = csv ? QStringLiteral("Export the camera list as CSV")
                                : QStringLiteral("Export the camera list as JSON");
    const QString suggested =
        QDir::home().filePath(csv ? QStringLiteral("cameras.csv") : QStringLiteral("cameras.json"));
    const QString filter = csv ? QStringLiteral("CSV files (*.csv);;All files (*)")
                               : QStringLiteral("JSON files (*.json);;All files (*)");
    // An empty path means the user cancelled: nothing is written and no box is shown.
    const QString path = ChooseExportFile(owner, caption, suggested, filter);
    if (path.isEmpty())
        return;

    const std::string text = DeviceListExportText(cameras, format);
    // Written whole or not at all: a failed export leaves an earlier file as it was.
    QSaveFile file(path);
    const auto size = static_cast<qint64>(text.size());
    // If opening fails, a write is short or commit fails, nothing is committed and QSaveFile drops
    // its temporary file, so the box below reports its error.
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), size) == size && file.commit())
        return;
    ShowMessageBox(owner,
                   QStringLiteral("The camera list could not be saved to %1: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString()),
                   QStringLiteral("Export"), QMessageBox::Warning);
}

void InstallDeviceListExport(QTreeWidget* list, const CameraList& cameras, QWidget* owner) {
    auto* copy = new QAction(QStringLiteral("&Copy"), list);
    copy->setShortcut(QKeySequence::Copy);
    // Only while the list has the focus: Ctrl+C in an edit field stays the field's.
    copy->setShortcutContext(Qt::WidgetShortcut);
    auto* exportCsv = new QAction(QStringLiteral("Export list as C&SV..."), list);
    auto* exportJson = new QAction(QStringLiteral("Export list as &JSON..."), list);
    list->addAction(copy);
    list->addAction(exportCsv);
    list->addAction(exportJson);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);

    // The lambdas capture a pointer, not a copy, so each action works on whatever the camera list
    // holds when triggered; this is why the list must outlive the widget.
    const CameraList* shown = &cameras;
    QObject::connect(copy, &QAction::triggered, list,
                     [list, shown] { CopySelectedLine(list, *shown); });
    QObject::connect(exportCsv, &QAction::triggered, list,
                     [shown, owner] { ExportDeviceList(*shown, owner, ListExportFormat::kCsv); });
    QObject::connect(exportJson, &QAction::triggered, list,
                     [shown, owner] { ExportDeviceList(*shown, owner, ListExportFormat::kJson); });

    // The model announces its rows going while the list is being destroyed, when it is no
    // longer a tree widget: the cast tells.
    QObject* const listObject = list;
    // Copy needs a selected row; both exports need at least one row.
    auto update = [listObject, copy, exportCsv, exportJson] {
        const auto* tree = qobject_cast<const QTreeWidget*>(listObject);
        if (!tree)
            return;
        copy->setEnabled(!tree->selectedItems().isEmpty());
        const bool rows = tree->topLevelItemCount() > 0;
        exportCsv->setEnabled(rows);
        exportJson->setEnabled(rows);
    };
    // Each connection uses the list as its context object, so it ends when the list is destroyed.
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, list, update);
    QAbstractItemModel* model = list->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, update);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, update);
    // Run once now so the actions start in the right state for a list that may already have rows.
    update();
}

void SetExportFileChooser(ExportFileChooser chooser) {
    Chooser() = std::move(chooser);
}

QString ChooseExportFile(QWidget* owner, const QString& caption, const QString& suggested,
                         const QString& filter) {
    // An empty std::function tests false, which is how clearing the chooser brings back
    // QFileDialog.
    return Chooser() ? Chooser()(owner, caption, suggested, filter)
                     : QFileDialog::getSaveFileName(owner, caption, suggested, filter);
}

} // namespace seekmark
