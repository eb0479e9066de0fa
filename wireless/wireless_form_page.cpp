// The wireless form: copying it to and from plain data, the security-mode and network-type
// rules, picking a survey row, the default key and the key fields' masking.

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "discovery/device_table.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"
#include "wireless/survey_parser.h"
#include "wireless/wireless_pages.h"
#include "wireless/wireless_settings.h"

namespace seekmark {

namespace {

// A widget's text as the bytes cameras take. The form's texts are checked before anything is
// sent; a character without such a byte is refused there (WirelessSubmissionRefusal).
std::string Bytes(const QString& text) {
    return CameraBytes(text).value_or(std::string());
}

void SelectItem(QComboBox* list, int index) {
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

WirelessForm WirelessPages::WirelessFormOfWindow() const {
    const Widgets& c = c_;
    WirelessForm form;
    form.ssid = Bytes(c.edSSID->text());
    form.bssid = Bytes(c.edBSSID->text());
    form.mode = c.cbMode->currentIndex();
    form.channel = c.cbChannel->currentIndex();
    form.security = c.cbSecurity->currentIndex();
    form.wpaMode = c.cbWPAMode->currentIndex();
    form.auth = c.cbAuth->currentIndex();
    form.defaultKey = c.cbDefaultKey->currentIndex();
    form.key = Bytes(c.edKey->text());
    form.wpa = Bytes(c.edWPA->text());
    form.wpaMethod = Bytes(c.edWPAMETHOD->text());
    form.cipherMode = Bytes(c.edCIPHERMODE->text());
    form.bssidTyped = bssidTyped_;
    return form;
}

void WirelessPages::ShowWirelessForm(const WirelessForm& form) {
    const Widgets& c = c_;
    // The texts come from the camera: each field takes at most what it holds when typed into.
    c.edSSID->setText(CameraText(form.ssid));
    c.edBSSID->setText(CameraText(form.bssid));
    SelectItem(c.cbMode, form.mode);
    SelectItem(c.cbChannel, form.channel);
    SelectItem(c.cbSecurity, form.security);
    SelectItem(c.cbWPAMode, form.wpaMode);
    SelectItem(c.cbAuth, form.auth);
    SelectItem(c.cbDefaultKey, form.defaultKey);
    c.edKey->setText(CameraText(form.key));
    c.edWPA->setText(CameraText(form.wpa));
    c.edWPAMETHOD->setText(CameraText(form.wpaMethod));
    c.edCIPHERMODE->setText(CameraText(form.cipherMode));
    bssidTyped_ = form.bssidTyped;
}

void WirelessPages::suitempcbSecurityChange() {
    const Widgets& c = c_;
    const std::optional<SecurityControls> view = SecurityControlsFor(c.cbSecurity->currentIndex());
    if (!view)
        return;
    for (QWidget* x :
         std::initializer_list<QWidget*>{c.lbAuth, c.cbAuth, c.lbWEB, c.cbDefaultKey, c.edKey})
        x->setVisible(view->wep);
    for (QWidget* x : std::initializer_list<QWidget*>{c.lbWPAMode, c.cbWPAMode, c.lbWPA, c.edWPA})
        x->setVisible(view->wpa);
    c.lbHint->setVisible(view->hint);
    if (view->hint)
        c.lbHint->setText(QString::fromLatin1(view->hintText.data(),
                                              static_cast<qsizetype>(view->hintText.size())));
}

void WirelessPages::suitempcbModeChange() {
    const Widgets& c = c_;
    WirelessForm form;
    form.mode = c.cbMode->currentIndex();
    form.channel = c.cbChannel->currentIndex();
    const bool enabled = ApplyNetworkTypeRule(form);
    SelectItem(c.cbChannel, form.channel);
    c.cbChannel->setEnabled(enabled);
}

void WirelessPages::suitempcbDefaultKeyChange() {
    if (const DeviceRecord* device = frame_.SelectedDevice())
        c_.edKey->setText(CameraText(StoredWepKey(*device, c_.cbDefaultKey->currentIndex())));
}

void WirelessPages::lvWirelessSelectItem() {
    const Widgets& c = c_;
    if (!c.lvWireless->isEnabled() || c.lvWireless->topLevelItemCount() == 0)
        return;
    const QList<QTreeWidgetItem*> selected = c.lvWireless->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem* item = selected.first();
    SurveyRow row;
    std::string* columns[] = {&row.bssid,      &row.ssid,   &row.mode,      &row.channel,
                              &row.encryption, &row.signal, &row.wpaMethod, &row.cipherMode};
    for (int column = 0; column < 8; ++column)
        *columns[column] = Bytes(item->text(column));
    WirelessForm form = WirelessFormOfWindow();
    ApplySurveyRow(row, form);
    ShowWirelessForm(form);
    suitempcbSecurityChange();
    suitempcbModeChange();
}

void WirelessPages::suitemplvWirelessClick() {
    lvWirelessSelectItem();
}

void WirelessPages::MaskKeyFields() {
    for (QLineEdit* field : {c_.edKey, c_.edWPA})
        field->setEchoMode(QLineEdit::Password);
}

void WirelessPages::edKeyClick() {
    c_.edKey->selectAll();
}

void WirelessPages::edWPAClick() {
    c_.edWPA->selectAll();
}

void WirelessPages::edKeyKeyDown() {
    UnmaskForTyping(c_.edKey);
}

void WirelessPages::edWPAKeyDown() {
    UnmaskForTyping(c_.edWPA);
}

void WirelessPages::UnmaskForTyping(QLineEdit* field) {
    // A masked field shows the key the camera stored: the first key press starts a new one,
    // typed in clear.
    if (field->echoMode() != QLineEdit::Password)
        return;
    field->clear();
    field->setEchoMode(QLineEdit::Normal);
}

} // namespace seekmark
