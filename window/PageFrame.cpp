/*
 * Lets the window's flows drive the main window's widgets from one place: message boxes over the
 * window, pages, controls enabled by bit mask, the progress panel, the login fields and address
 * checks. Login texts go through CameraBytes, so a character outside Latin-1 leaves no credentials
 * at all; CredentialsCanBeSent turns that into an error box and puts focus on the password.
 * CameraHooksOfWindow takes a copy of the credentials on the window's thread and gives the
 * exchanges a progress setter that posts back to the window. ConfirmAddressNotInUse probes off the
 * window's thread and gives up when a close request came during the probe.
 */
#include "window/PageFrame.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTreeWidget>

#include <utility>

#include "hostnet/address_checks.h"
#include "hostnet/host_operations.h"
#include "widgets/ImageButton.h"
#include "widgets/IpAddressEdit.h"
#include "widgets/SkinTitleBar.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "window/MessageBox.h"

namespace seekmark {

QMessageBox::StandardButton PageFrame::ShowMessage(const QString& text, const QString& title,
                                                   QMessageBox::Icon icon,
                                                   QMessageBox::StandardButtons buttons) {
    return ShowMessageBox(w.window, text, title, icon, buttons);
}

void PageFrame::BringToFront(QWidget* page) {
    w.pages->setCurrentWidget(page);
}

void PageFrame::SetTitleText(const QString& text) {
    w.titleBar->SetCaption(text);
}

QString PageFrame::TitleText() const {
    return w.titleBar->Caption();
}

void PageFrame::SetEnabled(WindowControls controls, bool enabled) {
    // Each control bit maps to one widget. A mask such as kSearchButton | kExitButton changes both
    // of them, and a bit that is not in this table changes nothing.
    const std::pair<WindowControl, QWidget*> all[] = {
        {kSearchButton, w.sbSearch},     {kLiveViewButton, w.sbLink}, {kLanButton, w.sbLAN},
        {kWirelessButton, w.sbWireless}, {kExitButton, w.sbExit},     {kDeviceList, w.lvList}};
    for (const auto& [control, widget] : all) {
        if ((controls & control) != 0)
            widget->setEnabled(enabled);
    }
}

void PageFrame::SetSectionOpen(WindowSection section, bool open) {
    (section == WindowSection::kLan ? w.sbLAN : w.sbWireless)->SetSectionOpen(open);
}

void PageFrame::ShowInformationPage() {
    w.gbInformation->setEnabled(true);
    BringToFront(w.gbInformation);
}

void PageFrame::RaiseDeviceList() {
    w.lvList->raise();
}

void PageFrame::FocusDeviceList() {
    w.lvList->setFocus();
}

void PageFrame::EnableImageButtons(bool enabled) {
    for (ImageButton* b : {w.sbSearch, w.sbLink, w.sbLAN, w.sbWireless, w.sbExit})
        b->setEnabled(enabled);
}

void PageFrame::ShowProgressPanel(const QString& caption) {
    // The bar restarts from zero, so a new operation's panel never opens at the last operation's
    // position.
    w.pbProgress->setValue(0);
    w.Label30->setText(caption);
    // Raised before it is shown, so the panel sits above its sibling widgets rather than behind
    // them.
    w.Panel1->raise();
    w.Panel1->show();
}

void PageFrame::SetProgress(int position) {
    w.pbProgress->setValue(position);
}

int PageFrame::Progress() const {
    return w.pbProgress->value();
}

void PageFrame::SetProgressMaximum(int maximum) {
    w.pbProgress->setMaximum(maximum);
}

void PageFrame::HideProgressPanel() {
    w.Panel1->hide();
}

void PageFrame::ShowClosing() {
    // This reuses the progress panel with a new caption; the bar keeps whatever value it last had.
    w.Label30->setText(QStringLiteral("Closing..."));
    w.Panel1->raise();
    w.Panel1->show();
}

QString PageFrame::UserNameText() const {
    return w.edUserName->text();
}

QString PageFrame::PasswordText() const {
    return w.edPass->text();
}

void PageFrame::SetLoginEnabled(bool enabled) {
    w.edUserName->setEnabled(enabled);
    w.edPass->setEnabled(enabled);
}

std::optional<CameraCredentials> PageFrame::Credentials() const {
    auto user = CameraBytes(w.edUserName->text());
    auto password = CameraBytes(w.edPass->text());
    // If either field fails, the result is empty, so a login is never sent half converted.
    if (!user || !password)
        return std::nullopt;
    return CameraCredentials{std::move(*user), std::move(*password)};
}

bool PageFrame::CredentialsCanBeSent() {
    if (Credentials())
        return true;
    ShowMessage(QString::fromLatin1(kUnsupportedCharactersMessage), QStringLiteral("Error"),
                QMessageBox::Critical);
    // Focus goes to the password field even when the bad character was in the user name.
    FocusPassword();
    return false;
}

void PageFrame::FocusPassword() {
    w.edPass->setFocus();
    w.edPass->selectAll();
}

CameraHooks PageFrame::CameraHooksOfWindow() {
    CameraHooks hooks;
    // Cameras take single-byte texts. The fields are read here, on the window's thread, for the
    // exchanges of one operation: no input reaches them while it runs. The flows refuse texts
    // without such bytes first (CredentialsCanBeSent).
    const CameraCredentials credentials = Credentials().value_or(CameraCredentials{});
    hooks.credentials = [credentials] { return credentials; };
    // The exchanges run off the window's thread (RunBlocking), where the window paints on its
    // own: they have no events to let run, so processEvents stays empty.
    QPointer<QProgressBar> bar(w.pbProgress);
    hooks.setProgress = [bar](int position) {
        PostToWindow([bar, position] {
            if (bar)
                bar->setValue(position);
        });
    };
    return hooks;
}

bool PageFrame::CheckAddressControl(IpAddressEdit* control) {
    if (IsUsableAddress(control->IsBlank(), control->Address()))
        return true;
    ShowMessage(QStringLiteral("The data is invalid!"), QString::fromLatin1(kApplicationTitle),
                QMessageBox::NoIcon);
    control->SetFieldFocus(0);
    return false;
}

bool PageFrame::ConfirmAddressNotInUse(IpAddressEdit* control, Ipv4 current) {
    const quint32 entered = control->Address();
    const std::string destination = FormatIpv4(Ipv4FromHostValue(entered));
    const AppServices& services = Services();
    const bool answered = RunBlocking([&] {
        // Without a getLocalAddress service, the probe goes out with an empty source address.
        const std::string source = services.getLocalAddress ? services.getLocalAddress() : "";
        return ArpProbe(destination, source);
    });
    // This check comes before any question, so no box opens once a close request has been taken.
    if (CloseRequested())
        return false;
    // When AskAddressInUse finds no question is needed for this probe result, entered address and
    // current one, the address is accepted without a box.
    if (!AskAddressInUse(answered, entered, current))
        return true;
    // Only Yes accepts the address. No, or dismissing the box, puts focus back on the control and
    // refuses it.
    if (ShowMessage(QStringLiteral("The IP address is in used, continue?"),
                    QStringLiteral("IP Address"), QMessageBox::NoIcon,
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        return true;
    control->SetFieldFocus(0);
    return false;
}

} // namespace seekmark
