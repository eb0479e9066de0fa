#include "widgets/IpAddressEdit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace seekmark {

namespace {

constexpr int kMaxDigits = 3;
constexpr int kByteMax = 255;
// The size of the box on the pages that carry it; the fields are laid out to fill whatever size
// it is given.
constexpr QSize kDefaultSize(135, 20);
// The longest text a field takes: a whole address pasted into it ("255.255.255.255").
constexpr int kMaxAddressText = 15;

// What a field takes: up to three digits ([0-9] rather than \d: other scripts' digits would pass
// \d but not toInt()), or a whole dotted address pasted or dropped into it, which then fills all
// four fields. Anything else, a part of an address among it, is refused whole.
class FieldValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*position*/) const override {
        static const QRegularExpression digits(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{0,%1}").arg(kMaxDigits)));
        static const QRegularExpression address(QRegularExpression::anchoredPattern(
            QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")));
        if (digits.match(input).hasMatch())
            return Acceptable;
        // An address copied from elsewhere often comes with a blank or a line end around it.
        const QString trimmed = input.trimmed();
        if (!address.match(trimmed).hasMatch())
            return Invalid;
        input = trimmed;
        return Acceptable;
    }
};

} // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setBackgroundRole(QPalette::Base);

    for (int i = 0; i < kFieldCount; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("ipField%1").arg(i));
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaxLength(kMaxAddressText);
        edit->setValidator(new FieldValidator(edit));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        // The box paints the one background behind all fields; a field painting its own would
        // cover the inner edge of the frame.
        QPalette palette = edit->palette();
        palette.setBrush(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
        connect(edit, &QLineEdit::textChanged, this, [this] { NotifyIfChanged(); });
        fields_[i] = edit;
    }
    // A buddy label or the page giving the box focus lands in the first field; the fields
    // themselves are in the tab chain one after another.
    setFocusProxy(fields_[0]);

    NameFields(QString());
    resize(kDefaultSize);
    LayoutFields();
}

IpAddressEdit::~IpAddressEdit() {
    // The fields outlive this part of the object; keep their last focus and text events from
    // reaching handlers of a half-destroyed widget.
    for (QLineEdit* edit : fields_) {
        edit->removeEventFilter(this);
        disconnect(edit, nullptr, this, nullptr);
    }
}

quint32 IpAddressEdit::Address() const {
    quint32 address = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        address = (address << 8) | static_cast<quint32>(FieldValue(i));
    }
    return address;
}

void IpAddressEdit::SetAddress(quint32 address) {
    StartTypingRun(0);
    batchUpdate_ = true;
    for (int i = 0; i < kFieldCount; ++i) {
        const int shift = 8 * (kFieldCount - 1 - i);
        // Exactly as given: the ranges are for typing only.
        typed_[i] = false;
        fields_[i]->setText(QString::number((address >> shift) & 0xFFu));
    }
    batchUpdate_ = false;
    NotifyIfChanged();
}

bool IpAddressEdit::IsBlank() const {
    return std::all_of(fields_.begin(), fields_.end(),
                       [](const QLineEdit* edit) { return edit->text().isEmpty(); });
}

void IpAddressEdit::Clear() {
    StartTypingRun(0);
    batchUpdate_ = true;
    typed_.fill(false);
    for (QLineEdit* edit : fields_) {
        edit->clear();
    }
    batchUpdate_ = false;
    NotifyIfChanged();
}

void IpAddressEdit::SetFieldRange(int field, int low, int high) {
    if (field < 0 || field >= kFieldCount) {
        return;
    }
    low = std::clamp(low, 0, kByteMax);
    high = std::clamp(high, 0, kByteMax);
    if (low > high) {
        std::swap(low, high);
    }
    ranges_[field] = Range{low, high};
    CommitField(field);
}

void IpAddressEdit::SetFieldFocus(int field) {
    if (field < 0 || field >= kFieldCount) {
        const auto empty = std::find_if(fields_.begin(), fields_.end(), [](const QLineEdit* edit) {
            return edit->text().isEmpty();
        });
        field = empty == fields_.end() ? 0 : static_cast<int>(empty - fields_.begin());
    }
    QLineEdit* edit = fields_[field];
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void IpAddressEdit::SetCaption(const QString& caption) {
    setAccessibleName(caption);
    SyncFieldNames();
}

QSize IpAddressEdit::sizeHint() const {
    return kDefaultSize;
}

QSize IpAddressEdit::minimumSizeHint() const {
    // Room for three digits per field; below that the fields start clipping their text.
    const QFontMetrics metrics = fontMetrics();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int field = metrics.horizontalAdvance(QStringLiteral("000")) + 4;
    const int dot = metrics.horizontalAdvance(QLatin1Char('.')) + 2;
    return {kFieldCount * field + (kFieldCount - 1) * dot + 2 * frame,
            std::min(kDefaultSize.height(), metrics.height() + 2 * frame)};
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int field = FieldOf(watched);
    if (field < 0 || !isEnabled()) {
        // A disabled box takes no typing: its fields see the keys only through this filter.
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        if (HandleKey(field, *static_cast<QKeyEvent*>(event))) {
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        // A click that enters the field came with its focus (below) and starts a fresh run; one
        // inside the field it is in places the caret, and what is typed then edits in place.
        if (runStart_ != field || !runParts_.isEmpty())
            StartTypingRun(-1);
        break;
    case QEvent::FocusIn: {
        // A screen reader announces the field on focus, so its name must be current by then.
        SyncFieldNames();
        update(); // the frame shows the focus of the whole box
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::OtherFocusReason) {
            // Entered from outside, by a click or a key: typing starts here and replaces what
            // the field holds. A click would place the caret after this event, so the field is
            // selected once the click is through.
            StartTypingRun(field);
            QLineEdit* edit = fields_[field];
            QTimer::singleShot(0, edit, [edit] {
                if (edit->hasFocus())
                    edit->selectAll();
            });
        }
        break;
    }
    case QEvent::FocusOut:
        CommitField(field);
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void IpAddressEdit::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (std::any_of(fields_.begin(), fields_.end(),
                    [](const QLineEdit* edit) { return edit->hasFocus(); })) {
        frame.state |= QStyle::State_HasFocus;
    }
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    painter.setPen(palette().color(QPalette::Text));
    for (const QRect& dot : dots_) {
        painter.drawText(dot, Qt::AlignCenter, QStringLiteral("."));
    }
}

void IpAddressEdit::mousePressEvent(QMouseEvent* event) {
    // A click on a separator or the frame enters the field nearest to it, as a click on the field
    // itself would.
    if (!isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    int nearest = 0;
    for (int i = 1; i < kFieldCount; ++i) {
        if (std::abs(fields_[i]->geometry().center().x() - x) <
            std::abs(fields_[nearest]->geometry().center().x() - x))
            nearest = i;
    }
    fields_[nearest]->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void IpAddressEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutFields();
}

void IpAddressEdit::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        LayoutFields();
        update();
        break;
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
}

void IpAddressEdit::showEvent(QShowEvent* event) {
    SyncFieldNames();
    QWidget::showEvent(event);
}

int IpAddressEdit::FieldOf(const QObject* object) const {
    const auto found = std::find(fields_.begin(), fields_.end(), object);
    return found == fields_.end() ? -1 : static_cast<int>(found - fields_.begin());
}

int IpAddressEdit::RawValue(int field) const {
    const QString text = fields_[field]->text();
    return text.isEmpty() ? -1 : text.toInt();
}

int IpAddressEdit::FieldValue(int field) const {
    const int raw = RawValue(field);
    if (raw < 0) {
        return 0;
    }
    if (!typed_[field]) {
        return raw;
    }
    const Range& range = ranges_[field];
    return std::clamp(raw, range.low, range.high);
}

void IpAddressEdit::CommitField(int field) {
    // A value the program set is never rewritten; an empty field stays empty.
    if (!typed_[field] || RawValue(field) < 0) {
        return;
    }
    // Rewriting the number also drops leading zeros, so "010" reads back as "10".
    const QString text = QString::number(FieldValue(field));
    QLineEdit* edit = fields_[field];
    if (edit->text() != text) {
        edit->setText(text);
    }
}

void IpAddressEdit::OnFieldEdited(int field) {
    typed_[field] = true;
    QLineEdit* edit = fields_[field];
    if (edit->text().contains(QLatin1Char('.'))) {
        // A whole address pasted or dropped into the field (the validator takes no other dotted
        // text): it fills the four fields, each held to its range as if typed.
        const QStringList parts = edit->text().split(QLatin1Char('.'));
        FillFromTyping(parts, kFieldCount);
        fields_[kFieldCount - 1]->setFocus(Qt::OtherFocusReason);
        fields_[kFieldCount - 1]->setCursorPosition(fields_[kFieldCount - 1]->text().size());
        StartTypingRun(0);
        return;
    }
    if (edit->text().size() < kMaxDigits) {
        return;
    }
    // Only a digit typed at the end completes the field; one inserted before other digits is a
    // correction, and jumping away from it would surprise.
    const bool typedAtEnd = edit->cursorPosition() == edit->text().size();
    CommitField(field);
    if (typedAtEnd && field + 1 < kFieldCount) {
        runParts_.append(edit->text());
        SetFieldFocus(field + 1);
        // The separator a person types out of habit after the third digit moves nowhere.
        advancedByDigits_ = field + 1;
    }
}

void IpAddressEdit::StartTypingRun(int field) {
    runParts_.clear();
    runStart_ = field;
    advancedByDigits_ = -1;
}

void IpAddressEdit::FillFromTyping(const QStringList& parts, int count) {
    for (int i = 0; i < count && i < parts.size(); ++i) {
        typed_[i] = true;
        fields_[i]->setText(parts[i]);
        CommitField(i);
    }
}

bool IpAddressEdit::HandleKey(int field, const QKeyEvent& key) {
    Qt::KeyboardModifiers modifiers = key.modifiers();
    modifiers.setFlag(Qt::KeypadModifier, false);
    if (modifiers != Qt::NoModifier) {
        return false; // shortcuts and selection keys keep their usual meaning
    }
    QLineEdit* edit = fields_[field];
    const bool caretAtStart = !edit->hasSelectedText() && edit->cursorPosition() == 0;
    const bool caretAtEnd =
        !edit->hasSelectedText() && edit->cursorPosition() == edit->text().size();
    const bool separator =
        key.key() == Qt::Key_Period ||
        // the keypad's decimal key on layouts that use a decimal comma
        (key.key() == Qt::Key_Comma && key.modifiers().testFlag(Qt::KeypadModifier));
    const bool afterAdvance = advancedByDigits_ == field;
    advancedByDigits_ = -1;
    const bool digit = key.text().size() == 1 && key.text().front().isDigit();
    if (!separator && !digit) {
        // A key that moves or edits rather than types: what follows edits the address in place
        // and is never taken for a whole address typed afresh.
        StartTypingRun(-1);
    }

    switch (key.key()) {
    case Qt::Key_Period:
    case Qt::Key_Comma:
        if (!separator) {
            return false;
        }
        // A separator in an empty field is ignored, so "1..2" does not skip a field; so is the
        // one right after a field was completed by its third digit.
        if (edit->text().isEmpty() || afterAdvance) {
            return true;
        }
        CommitField(field);
        runParts_.append(edit->text());
        if (field + 1 < kFieldCount) {
            SetFieldFocus(field + 1);
        } else if (runStart_ > 0 && runParts_.size() < kFieldCount) {
            // The parts of an address typed from a later field than the first: they are the
            // address's first parts, and the typing goes on in the field after them.
            const QStringList parts = runParts_;
            FillFromTyping(parts, static_cast<int>(parts.size()));
            runStart_ = 0;
            SetFieldFocus(static_cast<int>(parts.size()));
        } else {
            runParts_.removeLast(); // a fifth part: ignored, as in the last field of any address
        }
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        if (caretAtStart && field > 0) {
            QLineEdit* previous = fields_[field - 1];
            previous->setFocus(Qt::OtherFocusReason);
            previous->deselect();
            previous->setCursorPosition(previous->text().size());
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (caretAtEnd && field + 1 < kFieldCount) {
            QLineEdit* next = fields_[field + 1];
            next->setFocus(Qt::OtherFocusReason);
            next->deselect();
            next->setCursorPosition(0);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void IpAddressEdit::NotifyIfChanged() {
    if (batchUpdate_) {
        return;
    }
    std::array<int, kFieldCount> current{};
    for (int i = 0; i < kFieldCount; ++i) {
        current[i] = RawValue(i);
    }
    if (current != reported_) {
        reported_ = current;
        emit AddressChanged();
    }
}

void IpAddressEdit::LayoutFields() {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    const int dotWidth = std::max(3, fontMetrics().horizontalAdvance(QLatin1Char('.')) + 2);
    const int spare = std::max(0, inner.width() - (kFieldCount - 1) * dotWidth);

    int x = inner.left();
    for (int i = 0; i < kFieldCount; ++i) {
        // Pixels that do not divide evenly go to the leftmost fields.
        const int width = spare / kFieldCount + (i < spare % kFieldCount ? 1 : 0);
        fields_[i]->setGeometry(x, inner.top(), width, inner.height());
        x += width;
        if (i + 1 < kFieldCount) {
            dots_[i] = QRect(x, inner.top(), dotWidth, inner.height());
            x += dotWidth;
        }
    }
}

void IpAddressEdit::SyncFieldNames() {
    // setAccessibleName gives the widget no notice, so the caption is compared here instead.
    if (accessibleName() != namedCaption_) {
        NameFields(accessibleName());
    }
}

void IpAddressEdit::NameFields(const QString& caption) {
    namedCaption_ = caption;
    for (int i = 0; i < kFieldCount; ++i) {
        const QString name = caption.isEmpty()
                                 ? tr("Field %1").arg(i + 1)
                                 : tr("%1 field %2").arg(caption, QString::number(i + 1));
        fields_[i]->setAccessibleName(name);
    }
}

} // namespace seekmark
