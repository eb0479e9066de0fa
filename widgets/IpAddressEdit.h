#pragma once
// Entry box for an IPv4 address: four small number fields inside one edit-field frame, with the
// separating dots drawn between them.
//
// Every field keeps a range (0..255 unless narrowed with SetFieldRange). The ranges limit what a
// person types: a typed value outside its field's range is clamped to the nearest bound rather
// than refused:
//   - while typing, a field is checked when it is completed (third digit or "."), and a value
//     above the range becomes the high bound, e.g. 255 typed into a 1..254 field reads 254;
//   - a field is checked again when it loses focus, which also raises a value below the range to
//     the low bound.
// Typing goes as in the platform's address box: entering a field selects what it holds, so typing
// replaces it; a separator moves to the next field; a whole address typed into any field, or
// pasted into one, fills the four fields.
// A value the program sets (SetAddress, e.g. from a camera's records) is shown and read back
// exactly, whatever the ranges say: a gateway of 0.0.0.0 stays 0.0.0.0, 10.255.0.53 stays
// 10.255.0.53, so that an address nobody changed goes back to the camera as it came and the
// page's own checks judge it. Only a field the user then edits is held to its range.
// An empty field stays empty (it is never raised to its low bound) and reads as 0 in Address().

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <array>

class QKeyEvent;
class QLineEdit;

namespace seekmark {

class IpAddressEdit : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFieldCount = 4;

    explicit IpAddressEdit(QWidget* parent = nullptr);
    ~IpAddressEdit() override;

    // The first field is the most significant byte: 192.168.1.10 is 0xC0A8010A. Empty fields and
    // typed values still out of range read as what leaving the field would make them; a field
    // the program set and nobody edited reads exactly as set.
    quint32 Address() const;
    // Fills all four fields with the address's bytes exactly, whatever their ranges.
    void SetAddress(quint32 address);

    // True when all four fields are empty.
    bool IsBlank() const;
    void Clear();

    // field is 0..3; bounds are limited to 0..255 and swapped if given high-first. A field whose
    // typed value lies outside the new range is clamped at once; a value the program set stays.
    void SetFieldRange(int field, int low, int high);

    // Puts the keyboard focus into field 0..3 with its text selected, so typing replaces it. Any
    // other number picks the first empty field, or the first field when none is empty.
    void SetFieldFocus(int field);

    // Sets the widget's accessible name and names each field "<caption> field N" (N from 1) for
    // screen readers. A name set directly with setAccessibleName is picked up the same way when
    // the widget is shown or a field gains focus.
    void SetCaption(const QString& caption);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Emitted once per change of what any field holds, whether typed or set by the program.
    void AddressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Range {
        int low = 0;
        int high = 255;
    };

    int FieldOf(const QObject* object) const;
    // The number typed into a field, or -1 when it is empty.
    int RawValue(int field) const;
    // What the field reads as: a typed value clamped to the field's range, a set one exactly.
    int FieldValue(int field) const;
    void CommitField(int field);
    void OnFieldEdited(int field);
    // A run of typing starts when a person enters a field (`field`, its text selected so that
    // typing replaces it), or moves or edits by key (-1). The parts typed since, each ended by a
    // separator or a third digit, let an address typed afresh from any field fill the box from
    // its first field.
    void StartTypingRun(int field);
    // Sets fields 0..count-1 to `parts` as if typed (each held to its range).
    void FillFromTyping(const QStringList& parts, int count);
    bool HandleKey(int field, const QKeyEvent& key);
    void NotifyIfChanged();
    void LayoutFields();
    void SyncFieldNames();
    void NameFields(const QString& caption);

    std::array<QLineEdit*, kFieldCount> fields_{};
    std::array<Range, kFieldCount> ranges_{};
    // Whether the user edited the field since the program last set or cleared it: only then does
    // its range apply.
    std::array<bool, kFieldCount> typed_{};
    // What the fields held when AddressChanged was last emitted (-1 for empty).
    std::array<int, kFieldCount> reported_{-1, -1, -1, -1};
    std::array<QRect, kFieldCount - 1> dots_{};
    // The caption the field names were last derived from.
    QString namedCaption_;
    bool batchUpdate_ = false;
    QStringList runParts_; // the parts typed in the current run of typing
    int runStart_ = 0;     // the field a fresh run began in, -1 for a run of edits
    // The field the last third digit moved to, until the next key: a separator there is dropped.
    int advancedByDigits_ = -1;
};

} // namespace seekmark
