// The wireless form: copying it to and from plain data, the security-mode and network-type
// rules, picking a survey row, the default key and the key fields' masking.

#include <QComboBox>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

#include "discovery/device_table.h"
#include "discovery/search_page.h"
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

// Whether a key press changes a line edit's text: a printable character, Backspace, Delete, paste
// or cut. Tab, Shift, the arrows, Home and End, Ctrl+C or Ctrl+A only move or select.
bool KeyEditsText(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut) ||
        key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo))
        return true;
    if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete)
        return true;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// The key fields' mouse and keyboard: a click selects the field's text; whatever edits it first
// unmasks it and empties it for a new key; a masked field offers no context menu, whose paste
// and delete would edit a key the user cannot see.
class KeyFieldFilter : public QObject {
public:
    KeyFieldFilter(QLineEdit* field, std::function<void()> edit, std::function<void()> click)
        : QObject(field), field_(field), edit_(std::move(edit)), click_(std::move(click)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_)
            return false;
        const bool masked = field_->echoMode() == QLineEdit::Password;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (KeyEditsText(*static_cast<QKeyEvent*>(event)))
                edit_();
            break;
        case QEvent::InputMethod:
            if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty())
                edit_();
            break;
        case QEvent::Drop:
            edit_();
            break;
        case QEvent::MouseButtonPress:
            // The middle button pastes the selection.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
                edit_();
            break;
        case QEvent::MouseButtonRelease:
            click_();
            break;
        case QEvent::ContextMenu:
            return masked;
        default:
            break;
        }
        return false;
    }

private:
    QLineEdit* field_;
    std::function<void()> edit_;
    std::function<void()> click_;
};

} // namespace

void WirelessPages::InstallKeyFieldFilters() {
    c_.edKey->installEventFilter(new KeyFieldFilter(
        c_.edKey, [this] { edKeyKeyDown(); }, [this] { edKeyClick(); }));
    c_.edWPA->installEventFilter(new KeyFieldFilter(
        c_.edWPA, [this] { edWPAKeyDown(); }, [this] { edWPAClick(); }));
    QObject::connect(c_.edKey, &QLineEdit::textEdited, c_.edKey, [this] { keyEdited_ = true; });
    QObject::connect(c_.edWPA, &QLineEdit::textEdited, c_.edWPA, [this] { wpaEdited_ = true; });
}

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
    form.key = WepKeyToSend().value_or(std::string());
    form.wpa = WpaKeyToSend().value_or(std::string());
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
    if (const DeviceRecord* device = search_.Cameras().SelectedDevice()) {
        // The field shows the camera's key of the new slot again, unedited.
        c_.edKey->setText(CameraText(StoredWepKey(*device, c_.cbDefaultKey->currentIndex())));
        keyEdited_ = false;
    }
}

int WirelessPages::DefaultKeySlot() const {
    const int index = c_.cbDefaultKey->currentIndex();
    return index >= 0 && index < kDefaultKeyItems ? index : 0;
}

std::optional<std::string> WirelessPages::WepKeyToSend() const {
    const std::optional<std::string>& loaded =
        loadedWepKeys_[static_cast<std::size_t>(DefaultKeySlot())];
    if (!keyEdited_ && loaded)
        return loaded;
    return CameraBytes(c_.edKey->text());
}

std::optional<std::string> WirelessPages::WpaKeyToSend() const {
    if (!wpaEdited_ && loadedWpa_)
        return loadedWpa_;
    return CameraBytes(c_.edWPA->text());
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
    // A masked field shows the key the camera stored: the first edit starts a new one, typed in
    // clear, and from then on the field's text is what is sent.
    (field == c_.edKey ? keyEdited_ : wpaEdited_) = true;
    if (field->echoMode() != QLineEdit::Password)
        return;
    field->clear();
    field->setEchoMode(QLineEdit::Normal);
}

} // namespace seekmark
