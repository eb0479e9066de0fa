// The ways into the "Set up several cameras" dialog: the device list's context menu item, Ctrl+B
// and the visible button under Exit.

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QTreeWidget>

#include <functional>

#include "batch/BatchSetupDialog.h"
#include "discovery/search_page.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"

namespace seekmark {

namespace {

// Runs `changed` whenever the watched widget is enabled or disabled.
class EnabledChangeWatch : public QObject {
public:
    EnabledChangeWatch(std::function<void()> changed, QObject* parent)
        : QObject(parent), changed_(std::move(changed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            changed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed_;
};

} // namespace

BatchSetupDialog* OpenBatchSetupDialog(PageFrame& frame, SearchPage& search) {
    if (OperationRunning() || search.Cameras().Count() <= 0)
        return nullptr;
    auto* dialog = new BatchSetupDialog(frame, search);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

QAction* InstallBatchSetup(PageFrame& frame, SearchPage& search, QTreeWidget* list,
                           QAbstractButton* entry) {
    auto* open = new QAction(QStringLiteral("Set &up several cameras..."), list);
    // Anywhere in the window, as the visible entry says.
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    open->setShortcutContext(Qt::WindowShortcut);
    if (entry) {
        QObject::connect(entry, &QAbstractButton::clicked, open, &QAction::trigger);
        QObject::connect(open, &QAction::enabledChanged, entry, &QWidget::setEnabled);
    }
    auto* separator = new QAction(list);
    separator->setSeparator(true);
    list->addAction(open);
    list->addAction(separator);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(open, &QAction::triggered, list,
                     [&frame, &search] { OpenBatchSetupDialog(frame, search); });

    // As the export's items: the model announces its rows going while the list is being
    // destroyed, when it is no longer a tree widget. The way in is open while the list is: not
    // on a wizard's pages, which hold the list.
    QObject* const listObject = list;
    auto update = [listObject, open] {
        if (const auto* tree = qobject_cast<const QTreeWidget*>(listObject))
            open->setEnabled(tree->isEnabled() && tree->topLevelItemCount() > 0);
    };
    list->installEventFilter(new EnabledChangeWatch(update, open));
    QAbstractItemModel* model = list->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, update);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, update);
    update();
    if (entry)
        entry->setEnabled(open->isEnabled());
    return open;
}

} // namespace seekmark
