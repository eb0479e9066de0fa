#pragma once
// TfmWLAN: the dialog that sums up the wireless settings once more, read-only, before they are
// sent. OK sends them; Cancel or the close box drops the submission.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace seekmark {

class TfmWLAN : public QDialog {
    Q_OBJECT
public:
    explicit TfmWLAN(QWidget* parent = nullptr);
    ~TfmWLAN() override;

    // The twelve rows, top to bottom; disabled edits that only display (keys in clear).
    QLineEdit* edSSID;
    QLineEdit* edType;
    QLineEdit* edChannel;
    QLineEdit* edMode;
    QLineEdit* edAuth;
    QLineEdit* edDefaultKey;
    QLineEdit* edWEP;
    QLineEdit* edWPA;
    QLineEdit* edDHCP;
    QLineEdit* edIPAddr;
    QLineEdit* edMask;
    QLineEdit* edGateWay;
    QPushButton* btCance;
    QPushButton* btOK;

    // Shows the dialog modally; QDialog::Accepted when closed with OK. Tests answer it through
    // SetShowHandler instead of a real modal loop.
    int ShowModal();
    using ShowHandler = std::function<int(TfmWLAN&)>;
    // Replaces the modal loop; an empty handler restores it.
    static void SetShowHandler(ShowHandler handler);

    void FormShow();
    void btOKClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// The application's one summary dialog, once created.
TfmWLAN* fmWLAN();

} // namespace seekmark
