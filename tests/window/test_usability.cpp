// The window as people use it: a selection that reads as selected, the keyboard, a screen
// reader, the details of the layout, and sharp pictures and whole texts at every scale.

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "base/fixed_text.h"
#include "discovery/device_table.h"
#include "liveview/Vidrolux.h"
#include "resources/Pictures.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "widgets/ImageButton.h"
#include "widgets/IpAddressEdit.h"
#include "widgets/SkinTitleBar.h"
#include "window/MessageBox.h"

namespace seekmark {
namespace {

const QColor kListBlue(13, 92, 171);
const QColor kAmber(255, 201, 64);
const QColor kNavyText(10, 37, 64);

struct Cam {
    const char* title;
    const char* ip;
    std::uint16_t port;
    std::uint8_t macLast;
    const char* headerVersion = "02";
};

// The window as a user meets it: shown, active, with or without the skin's style sheet.
class UsabilityTest : public testing::Test {
protected:
    void ShowActive() {
        form.show();
        form.Timer1().stop(); // no search: the tests fill the list themselves
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    void UseSkin() { form.setStyleSheet(LoadSkinStyleSheet()); }

    // Stores the cameras and lists them as a search does.
    void Fill(const std::vector<Cam>& cams) {
        for (const Cam& cam : cams) {
            DeviceRecord d{};
            CredentialRecord credentials{};
            SetFieldText(d.DeviceTitle, cam.title);
            SetFieldText(d.ModelName, std::string("model of ") + cam.title);
            d.IpAddress = *ParseIpv4(cam.ip);
            d.HttpPort = cam.port;
            const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, cam.macLast};
            std::memcpy(d.MacAddress, mac, 6);
            d.NetworkType = 1;
            std::memcpy(d.HeaderVersion, cam.headerVersion, 2);
            d.WirelessFeature = 1;
            form.ListCamera(d, credentials);
        }
        form.SelectFirstCamera();
        form.BringToFront(c.gbInformation);
    }

    void FillThree() {
        Fill({{"A", "127.0.0.1", 8080, 1, "01"},
              {"B", "127.0.0.2", 80, 2, "01"},
              {"C", "127.0.0.3", 80, 3, "01"}});
    }

    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
};

// What `widget` looks like painted at `ratio` (1 is what the screen shows at 100 %).
QImage Render(QWidget* widget, qreal ratio) {
    if (ratio == 1.0)
        return widget->grab().toImage();
    QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

// The colour at a point given in the widget's own (device-independent) coordinates.
QColor At(const QImage& image, QPoint logical) {
    const qreal r = image.devicePixelRatio();
    return image.pixelColor(QPointF(logical.x() * r + r / 2, logical.y() * r + r / 2).toPoint());
}

// A row's rectangle in the list's own coordinates.
QRect RowRect(QTreeWidget* list, int row) {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    return QRect(list->viewport()->mapTo(list, r.topLeft()), r.size());
}

TEST_F(UsabilityTest, TheSelectedRowReadsAsSelectedAndTheCurrentOneIsFramed) {
    struct Case {
        const char* name;
        bool skin;
        bool windowActive;
        qreal ratio;
    };
    const Case cases[] = {
        {"plain, active, 100 %", false, true, 1.0},  {"plain, inactive, 100 %", false, false, 1.0},
        {"skin, active, 100 %", true, true, 1.0},    {"skin, active, 200 %", true, true, 2.0},
        {"skin, inactive, 100 %", true, false, 1.0}, {"skin, inactive, 200 %", true, false, 2.0},
    };
    ShowActive();
    FillThree();
    c.lvList->setCurrentItem(c.lvList->topLevelItem(1));
    c.lvList->setFocus();
    QWidget elsewhere; // takes the activation away from the window
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        form.setStyleSheet(k.skin ? LoadSkinStyleSheet() : QString());
        if (k.windowActive) {
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        } else {
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        }
        ASSERT_EQ(form.isActiveWindow(), k.windowActive);
        const QImage image = Render(c.lvList, k.ratio);
        const QRect selected = RowRect(c.lvList, 1);
        const QRect other = RowRect(c.lvList, 2);
        // Inside the title column, right of the short titles: background only.
        const int x = selected.left() + 150;
        EXPECT_EQ(At(image, QPoint(x, selected.center().y())), kAmber);
        EXPECT_EQ(At(image, QPoint(x, other.center().y())), kListBlue);
        // The focus frame shows on the current row while the list has the focus, and never
        // takes the place of the selection's colour.
        const QColor edge = At(image, QPoint(x, selected.top()));
        if (k.windowActive)
            EXPECT_EQ(edge, kNavyText);
        else
            EXPECT_EQ(edge, kAmber);
        EXPECT_EQ(At(image, QPoint(x, other.top())), kListBlue) << "no frame on other rows";
    }
}

TEST_F(UsabilityTest, TheSurveyListIsFramedAndSelectedLikeTheDeviceList) {
    ShowActive();
    UseSkin();
    for (const char* bssid : {"00:11:22:33:44:55", "00:11:22:33:44:66"}) {
        auto* row = new QTreeWidgetItem(c.lvWireless);
        row->setText(0, QLatin1String(bssid));
    }
    c.lvWireless->raise();
    c.lvWireless->setCurrentItem(c.lvWireless->topLevelItem(0));
    c.lvWireless->setFocus();
    const QImage image = Render(c.lvWireless, 1.0);
    const QRect selected = RowRect(c.lvWireless, 0);
    EXPECT_EQ(At(image, QPoint(selected.left() + 140, selected.center().y())), kAmber);
    EXPECT_EQ(At(image, QPoint(selected.left() + 140, selected.top())), kNavyText);
    const QRect other = RowRect(c.lvWireless, 1);
    EXPECT_EQ(At(image, QPoint(other.left() + 140, other.center().y())), kListBlue);
}

TEST_F(UsabilityTest, EnterOnARowOpensTheCamerasPageAsADoubleClickDoes) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, {"http://127.0.0.1:8080"}},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, {"http://127.0.0.1:8080"}},
        {"Return on another row", Qt::Key_Return, Qt::NoModifier, 1, {"http://127.0.0.2:80"}},
        {"Ctrl+Return is not Enter", Qt::Key_Return, Qt::ControlModifier, 0, {}},
        {"Space", Qt::Key_Space, Qt::NoModifier, 0, {}},
    };
    ShowActive();
    FillThree();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        services.openedUrls.clear();
        c.lvList->setCurrentItem(c.lvList->topLevelItem(k.row));
        c.lvList->setFocus();
        QTest::keyClick(c.lvList, k.key, k.modifiers);
        EXPECT_EQ(services.openedUrls, k.opened);
    }

    // Without a selected row (after a click into empty space) there is nothing to open.
    services.openedUrls.clear();
    c.lvList->clearSelection();
    QTest::keyClick(c.lvList, Qt::Key_Return);
    EXPECT_TRUE(services.openedUrls.empty());
}

// With no browser to hand the address to, the window says so and gives the address, in a box
// whose text can be selected and copied; with one, it says nothing.
TEST_F(UsabilityTest, AWebPageNoBrowserCanOpenShowsItsAddressToCopy) {
    ShowActive();
    FillThree();
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "a browser opens" : "no browser");
        services.browserOpens = opens;
        services.boxes.clear();
        services.openedUrls.clear();
        c.lvList->setCurrentItem(c.lvList->topLevelItem(1));
        c.lvList->setFocus();
        QTest::keyClick(c.lvList, Qt::Key_Return);
        EXPECT_EQ(services.openedUrls, std::vector<std::string>{"http://127.0.0.2:80"});
        if (opens) {
            EXPECT_TRUE(services.boxes.empty());
        } else {
            ASSERT_EQ(services.boxes.size(), 1u);
            EXPECT_TRUE(services.boxes[0].text.contains(QStringLiteral("No web browser")));
            EXPECT_TRUE(services.boxes[0].text.endsWith(QStringLiteral("http://127.0.0.2:80")))
                << services.boxes[0].text.toStdString();
        }
    }
    const auto box =
        MakeMessageBox(&form, QStringLiteral("http://127.0.0.2:80"), QStringLiteral("Web page"),
                       QMessageBox::Warning, QMessageBox::Ok);
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

// The widget's name in the tab chain: an address box's fields as "<box>.<field>".
std::string FocusName(const QWidget* w) {
    if (const auto* box = qobject_cast<const IpAddressEdit*>(w->parentWidget())) {
        const auto fields = box->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        return box->objectName().toStdString() + "." +
               std::to_string(fields.indexOf(const_cast<QWidget*>(w)));
    }
    return w->objectName().toStdString();
}

// Where Tab takes the focus, from `start` until it comes back (at most 40 steps).
std::vector<std::string> TabChain(QWidget* start) {
    start->setFocus();
    std::vector<std::string> chain{FocusName(start)};
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == start)
            break;
        chain.push_back(FocusName(now));
    }
    return chain;
}

TEST_F(UsabilityTest, TabFollowsTheLayoutAndSkipsWhatIsCovered) {
    ShowActive();
    Fill({{"A", "127.0.0.1", 80, 1}, {"B", "127.0.0.2", 80, 2}});
    c.sbSearch->setEnabled(true); // as the end of a search leaves them
    c.sbExit->setEnabled(true);
    EXPECT_EQ(TabChain(c.lvList),
              (std::vector<std::string>{"lvList", "sbSearch", "sbLink", "sbLAN", "sbWireless",
                                        "sbExit", "sbSeveral", "edPass"}))
        << "the information page has nothing to focus; the user name cannot be changed";

    // The LAN page in front, as its button leaves the window.
    form.BringToFront(c.gbLAN);
    c.lvList->setEnabled(false);
    for (QWidget* b : {static_cast<QWidget*>(c.sbSearch), static_cast<QWidget*>(c.sbLink),
                       static_cast<QWidget*>(c.sbWireless), static_cast<QWidget*>(c.sbExit)})
        b->setEnabled(false);
    std::vector<std::string> lan = TabChain(c.sbLAN);
    // The two address choices are one stop: arrows move between them.
    ASSERT_GE(lan.size(), 2u);
    EXPECT_TRUE(lan[1] == "rbDHCP" || lan[1] == "rbStatic") << lan[1];
    lan[1] = "address choice";
    std::vector<std::string> expected{"sbLAN", "address choice"};
    for (const char* box : {"ipIP", "ipMask", "ipGateway", "ipDNS1", "ipDNS2"})
        for (int field = 0; field < 4; ++field)
            expected.push_back(std::string(box) + "." + std::to_string(field));
    expected.insert(expected.end(), {"SpeedButton1", "sbNext", "edPass"});
    EXPECT_EQ(lan, expected);

    // The survey list brought to the front covers the device list: only it takes the focus.
    form.BringToFront(c.gbWireless);
    c.lvWireless->raise();
    EXPECT_TRUE(c.lvWireless->isVisible());
    EXPECT_FALSE(c.lvList->isVisible());
    const std::vector<std::string> wireless = TabChain(c.lvWireless);
    EXPECT_EQ(std::count(wireless.begin(), wireless.end(), "lvList"), 0);
    ASSERT_GE(wireless.size(), 3u);
    EXPECT_EQ(wireless[1], "sbLAN") << "after the list, the buttons";
    EXPECT_EQ(wireless[2], "edSSID") << "then the page";

    // And back: the device list in front, the survey list out of the way.
    c.lvList->raise();
    EXPECT_TRUE(c.lvList->isVisible());
    EXPECT_FALSE(c.lvWireless->isVisible());
}

TEST_F(UsabilityTest, ACoveredListIsNotAnnounced) {
    ShowActive();
    FillThree();
    const auto invisible = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a && a->state().invisible;
    };
    EXPECT_FALSE(invisible(c.lvList));
    EXPECT_TRUE(invisible(c.lvWireless));
    c.lvWireless->raise();
    EXPECT_TRUE(invisible(c.lvList));
    EXPECT_FALSE(invisible(c.lvWireless));
    // Panel1 raised over the list (a search, a live view) leaves the list where it was.
    c.Panel1->raise();
    EXPECT_FALSE(invisible(c.lvWireless));
    c.lvList->raise();
    EXPECT_FALSE(invisible(c.lvList));
    EXPECT_TRUE(invisible(c.lvWireless));
}

TEST_F(UsabilityTest, TitleBarKeysCloseAndMinimise) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    const Case cases[] = {
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier, true},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true},
        {"Ctrl+M", Qt::Key_M, Qt::ControlModifier, false},
        {"Alt+F9", Qt::Key_F9, Qt::AltModifier, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TForm1 window;
        window.show();
        window.Timer1().stop();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.Components().edPass, k.key, k.modifiers);
        EXPECT_EQ(window.isVisible(), !k.closes);
        EXPECT_EQ(window.isMinimized(), !k.closes);
    }
}

TEST_F(UsabilityTest, LabelsThatShowAValueReadItToAScreenReader) {
    FillThree();
    c.lvList->setCurrentItem(c.lvList->topLevelItem(1));
    struct Case {
        QLabel* label;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {c.lbCount, "Position in the list", "2/3"},
        {c.lbModel, "Model Name", "model of B"},
        {c.lbStatus, "Network", "Wired"},
        {c.lbConnect, "Connection", "Not Connected"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(k.label);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), QLatin1String(k.name));
        EXPECT_EQ(a->text(QAccessible::Value), QLatin1String(k.value));
        EXPECT_EQ(a->text(QAccessible::Description), QLatin1String(k.value));
    }
    // A caption label stays what it was: its text is its name.
    QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(c.lbModelCaption);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(QAccessible::Name), c.lbModelCaption->text());
}

// A module whose stream is what the test pushes through the callbacks it was given.
VidroCallbacks g_viewerCallbacks{};
VidroPlayer* FakeCreate(const VidroCallbacks* callbacks) {
    g_viewerCallbacks = *callbacks;
    static int token;
    return reinterpret_cast<VidroPlayer*>(&token);
}
void FakeDestroy(VidroPlayer*) {}
void FakeSetInt(VidroPlayer*, int, int32_t) {}
void FakeSetText(VidroPlayer*, int, const char*) {}
void FakePlay(VidroPlayer*) {}
void FakeStop(VidroPlayer*) {}
const VidroApi kFakeViewerApi = {VIDRO_API_VERSION, FakeCreate, FakeDestroy, FakeSetInt,
                                 FakeSetText,       FakePlay,   FakeStop};

void Drain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(Usability, TheViewerTellsAScreenReaderWhatItIsDoing) {
    TVidrolux cam(nullptr, &kFakeViewerApi);
    const auto description = [&] {
        return QAccessible::queryAccessibleInterface(&cam)->text(QAccessible::Description);
    };
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&cam)->text(QAccessible::Name),
              QStringLiteral("Live view"));
    const std::uint8_t pixel[4] = {10, 20, 30, 255};
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* state;
    };
    const Step steps[] = {
        {"made", [] {}, "Stopped"},
        {"Play", [&] { cam.Play(); }, "Connecting..."},
        {"connected", [] { g_viewerCallbacks.connected(g_viewerCallbacks.context); }, "Connected"},
        {"a picture", [&] { g_viewerCallbacks.frame(g_viewerCallbacks.context, pixel, 1, 1, 4); },
         "Playing"},
        {"error",
         [] { g_viewerCallbacks.error(g_viewerCallbacks.context, "Stream ended by the camera"); },
         "Stream ended by the camera"},
        {"Play again", [&] { cam.Play(); }, "Connecting..."},
        {"Stop", [&] { cam.Stop(); }, "Stopped"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        Drain();
        EXPECT_EQ(description(), QLatin1String(s.state));
    }

    TVidrolux without(nullptr, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&without)->text(QAccessible::Description),
              QStringLiteral("Live view unavailable"));
}

TEST_F(UsabilityTest, LayoutDetails) {
    UseSkin();
    ShowActive();
    // The progress card's caption: bold, at 8, 8.
    EXPECT_EQ(c.Label30->pos(), QPoint(8, 8));
    EXPECT_TRUE(c.Label30->font().bold());
    EXPECT_LE(c.Label30->geometry().bottom(), c.pbProgress->geometry().top());

    // The count: bold navy, inside the window.
    c.lbCount->setText(QStringLiteral("256/256"));
    EXPECT_TRUE(c.lbCount->font().bold());
    EXPECT_LE(c.lbCount->geometry().right(), form.width() - 1);
    EXPECT_GE(c.lbCount->contentsRect().width(),
              c.lbCount->fontMetrics().horizontalAdvance(c.lbCount->text()));
    const QImage count = Render(c.lbCount, 1.0);
    bool navy = false;
    for (int y = 0; y < count.height() && !navy; ++y)
        for (int x = 0; x < count.width() && !navy; ++x)
            navy = count.pixelColor(x, y) == QColor(0, 0, 128);
    EXPECT_TRUE(navy) << "the count is drawn in navy";

    // Every password field shows '*' for each character.
    int passwordFields = 0;
    for (QLineEdit* field : form.findChildren<QLineEdit*>()) {
        if (field->echoMode() != QLineEdit::Password)
            continue;
        ++passwordFields;
        SCOPED_TRACE(field->objectName().toStdString());
        const QString text = field->text();
        field->setText(QStringLiteral("abc"));
        EXPECT_EQ(field->displayText(), QStringLiteral("***"));
        field->setText(text);
    }
    EXPECT_GE(passwordFields, 3) << "edPass and the two new-password fields";
}

TEST_F(UsabilityTest, FixedTextsFitTheirBoxesWithTheDefaultFonts) {
    UseSkin();
    ShowActive();
    form.SetTitleText(form.CaptionBase() + QStringLiteral("255.255.255.255"));
    c.Label30->setText(QStringLiteral("Connecting..."));
    for (QLabel* label : form.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->wordWrap())
            continue;
        SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().toStdString());
        const QFontMetrics fm = label->fontMetrics();
        EXPECT_LE(fm.horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LE(fm.height(), label->contentsRect().height() + 2);
    }
    for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty())
            continue;
        SCOPED_TRACE(button->objectName().toStdString() + ": " + button->text().toStdString());
        if (qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button)) {
            EXPECT_LE(button->sizeHint().width(), button->width());
        } else {
            // The picture buttons keep 40 pixels for their glyph and margins; the page buttons
            // a few for their frame.
            QFont bold = button->font();
            bold.setBold(true);
            const int room = qobject_cast<ImageButton*>(button) ? 40 : 6;
            // A text of several lines is as wide as its widest line.
            for (const QString& line : button->text().split(QLatin1Char('\n')))
                EXPECT_LE(QFontMetrics(bold).horizontalAdvance(line), button->width() - room);
        }
    }
    // Every shown column of both lists is as wide as its heading needs with the skin's padding
    // ("CHANNEL" once lost its last letter).
    for (QTreeWidget* list : {c.lvList, c.lvWireless}) {
        for (int column = 0; column < list->columnCount(); ++column) {
            if (list->isColumnHidden(column))
                continue;
            SCOPED_TRACE(list->objectName().toStdString() + ": " +
                         list->headerItem()->text(column).toStdString());
            EXPECT_LE(list->header()->sectionSizeHint(column), list->columnWidth(column));
        }
    }
}

// The pixels of `rendered` in `area` (device pixels) that differ from the opaque pixels of
// `picture`; where the picture is see-through, the window's background shows.
int DifferingOpaquePixels(const QImage& rendered, const QPixmap& picture, const QRect& area) {
    const QImage reference = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage shown = rendered.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb want = reference.pixel(x, y);
            if (qAlpha(want) == 255 && shown.pixel(x, y) != want)
                ++differing;
        }
    }
    return differing;
}

TEST_F(UsabilityTest, PicturesAreSharpAtEveryScale) {
    ShowActive();
    c.sbSearch->setEnabled(true);
    for (const qreal ratio : {1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        // The search button's glyph (left of its caption) is its picture, pixel for pixel.
        const QImage button = Render(c.sbSearch, ratio);
        const QPixmap picture =
            LoadPicture(QStringLiteral("BT_SEARCH_EN"), c.sbSearch->size(), ratio);
        ASSERT_EQ(picture.size(), button.size());
        EXPECT_EQ(DifferingOpaquePixels(button, picture,
                                        QRect(0, 0, static_cast<int>(30 * ratio), button.height())),
                  0);

        // A page's background, along its bottom edge where no child covers it.
        const QImage page = Render(c.gbInformation, ratio);
        const QPixmap background =
            LoadPicture(QStringLiteral("BG"), c.gbInformation->size(), ratio);
        ASSERT_EQ(background.size(), page.size());
        const int edge = static_cast<int>(6 * ratio);
        EXPECT_EQ(DifferingOpaquePixels(page, background,
                                        QRect(0, page.height() - edge, page.width(), edge)),
                  0);

        // The title bar's icons are drawn from their pictures at the pixels they take.
        for (const char* name : {"ICON_16", "TB_CLOSE"}) {
            SCOPED_TRACE(name);
            const QPixmap drawn =
                LoadIcon(QLatin1String(name)).pixmap(QSize(16, 16), ratio, QIcon::Normal);
            const QPixmap wanted = LoadPicture(QLatin1String(name), QSize(16, 16), ratio);
            ASSERT_EQ(drawn.size(), wanted.size());
            EXPECT_EQ(drawn.devicePixelRatio(), ratio);
            EXPECT_EQ(drawn.toImage().convertToFormat(QImage::Format_ARGB32),
                      wanted.toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }
    EXPECT_TRUE(LoadIcon(QStringLiteral("NO_SUCH_PICTURE")).isNull());
}

} // namespace
} // namespace seekmark
