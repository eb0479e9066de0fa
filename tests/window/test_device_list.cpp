// The device list and the information panel, filled as a search fills them.

#include <QHeaderView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "base/fixed_text.h"
#include "discovery/device_table.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"

namespace seekmark {
namespace {

// One camera as the tests feed it to the list. macLast becomes the last MAC byte. The defaults
// make the camera show as wired, WiFi enabled, in the selection test. networkType -1 shows "N/A",
// 2 shows "Wireless", and header "01" with wireless 1 shows "Firmware not supported".
struct Cam {
    const char* title;
    const char* ip;
    std::uint16_t port;
    std::uint8_t macLast;
    int networkType = 1;
    const char* headerVersion = "02";
    std::uint8_t wireless = 1;
};

class DeviceListTest : public testing::Test {
protected:
    // Stores the cameras in arrival order, lists them, and ends as a search does.
    void Fill(const std::vector<Cam>& cams) {
        // Each camera gets a zeroed record and empty credentials and is listed in the order given.
        // Any order the list then shows comes from the form, not from this loop.
        for (const Cam& cam : cams) {
            DeviceRecord d{};
            CredentialRecord credentials{};
            SetFieldText(d.DeviceTitle, cam.title);
            SetFieldText(d.ModelName, std::string("model of ") + cam.title);
            d.IpAddress = *ParseIpv4(cam.ip);
            d.HttpPort = cam.port;
            // The MAC is 02-00-00-00-00-macLast, so macLast 1 reads "02-00-00-00-00-01" in column
            // 3. Keeping each macLast distinct lets rows be matched to table entries by MAC.
            const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, cam.macLast};
            std::memcpy(d.MacAddress, mac, 6);
            d.NetworkType = cam.networkType;
            // Exactly two characters are copied with no terminator, so headerVersion must hold at
            // least two.
            std::memcpy(d.HeaderVersion, cam.headerVersion, 2);
            d.WirelessFeature = cam.wireless;
            form.ListCamera(d, credentials);
        }
        // Ends the fill as a search does. Afterwards row 0 is current and the counter reads "1/N".
        form.SelectFirstCamera();
    }

    // Reads one column top to bottom in display order. Column 0 is title, 1 address, 2 port and 3
    // MAC.
    std::vector<std::string> Column(int column) {
        std::vector<std::string> texts;
        for (int i = 0; i < c.lvList->topLevelItemCount(); ++i)
            texts.push_back(c.lvList->topLevelItem(i)->text(column).toStdString());
        return texts;
    }

    // Checks that the form's device table is kept in the same order as the rows on screen. Entry i
    // and row i must carry the same MAC text.
    void ExpectTablesFollowRows() {
        const DeviceTables& t = form.Cameras().Tables();
        const std::vector<std::string> macs = Column(3);
        for (int i = 0; i < t.DeviceCount; ++i)
            EXPECT_EQ(FormatMac(t.DeviceTable[i].MacAddress), macs[i]) << "row " << i;
    }

    // Makes a row current as a click would. The form treats this as a selection unless the list is
    // disabled.
    void Select(int row) { c.lvList->setCurrentItem(c.lvList->topLevelItem(row)); }

    // Declared before the form, so it already exists while the form is built and outlives it.
    test::RecordingServices services;
    TForm1 form;
    // Declared after form, so the form is constructed before this reference is taken from it.
    Ui::TForm1& c = form.Components();
};

// The title sort ignores case: "alpha" < "Bravo" < "Charlie", although byte order would put both
// capitals first. The address, port and MAC columns move with their rows.
TEST_F(DeviceListTest, RowsArriveInTitleOrderAndTheFirstIsSelected) {
    Fill({{"Charlie", "192.168.0.2", 8080, 3},
          {"alpha", "10.0.0.5", 554, 1},
          {"Bravo", "169.254.3.4", 80, 2}});
    EXPECT_EQ(Column(0), (std::vector<std::string>{"alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"10.0.0.5", "169.254.3.4", "192.168.0.2"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"554", "80", "8080"}));
    EXPECT_EQ(Column(3)[0], "02-00-00-00-00-01");
    // The counter is the selected row's 1-based place over the row count.
    EXPECT_EQ(c.lbCount->text(), QStringLiteral("1/3"));
    EXPECT_EQ(form.Cameras().Tables().CurrentDeviceIndex, 0);
    EXPECT_EQ(c.lvList->selectedItems().size(), 1);
    EXPECT_EQ(c.lbModel->text(), QStringLiteral("model of alpha"));
    ExpectTablesFollowRows();
}

TEST_F(DeviceListTest, HeaderClicksShareOneDirectionAndKeepTheSelection) {
    Fill({{"Charlie", "192.168.0.2", 8080, 3},
          {"alpha", "10.0.0.5", 554, 1},
          {"Bravo", "169.254.3.4", 80, 2}});
    // After the title sort Charlie is row 2.
    Select(2); // Charlie
    ASSERT_EQ(form.Cameras().Tables().CurrentDeviceIndex, 2);

    struct Click {
        int column;
        std::vector<std::string> titles; // row order after the click
        int direction;
    };
    // Direction 0 is ascending and 1 descending. It is one value for all columns and flips on
    // every click, whatever the column: starting from 0 it goes 0, 1, 0, 1, 0. Addresses compare
    // as numbers, so 10 < 169 < 192. Ports also compare as numbers: 80 < 554 < 8080.
    const Click clicks[] = {
        {1, {"alpha", "Bravo", "Charlie"}, 0}, // addresses ascending, numerically
        {0, {"Charlie", "Bravo", "alpha"}, 1}, // the shared direction flips: titles descending
        {2, {"Bravo", "alpha", "Charlie"}, 0}, // ports ascending: 80, 554, 8080
        {2, {"Charlie", "alpha", "Bravo"}, 1}, // and descending
        {3, {"alpha", "Bravo", "Charlie"}, 0}, // MAC texts ascending
    };
    for (const Click& k : clicks) {
        SCOPED_TRACE(testing::Message() << "column " << k.column);
        form.lvListColumnClick(k.column);
        EXPECT_EQ(Column(0), k.titles);
        EXPECT_EQ(form.Cameras().SortDirection(), k.direction);
        // lvListTag holds the column clicked last.
        EXPECT_EQ(form.lvListTag(), k.column);
        ExpectTablesFollowRows();
        // The selection follows the camera, not the row number. Charlie's row moves with each sort
        // and stays both current and selected.
        const int row = form.Cameras().Tables().CurrentDeviceIndex;
        ASSERT_GE(row, 0);
        EXPECT_EQ(Column(0)[row], "Charlie") << "the selected camera stays selected";
        EXPECT_TRUE(c.lvList->topLevelItem(row)->isSelected());
        // The counter names the selected camera's place in the list as shown.
        EXPECT_EQ(c.lbCount->text(), QString::number(row + 1) + QStringLiteral("/3"));
    }
}

// With no cameras a header click changes nothing. The direction stays at its unset -1 and the tag
// at 0.
TEST_F(DeviceListTest, HeaderClicksWithoutCamerasDoNothing) {
    form.lvListColumnClick(1);
    EXPECT_EQ(form.Cameras().SortDirection(), -1);
    EXPECT_EQ(form.lvListTag(), 0);
}

TEST_F(DeviceListTest, SelectingARowShowsItsCameraAndPosition) {
    Fill({{"A", "10.0.0.1", 80, 1},
          {"B", "10.0.0.2", 80, 2},
          {"C", "10.0.0.3", 80, 3, 1, "01", 1},
          {"D", "10.0.0.4", 80, 4, -1},
          {"E", "10.0.0.5", 80, 5, 2, "02", 1}});
    struct Case {
        int row;
        const char* count;
        const char* network;
        const char* wifi;
        const char* connection;
        bool link, lan, wireless;
    };
    // The rows are visited in the order 2, 3, 4, 0, so each case changes the selection. D
    // (networkType -1) shows N/A everywhere and disables all three buttons. C, with header "01",
    // keeps sbWireless disabled.
    const Case cases[] = {
        {2, "3/5", "Wired", "Firmware not supported", "Not Connected", true, true, false},
        {3, "4/5", "N/A", "N/A", "N/A", false, false, false},
        {4, "5/5", "Wireless", "Enabled", "Not Connected", true, false, true},
        {0, "1/5", "Wired", "Enabled", "Not Connected", true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.row);
        Select(k.row);
        EXPECT_EQ(c.lbCount->text(), QString::fromUtf8(k.count));
        EXPECT_EQ(form.Cameras().Tables().CurrentDeviceIndex, k.row);
        EXPECT_EQ(c.lbStatus->text(), QString::fromUtf8(k.network));
        EXPECT_EQ(c.lbWIFI->text(), QString::fromUtf8(k.wifi));
        EXPECT_EQ(c.lbConnect->text(), QString::fromUtf8(k.connection));
        EXPECT_EQ(c.sbLink->isEnabled(), k.link);
        EXPECT_EQ(c.sbLAN->isEnabled(), k.lan);
        EXPECT_EQ(c.sbWireless->isEnabled(), k.wireless);
        // Selecting a row only fills the panel; no live view is started.
        EXPECT_TRUE(c.Cam->MediaURL().isEmpty());
    }
}

// While the list is disabled, making a row current does not move the form's index or the counter.
TEST_F(DeviceListTest, ADisabledListIgnoresSelection) {
    Fill({{"A", "10.0.0.1", 80, 1}, {"B", "10.0.0.2", 80, 2}});
    c.lvList->setEnabled(false);
    Select(1);
    EXPECT_EQ(form.Cameras().Tables().CurrentDeviceIndex, 0);
    EXPECT_EQ(c.lbCount->text(), QStringLiteral("1/2"));
}

} // namespace
} // namespace seekmark
