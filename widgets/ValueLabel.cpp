#include "widgets/ValueLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHash>
#include <QLabel>

namespace seekmark {

namespace {

constexpr const char* kValueLabelProperty = "seekmarkValueLabel";

class ValueLabelAccessible : public QAccessibleWidget {
public:
    explicit ValueLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const QLabel*>(object());
        switch (t) {
        case QAccessible::Name:
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description:
            return label->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* ValueLabelFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QLabel") || !object ||
        !object->property(kValueLabelProperty).toBool())
        return nullptr;
    return new ValueLabelAccessible(static_cast<QLabel*>(object));
}

// Tells a listening screen reader when a value label's text has changed. QLabel announces a new
// text only for labels without an accessible name; the change shows at the next paint.
class ValueLabelNotifier : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* label = static_cast<QLabel*>(watched);
            QString& last = announced_[label];
            if (label->text() != last) {
                last = label->text();
                QAccessibleEvent changed(label, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&changed);
            }
        }
        return false;
    }

private:
    QHash<QObject*, QString> announced_;
};

} // namespace

void MakeValueLabel(QLabel* label, const char* name) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&ValueLabelFactory);
        return true;
    }();
    (void)factoryInstalled;
    auto* notifier = new ValueLabelNotifier(label);
    label->setProperty(kValueLabelProperty, true);
    if (name)
        label->setAccessibleName(QLatin1String(name));
    // Setting a name made Qt create (and keep) the plain label's interface; drop it, so the next
    // query makes the value label's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    label->installEventFilter(notifier);
}

} // namespace seekmark
