#pragma once
// TfmWLAN: the dialog that sums up the wireless settings before they are sent.

#include <QDialog>

namespace seekmark {

class TfmWLAN : public QDialog {
    Q_OBJECT
public:
    explicit TfmWLAN(QWidget* parent = nullptr);
};

TfmWLAN* fmWLAN();

} // namespace seekmark
