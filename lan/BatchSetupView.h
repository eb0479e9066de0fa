#pragma once
// The "Set up several cameras" dialog as a person sees it: its widgets, the camera table with its
// check boxes, the table of a dry run or a result with its counts, and which controls are usable.
// Plain values in, widgets out; the flow (BatchSetupDialog) decides what to show and when.

#include <set>
#include <span>
#include <string>
#include <vector>

#include "lan/batch_plan.h"
#include "lan/batch_result.h"

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace seekmark {

class IpAddressEdit;

struct BatchSetupWidgets {
    QTreeWidget* lvCameras = nullptr; // a check box per camera, its current settings
    QRadioButton* rbRange = nullptr;  // addresses from a start address upward
    IpAddressEdit* ipStart = nullptr;
    IpAddressEdit* ipMask = nullptr;
    IpAddressEdit* ipGateway = nullptr;
    IpAddressEdit* ipDNS1 = nullptr; // blank: each camera keeps its own
    IpAddressEdit* ipDNS2 = nullptr;
    QRadioButton* rbPlanFile = nullptr;
    QLineEdit* edPlanFile = nullptr;
    QPushButton* sbBrowse = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* ckNewPassword = nullptr;
    QLineEdit* edNewPassword1 = nullptr;
    QLineEdit* edNewPassword2 = nullptr;
    QPushButton* sbDryRun = nullptr;
    QPushButton* sbApply = nullptr;
    QPushButton* sbCancel = nullptr;
    QPushButton* sbExportCsv = nullptr;
    QPushButton* sbExportJson = nullptr;
    QPushButton* sbClose = nullptr;
    QProgressBar* pbBatch = nullptr;
    QLabel* lbCounts = nullptr;       // how many rows of the table have each status
    QTreeWidget* lvResults = nullptr; // the dry run's or the result's table
    QLabel* lbStatus = nullptr;       // what the dialog last did, or why it did not
};

// Makes the dialog's widgets and layout in `dialog`, which owns them. Every label shows plain
// text.
BatchSetupWidgets BuildBatchSetupView(QDialog* dialog);

// The camera table: one row per camera in the list's order, those of `checkedMacs` (MAC texts)
// checked; the columns as wide as their texts.
void ShowBatchCameras(const BatchSetupWidgets& c, std::span<const ListedCamera> cameras,
                      const std::set<std::string>& checkedMacs);
// The MAC texts of the checked rows, and the same as MACs.
std::set<std::string> CheckedMacTexts(const BatchSetupWidgets& c);
std::vector<MacBytes> CheckedMacs(const BatchSetupWidgets& c);
// Checks exactly the rows whose MAC text is in `macs`; returns how many rows that is.
int CheckOnly(const BatchSetupWidgets& c, const std::set<std::string>& macs);

// The dry run's or the result's table and the counts above it.
void ShowBatchRows(const BatchSetupWidgets& c, std::span<const BatchRow> rows);

// The controls usable while `busy` (only Cancel) or idle (the plan's controls by the plan's
// kind, Apply once a camera is checked, the exports once `hasRows`).
void EnableBatchControls(const BatchSetupWidgets& c, bool busy, bool hasRows);

} // namespace seekmark
