#include "widgets/IpAddressEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRect>
#include <QSignalSpy>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace seekmark {
namespace {

using Texts = std::vector<std::string>;

// A page with the address box where the pages put it and one more control after it, shown and
// active so that keystrokes go where the keyboard focus really is.
class IpAddressEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = std::make_unique<QWidget>();
        page_->resize(320, 60);
        edit_ = new IpAddressEdit(page_.get());
        edit_->move(120, 10);
        after_ = new QLineEdit(page_.get());
        after_->setGeometry(120, 35, 135, 20);
        page_->show();
        page_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    }

    static QLineEdit* FieldOf(const IpAddressEdit& edit, int i) {
        return edit.findChild<QLineEdit*>(QStringLiteral("ipField%1").arg(i));
    }
    QLineEdit* Field(int i) const { return FieldOf(*edit_, i); }

    // Index of the field holding the keyboard focus, -1 when none does.
    int FocusedField() const {
        for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
            if (QApplication::focusWidget() == Field(i)) {
                return i;
            }
        }
        return -1;
    }

    Texts FieldTexts() const {
        Texts texts;
        for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
            texts.push_back(Field(i)->text().toStdString());
        }
        return texts;
    }

    // Presses each key on whichever widget has the focus at that moment. Besides printable
    // characters: '\b' Backspace, '<' Left, '>' Right, '\t' Tab.
    static void Type(std::string_view keys) {
        for (const char key : keys) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr) << "no focus before key '" << key << "'";
            switch (key) {
            case '\b':
                QTest::keyClick(target, Qt::Key_Backspace);
                break;
            case '<':
                QTest::keyClick(target, Qt::Key_Left);
                break;
            case '>':
                QTest::keyClick(target, Qt::Key_Right);
                break;
            case '\t':
                QTest::keyClick(target, Qt::Key_Tab);
                break;
            default:
                QTest::keyClick(target, key);
                break;
            }
        }
    }

    std::unique_ptr<QWidget> page_;
    IpAddressEdit* edit_ = nullptr;
    QLineEdit* after_ = nullptr;
};

template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// --- typing ----------------------------------------------------------------------------------

struct TypingCase {
    const char* name;
    const char* keys;
    Texts expected;
    int focusedField;

    friend void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }
};

class IpAddressEditTyping : public IpAddressEditTest,
                            public ::testing::WithParamInterface<TypingCase> {};

TEST_P(IpAddressEditTyping, FieldsAndFocusFollowTheKeys) {
    const TypingCase& c = GetParam();
    edit_->SetFieldFocus(0);
    Type(c.keys);
    EXPECT_EQ(FieldTexts(), c.expected);
    EXPECT_EQ(FocusedField(), c.focusedField);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, IpAddressEditTyping,
    ::testing::Values(
        TypingCase{"ThirdDigitAdvances", "192168", {"192", "168", "", ""}, 2},
        TypingCase{"DotAdvances", "10.0.0.1", {"10", "0", "0", "1"}, 3},
        // After an automatic advance the user's own "." lands in an empty field and is dropped.
        TypingCase{"DotAfterAutoAdvance", "192.168.1.10", {"192", "168", "1", "10"}, 3},
        TypingCase{"DoubledDotSkipsNothing", "1..2", {"1", "2", "", ""}, 1},
        TypingCase{"OnlyDigits", "a1-b2 c", {"12", "", "", ""}, 0},
        TypingCase{"FourthDigitStartsNextField", "1234", {"123", "4", "", ""}, 1},
        TypingCase{"AboveByteClampedOnCompletion", "300", {"255", "", "", ""}, 1},
        TypingCase{"LeadingZerosDropped", "007", {"7", "", "", ""}, 1},
        TypingCase{"LastFieldCompletesInPlace", "1.2.3.4567", {"1", "2", "3", "255"}, 3},
        TypingCase{"DotInLastFieldStays", "1.2.3.4.", {"1", "2", "3", "4"}, 3},
        TypingCase{"BackspaceInEmptyFieldGoesBack", "12.\b\b", {"1", "", "", ""}, 0},
        TypingCase{"LeftAtStartGoesBack", "1.2<<3", {"13", "2", "", ""}, 0},
        TypingCase{"RightAtEndGoesForward", "1>2", {"1", "2", "", ""}, 1},
        // Right inside a field only moves the caret; the digit then completes the field.
        TypingCase{"RightInsideFieldStays", "12<>3", {"123", "", "", ""}, 1},
        // A digit inserted before others completes the number but leaves the caret where it is.
        TypingCase{"InsertInMiddleDoesNotJump", "25<1", {"215", "", "", ""}, 0}),
    CaseName<TypingCase>);

// A person enters the box by a click or by Tab, over what it shows, and types or pastes a whole
// address: entering a field selects it, a dot moves on, and an address typed or pasted into any
// field fills the four. What the program set stays until then exactly as set.
TEST_F(IpAddressEditTest, AWholeAddressTypedOrPastedFromAnyFieldFillsTheBox) {
    struct Case {
        const char* name;
        int field;        // clicked into; -1: Tab from the box before; 4: the box's edge
        const char* keys; // typed; empty: `paste` pasted with Ctrl+V
        const char* paste;
        Texts expected;
    };
    const Case cases[] = {
        {"click into the first field's 0", 0, "192.168.20.1", "", {"192", "168", "20", "1"}},
        {"click into the last field", 3, "10.77.0.43", "", {"10", "77", "0", "43"}},
        {"click into the third field", 2, "10.77.0.43", "", {"10", "77", "0", "43"}},
        {"click into the last field, one number", 3, "43", "", {"0", "0", "0", "43"}},
        {"click on the box's right edge", 4, "10.77.0.254", "", {"10", "77", "0", "254"}},
        {"Tab into the box", -1, "172.16.5.9", "", {"172", "16", "5", "9"}},
        {"paste into the second field", 1, "", "10.1.2.3", {"10", "1", "2", "3"}},
        {"paste with a line end", 3, "", " 10.1.2.3\n", {"10", "1", "2", "3"}},
        {"paste part of an address", 1, "", "10.1", {"0", "0", "0", "0"}},
    };
    QWidget* before = new QLineEdit(page_.get());
    before->setGeometry(0, 10, 100, 20);
    QWidget::setTabOrder(before, Field(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_->SetAddress(0); // as the program fills it from a camera: 0.0.0.0
        after_->setFocus(Qt::OtherFocusReason);
        if (c.field < 0) {
            before->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(before, Qt::Key_Tab);
        } else if (c.field == IpAddressEdit::kFieldCount) {
            QTest::mouseClick(edit_, Qt::LeftButton, {},
                              QPoint(edit_->width() - 2, edit_->height() / 2));
        } else {
            QTest::mouseClick(Field(c.field), Qt::LeftButton, {}, Field(c.field)->rect().center());
        }
        QCoreApplication::processEvents();
        if (*c.keys) {
            Type(c.keys);
        } else {
            QApplication::clipboard()->setText(QString::fromLatin1(c.paste));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(FieldTexts(), c.expected);
    }
}

// --- field ranges ----------------------------------------------------------------------------

struct RangeCase {
    const char* name;
    int field;
    int low;
    int high;
    const char* keys;
    const char* whileInField; // text right after typing, before the field is left
    const char* afterLeaving;

    friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
};

class IpAddressEditRange : public IpAddressEditTest,
                           public ::testing::WithParamInterface<RangeCase> {};

TEST_P(IpAddressEditRange, ValuesAreClampedToTheFieldRange) {
    const RangeCase& c = GetParam();
    edit_->SetFieldRange(c.field, c.low, c.high);
    edit_->SetFieldFocus(c.field);
    Type(c.keys);
    EXPECT_EQ(Field(c.field)->text().toStdString(), c.whileInField);
    // Address() already reads the value the field will settle on.
    const int shift = 8 * (IpAddressEdit::kFieldCount - 1 - c.field);
    EXPECT_EQ(static_cast<int>((edit_->Address() >> shift) & 0xFFu), std::stoi(c.afterLeaving));

    after_->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), after_);
    EXPECT_EQ(Field(c.field)->text().toStdString(), c.afterLeaving);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, IpAddressEditRange,
    ::testing::Values(RangeCase{"HostByteRefuses255", 3, 1, 254, "255", "254", "254"},
                      RangeCase{"MaskByteAccepts255", 3, 0, 255, "255", "255", "255"},
                      RangeCase{"FirstByteAboveHigh", 0, 1, 223, "224", "223", "223"},
                      RangeCase{"FirstByteBelowLowRaisedOnLeave", 0, 1, 223, "0", "0", "1"},
                      RangeCase{"TwoDigitsAboveHighClampedOnLeave", 2, 10, 20, "25", "25", "20"},
                      RangeCase{"OneDigitBelowLowRaisedOnLeave", 2, 10, 20, "5", "5", "10"},
                      RangeCase{"DefaultRangeStopsAt255", 1, 0, 255, "256", "255", "255"},
                      RangeCase{"DotCompletesLastField", 3, 1, 254, "0.", "1", "1"}),
    CaseName<RangeCase>);

TEST_F(IpAddressEditTest, SetFieldRangeNormalisesBoundsAndClampsTypedValue) {
    edit_->SetFieldFocus(0);
    Type("192.168.1.10");
    edit_->SetFieldRange(3, 200, 20); // given high-first
    EXPECT_EQ(Field(3)->text().toStdString(), "20");
    edit_->SetFieldRange(0, -5, 999);                       // limited to 0..255, 192 stays
    edit_->SetFieldRange(IpAddressEdit::kFieldCount, 1, 1); // no such field
    edit_->SetFieldRange(-1, 1, 1);
    EXPECT_EQ(edit_->Address(), 0xC0A80114u);
    // A value the program set is not the user's typing: a new range leaves it alone.
    edit_->SetAddress(0xC0A801FFu);
    edit_->SetFieldRange(3, 1, 254);
    EXPECT_EQ(Field(3)->text().toStdString(), "255");
    EXPECT_EQ(edit_->Address(), 0xC0A801FFu);
}

TEST_F(IpAddressEditTest, EmptyFieldStaysEmptyWhenLeft) {
    edit_->SetFieldRange(1, 1, 254);
    edit_->SetFieldFocus(1);
    after_->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(edit_->IsBlank());
    EXPECT_EQ(edit_->Address(), 0u);
}

// What the program sets (a camera's records) is shown and read back exactly, also after the
// focus passes through every field; the ranges bind only a field the user then edits.
struct SetCase {
    const char* name;
    std::array<int, 2> low123High123;
    std::array<int, 2> low4High4;
    quint32 value;
    Texts fields;

    friend void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }
};

class IpAddressEditSet : public IpAddressEditTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(IpAddressEditSet, ValueSetByTheProgramIsKeptExactly) {
    const SetCase& c = GetParam();
    for (int field = 0; field < 3; ++field)
        edit_->SetFieldRange(field, c.low123High123[0], c.low123High123[1]);
    edit_->SetFieldRange(3, c.low4High4[0], c.low4High4[1]);
    edit_->SetAddress(c.value);
    EXPECT_EQ(FieldTexts(), c.fields);
    EXPECT_EQ(edit_->Address(), c.value);

    edit_->SetFieldFocus(0);
    Type("\t\t\t\t"); // through all four fields and out
    ASSERT_EQ(QApplication::focusWidget(), after_);
    EXPECT_EQ(FieldTexts(), c.fields);
    EXPECT_EQ(edit_->Address(), c.value);

    // Typing into the last field holds that field, and only that one, to its range (every row's
    // ends at 254).
    edit_->SetFieldFocus(3);
    Type("255");
    Texts typed = c.fields;
    typed[3] = "254";
    EXPECT_EQ(FieldTexts(), typed);
    EXPECT_EQ(edit_->Address(), (c.value & 0xFFFFFF00u) | 254u);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IpAddressEditSet,
    ::testing::Values(
        // A camera without a gateway: 0.0.0.0, which the page then refuses as invalid.
        SetCase{"UnsetGatewayStaysZero", {0, 254}, {1, 254}, 0u, {"0", "0", "0", "0"}},
        SetCase{"DnsWith255InsideStays", {0, 254}, {0, 254}, 0x0AFF0035u, {"10", "255", "0", "53"}},
        SetCase{"HostByte255Stays", {0, 254}, {1, 254}, 0x0A4D00FFu, {"10", "77", "0", "255"}},
        SetCase{
            "AllOnesInHostRanges", {0, 254}, {1, 254}, 0xFFFFFFFFu, {"255", "255", "255", "255"}},
        SetCase{"FirstByteBelowTheLow", {1, 223}, {1, 254}, 0x00010203u, {"0", "1", "2", "3"}}),
    CaseName<SetCase>);

// --- value packing ---------------------------------------------------------------------------

struct PackingCase {
    const char* name;
    const char* dotted;
    Texts fields;
    quint32 value;

    friend void PrintTo(const PackingCase& c, std::ostream* os) { *os << c.name; }
};

class IpAddressEditPacking : public IpAddressEditTest,
                             public ::testing::WithParamInterface<PackingCase> {};

TEST_P(IpAddressEditPacking, NumberToFieldsAndTypedFieldsToNumber) {
    const PackingCase& c = GetParam();
    edit_->SetAddress(c.value);
    EXPECT_EQ(FieldTexts(), c.fields);
    EXPECT_EQ(edit_->Address(), c.value);
    EXPECT_FALSE(edit_->IsBlank());

    edit_->Clear();
    edit_->SetFieldFocus(0);
    Type(c.dotted);
    EXPECT_EQ(FieldTexts(), c.fields);
    EXPECT_EQ(edit_->Address(), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, IpAddressEditPacking,
    ::testing::Values(
        PackingCase{"PrivateHost", "192.168.1.10", {"192", "168", "1", "10"}, 0xC0A8010Au},
        PackingCase{"Netmask", "255.255.255.0", {"255", "255", "255", "0"}, 0xFFFFFF00u},
        PackingCase{"Zero", "0.0.0.0", {"0", "0", "0", "0"}, 0u},
        PackingCase{"ByteOrder", "1.2.3.4", {"1", "2", "3", "4"}, 0x01020304u}),
    CaseName<PackingCase>);

// --- blank state and change notification -----------------------------------------------------

TEST_F(IpAddressEditTest, BlankStateAndPartlyFilledAddress) {
    EXPECT_TRUE(edit_->IsBlank());
    EXPECT_EQ(edit_->Address(), 0u);

    edit_->SetAddress(0); // 0.0.0.0 is an address, not a blank
    EXPECT_FALSE(edit_->IsBlank());
    EXPECT_EQ(FieldTexts(), (Texts{"0", "0", "0", "0"}));

    edit_->Clear();
    EXPECT_TRUE(edit_->IsBlank());
    EXPECT_EQ(FieldTexts(), (Texts{"", "", "", ""}));

    edit_->SetFieldFocus(0);
    Type("10.5");
    EXPECT_FALSE(edit_->IsBlank());
    EXPECT_EQ(edit_->Address(), 0x0A050000u);
}

TEST_F(IpAddressEditTest, AddressChangedOncePerChange) {
    QSignalSpy spy(edit_, &IpAddressEdit::AddressChanged);
    edit_->SetAddress(0xC0A8010Au);
    EXPECT_EQ(spy.count(), 1); // four fields filled, one signal
    edit_->SetAddress(0xC0A8010Au);
    EXPECT_EQ(spy.count(), 1); // nothing changed
    edit_->Clear();
    EXPECT_EQ(spy.count(), 2);
    edit_->Clear();
    EXPECT_EQ(spy.count(), 2);
    edit_->SetAddress(0); // blank to 0.0.0.0 changes what the box holds though not the number
    EXPECT_EQ(spy.count(), 3);

    edit_->SetFieldFocus(1);
    Type("4");
    EXPECT_EQ(spy.count(), 4);
    Type("2");
    EXPECT_EQ(spy.count(), 5);
}

// --- enabling, focus, tab order, accessibility, geometry -------------------------------------

TEST_F(IpAddressEditTest, EnabledStateReachesEveryField) {
    edit_->SetAddress(0x0A000001u);
    edit_->setEnabled(false);
    for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
        EXPECT_FALSE(Field(i)->isEnabled()) << "field " << i;
    }
    for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
        QTest::keyClicks(Field(i), QStringLiteral("9."));
        QTest::keyClick(Field(i), Qt::Key_Backspace);
    }
    EXPECT_EQ(FieldTexts(), (Texts{"10", "0", "0", "1"}));

    edit_->setEnabled(true);
    for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
        EXPECT_TRUE(Field(i)->isEnabled()) << "field " << i;
    }
    edit_->SetFieldFocus(2);
    Type("7");
    EXPECT_EQ(edit_->Address(), 0x0A000701u);
}

TEST_F(IpAddressEditTest, SetFieldFocusSelectsTheFieldText) {
    edit_->SetAddress(0xC0A8010Au);
    edit_->SetFieldFocus(1);
    EXPECT_EQ(FocusedField(), 1);
    EXPECT_EQ(Field(1)->selectedText().toStdString(), "168");
    Type("17"); // replaces the selection
    EXPECT_EQ(Field(1)->text().toStdString(), "17");

    // Out of range means the first empty field, or the first field when all are filled.
    edit_->SetFieldFocus(IpAddressEdit::kFieldCount);
    EXPECT_EQ(FocusedField(), 0);
    edit_->Clear();
    edit_->SetFieldFocus(0);
    Type("8.9");
    edit_->SetFieldFocus(-1);
    EXPECT_EQ(FocusedField(), 2);
}

TEST_F(IpAddressEditTest, EveryFieldIsInTheTabChain) {
    edit_->setFocus(Qt::TabFocusReason); // e.g. through a buddy label
    EXPECT_EQ(FocusedField(), 0);
    Type("\t\t\t");
    EXPECT_EQ(FocusedField(), 3);
    Type("\t");
    EXPECT_EQ(QApplication::focusWidget(), after_);
    QTest::keyClick(after_, Qt::Key_Backtab);
    EXPECT_EQ(FocusedField(), 3);
}

TEST_F(IpAddressEditTest, FieldsAreNamedAfterTheCaption) {
    EXPECT_EQ(Field(0)->accessibleName().toStdString(), "Field 1");

    edit_->SetCaption(QStringLiteral("Camera address"));
    EXPECT_EQ(edit_->accessibleName().toStdString(), "Camera address");
    EXPECT_EQ(Field(0)->accessibleName().toStdString(), "Camera address field 1");
    EXPECT_EQ(Field(3)->accessibleName().toStdString(), "Camera address field 4");

    // A name given the plain Qt way reaches the fields by the time one is focused.
    edit_->setAccessibleName(QStringLiteral("Gateway %1"));
    edit_->SetFieldFocus(2);
    EXPECT_EQ(Field(2)->accessibleName().toStdString(), "Gateway %1 field 3");
    EXPECT_EQ(Field(1)->accessibleName().toStdString(), "Gateway %1 field 2");

    // ... or by the time the box is shown.
    IpAddressEdit mask(page_.get());
    mask.setAccessibleName(QStringLiteral("Subnet mask"));
    mask.show();
    EXPECT_EQ(FieldOf(mask, 0)->accessibleName().toStdString(), "Subnet mask field 1");
}

TEST_F(IpAddressEditTest, FieldsFillTheBoxInOrder) {
    const IpAddressEdit standalone;
    EXPECT_EQ(standalone.size(), QSize(135, 20));
    EXPECT_EQ(edit_->sizeHint(), QSize(135, 20));

    for (const QSize size : {QSize(135, 20), QSize(240, 26)}) {
        edit_->resize(size);
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QRect box = edit_->rect();
        EXPECT_LE(Field(0)->geometry().left() - box.left(), 3);
        EXPECT_LE(box.right() - Field(3)->geometry().right(), 3);
        for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
            const QRect field = Field(i)->geometry();
            EXPECT_TRUE(box.contains(field)) << "field " << i;
            EXPECT_GE(field.width(), (box.width() - 20) / IpAddressEdit::kFieldCount - 1);
            if (i > 0) {
                // Room for a dot between neighbours, and no overlap.
                EXPECT_GT(field.left(), Field(i - 1)->geometry().right() + 1) << "field " << i;
            }
        }
    }
}

} // namespace
} // namespace seekmark
