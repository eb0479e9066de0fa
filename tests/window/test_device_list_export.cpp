// Copying and exporting the device list: the exported file holds the list as it stands (rows in
// their current order, camera text as the list shows it), Ctrl+C copies the selected row's line,
// and a file that cannot be written is reported.

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "base/fixed_text.h"
#include "discovery/DeviceListExport.h"
#include "discovery/device_table.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"

namespace seekmark {
namespace {

// The title is held as raw bytes, so it can carry a non-ASCII Latin-1 byte as a camera would send
// it.
struct Cam {
    std::string title; // Latin-1 bytes, as a camera sends them
    const char* ip;
    std::uint16_t port;
    std::uint8_t macLast;
};

class DeviceListExportTest : public testing::Test {
protected:
    // The chooser stands in for the file dialog. It records the suggested name and returns
    // chosenPath, and an empty chosenPath acts as a cancelled dialog.
    void SetUp() override {
        // The window's constructor installed the export on its list.
        SetExportFileChooser(
            [this](QWidget*, const QString&, const QString& suggested, const QString&) {
                suggestions.push_back(suggested);
                return chosenPath;
            });
    }
    // Resets the chooser to empty so no later test calls a lambda that captured this fixture.
    void TearDown() override { SetExportFileChooser({}); }

    // Stores and lists the cameras as a search does.
    void Fill(const std::vector<Cam>& cams) {
        // Every camera gets model "VX" and network type 1. The CSV check relies on "VX" being the
        // second field.
        for (const Cam& cam : cams) {
            DeviceRecord d{};
            CredentialRecord credentials{};
            SetFieldText(d.DeviceTitle, cam.title);
            SetFieldText(d.ModelName, "VX");
            d.IpAddress = *ParseIpv4(cam.ip);
            d.HttpPort = cam.port;
            const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, cam.macLast};
            std::memcpy(d.MacAddress, mac, 6);
            d.NetworkType = 1;
            form.ListCamera(d, credentials);
        }
        form.SelectFirstCamera();
    }

    // Finds a context-menu action by the start of its text, with '&' mnemonic marks removed. When
    // none matches, the test is marked failed and null is returned.
    QAction* Action(const QString& textStart) {
        for (QAction* action : c.lvList->actions()) {
            if (action->text().remove(QLatin1Char('&')).startsWith(textStart))
                return action;
        }
        ADD_FAILURE() << "no action " << textStart.toStdString();
        return nullptr;
    }

    QString Cell(int row, int column) { return c.lvList->topLevelItem(row)->text(column); }

    // Each export goes to the same path in the temporary folder. The old file is removed first, so
    // whatever is read back was written by this trigger. A file that won't open fails the test and
    // yields empty bytes.
    QByteArray ExportedFile(const QString& action) {
        chosenPath = dir.filePath(QStringLiteral("list"));
        QFile::remove(chosenPath);
        Action(action)->trigger();
        QFile file(chosenPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << action.toStdString();
        return file.readAll();
    }

    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    // The folder and everything in it are deleted when the fixture is destroyed.
    QTemporaryDir dir;
    QString chosenPath;
    std::vector<QString> suggestions;
};

// The second title holds a Latin-1 byte, double quotes and a comma, which exercises both the text
// decoding and CSV quoting.
const std::vector<Cam> kCams = {{"Charlie", "192.168.0.2", 8080, 3},
                                {"Caf\xe9 \"north\", gate", "10.0.0.5", 554, 1},
                                {"bravo", "169.254.3.4", 80, 2}};

TEST_F(DeviceListExportTest, TheExportedFileHoldsTheListInItsCurrentOrder) {
    Fill(kCams);
    // The first click on a column sorts ascending, so the rows become bravo (80), the comma title
    // (554) and Charlie (8080).
    form.lvListColumnClick(2); // by port: the rows no longer follow the titles
    ASSERT_EQ(Cell(0, 2), QStringLiteral("80"));

    const QJsonDocument json =
        QJsonDocument::fromJson(ExportedFile(QStringLiteral("Export list as JSON")));
    ASSERT_TRUE(json.isArray());
    const QJsonArray cameras = json.array();
    // The JSON holds one object per row, in row order.
    ASSERT_EQ(cameras.size(), c.lvList->topLevelItemCount());
    for (int row = 0; row < cameras.size(); ++row) {
        SCOPED_TRACE(row);
        const QJsonObject camera = cameras[row].toObject();
        // The title exactly as the list shows it, the Latin-1 letter included.
        EXPECT_EQ(camera[QStringLiteral("title")].toString(), Cell(row, 0));
        EXPECT_EQ(camera[QStringLiteral("ip")].toString(), Cell(row, 1));
        // The port is exported as a JSON number and compared through its text.
        EXPECT_EQ(QString::number(camera[QStringLiteral("http_port")].toInt()), Cell(row, 2));
        EXPECT_EQ(camera[QStringLiteral("mac")].toString(), Cell(row, 3));
    }

    // A file ending in a newline splits into one extra empty part. Three rows therefore give five
    // parts: header, three rows and the empty tail.
    const QList<QByteArray> lines = ExportedFile(QStringLiteral("Export list as CSV")).split('\n');
    ASSERT_EQ(lines.size(), c.lvList->topLevelItemCount() + 2); // header, rows, empty tail
    for (int row = 0; row < c.lvList->topLevelItemCount(); ++row) {
        // row + 1 skips the header line.
        const QString line = QString::fromUtf8(lines[row + 1]);
        // The quoted title is the one with the comma; the others stand first as they are.
        const QString title = Cell(row, 0);
        // A title containing a comma is quoted, with each inner quote doubled. Café "north", gate
        // is expected as "Café ""north"", gate".
        const QString first =
            title.contains(QLatin1Char(','))
                ? QLatin1Char('"') +
                      QString(title).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                      QLatin1Char('"')
                : title;
        EXPECT_TRUE(line.startsWith(first + QStringLiteral(",VX,") + Cell(row, 1) + u',')) << row;
        // The MAC has a comma on each side, so it is a middle field, not the first or last.
        EXPECT_TRUE(line.contains(u',' + Cell(row, 3) + u',')) << row;
    }
    // Each export asks the chooser once, with a suggested name whose extension matches its format.
    ASSERT_EQ(suggestions.size(), 2u);
    EXPECT_TRUE(suggestions[0].endsWith(QStringLiteral(".json")));
    EXPECT_TRUE(suggestions[1].endsWith(QStringLiteral(".csv")));
    // A successful export shows no message box.
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(DeviceListExportTest, CtrlCCopiesTheSelectedRowsLine) {
    // The context menu is built from the list's own actions.
    EXPECT_EQ(c.lvList->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_FALSE(Action(QStringLiteral("Copy"))->isEnabled()) << "nothing to copy yet";
    EXPECT_FALSE(Action(QStringLiteral("Export list as CSV"))->isEnabled()) << "an empty list";

    Fill(kCams);
    EXPECT_TRUE(Action(QStringLiteral("Export list as JSON"))->isEnabled());
    // The window is shown, made active and the list focused so the Ctrl+C key press reaches the
    // list as it would from a user.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    c.lvList->setFocus();
    for (int row = 0; row < c.lvList->topLevelItemCount(); ++row) {
        c.lvList->setCurrentItem(c.lvList->topLevelItem(row));
        // Clearing first means the text from the previous row cannot satisfy this row's check.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(c.lvList, Qt::Key_C, Qt::ControlModifier);
        // The copied line is the four visible cells of the current row, joined by tabs.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), Cell(row, 0) + u'\t' + Cell(row, 1) +
                                                            u'\t' + Cell(row, 2) + u'\t' +
                                                            Cell(row, 3));
    }
}

TEST_F(DeviceListExportTest, ACancelledOrFailedExportWritesNothingAndSaysWhy) {
    Fill(kCams);
    // An empty path means cancelled, so no box is shown. A missing folder and a folder given as
    // the file both fail, and each must show one warning naming the path.
    const struct {
        const char* name;
        QString path;
        bool reported;
    } rows[] = {
        {"cancelled", QString(), false},
        {"folder missing", dir.filePath(QStringLiteral("no/such/folder/list.csv")), true},
        {"a folder, not a file", dir.path(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared on each pass so the count covers this attempt only.
        services.boxes.clear();
        chosenPath = row.path;
        Action(QStringLiteral("Export list as CSV"))->trigger();
        ASSERT_EQ(services.boxes.size(), row.reported ? 1u : 0u);
        if (row.reported) {
            EXPECT_EQ(services.boxes[0].title, QStringLiteral("Export"));
            EXPECT_EQ(services.boxes[0].icon, QMessageBox::Warning);
            EXPECT_TRUE(services.boxes[0].text.contains(row.path))
                << services.boxes[0].text.toStdString();
        }
    }
    // The failed export does not create the missing folders.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no"))));
}

// The user guide counts the list's context menu as it is: every command the menu holds is named
// there, and the number it gives is the menu's.
TEST_F(DeviceListExportTest, TheUserGuideNamesEveryCommandOfTheListsMenu) {
    QFile guide(QStringLiteral(SEEKMARK_USER_GUIDE));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly)) << SEEKMARK_USER_GUIDE;
    const QString text = QString::fromUtf8(guide.readAll());
    QStringList commands;
    // Separators are skipped and '&' mnemonic marks removed, so commands compare as the guide
    // prints them.
    for (QAction* action : c.lvList->actions())
        if (!action->isSeparator())
            commands << action->text().remove(QLatin1Char('&'));
    // numbers[k] is the word for k. With four commands the guide must contain "for four
    // commands:". The assertion keeps the index in range, which allows at most six commands.
    const QStringList numbers = {QStringLiteral("no"),   QStringLiteral("one"),
                                 QStringLiteral("two"),  QStringLiteral("three"),
                                 QStringLiteral("four"), QStringLiteral("five"),
                                 QStringLiteral("six")};
    ASSERT_LT(commands.size(), numbers.size());
    EXPECT_TRUE(text.contains(QStringLiteral("(or press the menu key on it) for ") +
                              numbers[commands.size()] + QStringLiteral(" commands:")))
        << commands.size() << " commands";
    // Each command must appear in the guide between double asterisks.
    for (const QString& command : commands)
        EXPECT_TRUE(text.contains(QStringLiteral("**") + command + QStringLiteral("**")))
            << command.toStdString();
}

} // namespace
} // namespace seekmark
