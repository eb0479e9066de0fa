#pragma once
// The "Set up several cameras" dialog as a person sees it: its widgets, the camera table with its
// check boxes, the choice between wired addresses and Wi-Fi with the plan of each, the table of a
// dry run or a result with its counts, and which controls are usable. Plain values in, widgets
// out; the flow (BatchSetupDialog) decides what to show and when.

#include <QString>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "lan/batch_plan.h"
#include "lan/batch_result.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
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
    // What the batch sets: the wired addresses (its plan gbWiredPlan) or Wi-Fi (gbWifiPlan).
    QRadioButton* rbWired = nullptr;
    QRadioButton* rbWifi = nullptr;
    QGroupBox* gbWiredPlan = nullptr;
    QRadioButton* rbRange = nullptr; // addresses from a start address upward
    IpAddressEdit* ipStart = nullptr;
    IpAddressEdit* ipMask = nullptr;
    IpAddressEdit* ipGateway = nullptr;
    IpAddressEdit* ipDNS1 = nullptr; // blank: each camera keeps its own
    IpAddressEdit* ipDNS2 = nullptr;
    QRadioButton* rbPlanFile = nullptr;
    QLineEdit* edPlanFile = nullptr;
    QPushButton* sbBrowse = nullptr;
    // The Wi-Fi plan: one network for every checked camera, or a plan file.
    QGroupBox* gbWifiPlan = nullptr;
    QRadioButton* rbWifiNetwork = nullptr;
    QLineEdit* edSsid = nullptr;
    QComboBox* cbSecurity = nullptr; // None, WEP, WPA/WPA2 (the order of WifiSecurity)
    QLineEdit* edKey = nullptr;
    QRadioButton* rbWifiDhcp = nullptr;
    QRadioButton* rbWifiFixed = nullptr; // fixed addresses from a start address upward
    IpAddressEdit* ipWifiStart = nullptr;
    IpAddressEdit* ipWifiMask = nullptr;
    IpAddressEdit* ipWifiGateway = nullptr;
    QRadioButton* rbWifiPlanFile = nullptr;
    QLineEdit* edWifiPlanFile = nullptr;
    QPushButton* sbWifiBrowse = nullptr;
    QLineEdit* edKeyFile = nullptr; // optional: the keys of the plan file's cameras
    QPushButton* sbKeyBrowse = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* ckNewPassword = nullptr;
    QLineEdit* edNewPassword1 = nullptr;
    QLineEdit* edNewPassword2 = nullptr;
    QLabel* lbInClear = nullptr; // what goes in clear, for the kind of set-up chosen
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

// One row of the dry run's or the result's table, as shown: texts, UTF-8 made QString.
struct BatchTableRow {
    QString title, mac, line, change, status, detail;
    QString changeTip; // the whole settings, now and as planned
};

// The dry run's or the result's table and the counts above it.
void ShowBatchRows(const BatchSetupWidgets& c, std::span<const BatchRow> rows);
void ShowTableRows(const BatchSetupWidgets& c, std::span<const BatchTableRow> rows,
                   const QString& counts);

// Whether the dialog sets up Wi-Fi (else the wired addresses).
bool SetsUpWifi(const BatchSetupWidgets& c);

// The controls usable while `busy` (only Cancel) or idle (the plan of the chosen kind shown, its
// controls by the plan's source, Apply once a camera is checked, the exports once `hasRows`).
void EnableBatchControls(const BatchSetupWidgets& c, bool busy, bool hasRows);

} // namespace seekmark
