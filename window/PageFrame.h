#pragma once
// What a page of the main window is given besides its own widgets: the window's shared parts (the
// page stack, the title bar's caption, the progress panel, the login fields, the five picture
// buttons and the device list) and the steps every page takes with them. A page reaches the
// window through this and through nothing else.

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

#include "base/ipv4.h"
#include "camhttp/camera_get.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QTreeWidget;
class QWidget;

namespace seekmark {

class ImageButton;
class IpAddressEdit;
class SkinTitleBar;

// The window's own widgets, as the pages see them.
struct WindowParts {
    QWidget* window = nullptr;
    QStackedWidget* pages = nullptr;
    SkinTitleBar* titleBar = nullptr;
    // The progress panel over the list: its caption and bar.
    QWidget* Panel1 = nullptr;
    QLabel* Label30 = nullptr;
    QProgressBar* pbProgress = nullptr;
    // The login every camera exchange uses.
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPass = nullptr;
    // The five picture buttons on the left.
    ImageButton* sbSearch = nullptr;
    ImageButton* sbLink = nullptr;
    ImageButton* sbLAN = nullptr;
    ImageButton* sbWireless = nullptr;
    ImageButton* sbExit = nullptr;
    // The device list, whose current row is the selected camera, and the information page.
    QTreeWidget* lvList = nullptr;
    QWidget* gbInformation = nullptr;
};

// The window's controls a step enables or holds, as a set (WindowControls).
enum WindowControl : unsigned {
    kSearchButton = 1u << 0,
    kLiveViewButton = 1u << 1,
    kLanButton = 1u << 2,
    kWirelessButton = 1u << 3,
    kExitButton = 1u << 4,
    kDeviceList = 1u << 5,
};
using WindowControls = unsigned;

// The two picture buttons that open a wizard's section.
enum class WindowSection { kLan, kWireless };

class PageFrame {
public:
    explicit PageFrame(const WindowParts& parts) : w(parts) {}
    PageFrame(const PageFrame&) = delete;
    PageFrame& operator=(const PageFrame&) = delete;

    // The main window: the parent of the pages' dialogs.
    QWidget* Window() const { return w.window; }

    // Enables or holds each control of `controls`.
    void SetEnabled(WindowControls controls, bool enabled);
    // The section's picture button drawn open (its wizard in front) or closed.
    void SetSectionOpen(WindowSection section, bool open);
    // The information page in front, enabled.
    void ShowInformationPage();
    // The device list raised over the pages; focused.
    void RaiseDeviceList();
    void FocusDeviceList();

    QMessageBox::StandardButton ShowMessage(const QString& text, const QString& title,
                                            QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // Brings a page panel (gbInformation, gbLAN, ...) to the front of the page stack.
    void BringToFront(QWidget* page);
    void SetTitleText(const QString& text);
    QString TitleText() const;

    // The five picture buttons on the left, all at once.
    void EnableImageButtons(bool enabled);

    // The progress panel in front with `caption` and the bar at 0; its bar; hiding it.
    void ShowProgressPanel(const QString& caption);
    void SetProgress(int position);
    int Progress() const;
    // The bar's range, 0 to `maximum`.
    void SetProgressMaximum(int maximum);
    void HideProgressPanel();
    // The progress panel in front saying that a request to close the window was taken.
    void ShowClosing();

    // The texts of edUserName and edPass as typed (for a dialog that starts from them, and for
    // the viewer, which takes them as text).
    QString UserNameText() const;
    QString PasswordText() const;
    // The login fields usable or held (while a wizard's summary is open).
    void SetLoginEnabled(bool enabled);
    // The texts of edUserName and edPass as the bytes cameras take, or nothing when one holds a
    // character no single-byte camera text can carry.
    std::optional<CameraCredentials> Credentials() const;
    // False, after saying so, when the credentials hold a character cameras cannot take; then
    // nothing may be sent.
    bool CredentialsCanBeSent();
    // The password field focused with its text selected, after a refused login.
    void FocusPassword();
    // The window's part in a camera exchange: the login of this moment and the progress bar.
    CameraHooks CameraHooksOfWindow();

    // "The data is invalid!" for a blank or 0.0.0.0 control; true when the control is usable.
    bool CheckAddressControl(IpAddressEdit* control);
    // The address-in-use probe and its question, for the camera now at `current`; true to go
    // on.
    bool ConfirmAddressNotInUse(IpAddressEdit* control, Ipv4 current);

private:
    const WindowParts w;
};

} // namespace seekmark
