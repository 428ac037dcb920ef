#pragma once
#include "protocol/CommSettings.h"
#include "protocol/PortCheck.h"
#include "common/Language.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace kvtt {

// The communication settings dialog. On opening it probes COM1..COM256 (through the port
// table) and lists the ports that can be opened now, each with its device beside the COM
// name ("COM3  /dev/ttyUSB2"). OK stores the choice in `settings` (the caller saves the
// file); Cancel stores nothing, except that a missing port is set to the first port found
// when the dialog opens. Enter and Esc do not close it; it has a fixed size.
//
// Nothing changes silently: a configured port that cannot be opened now stays in the list,
// marked with the cause (not present, in use, no permission) and selected, with a line
// beneath the lists that says so; when no port at all can be opened, that line says why
// (nothing plugged in, no permission and how to get it, all in use).
class CommSettingsDialog : public QDialog {
    Q_OBJECT
public:
    CommSettingsDialog(CommSettings& settings, Language language, QWidget* parent = nullptr);

    // The main window's settings line text after OK (Simplified-Chinese form).
    QString settingsLine() const;
    void applyLanguageTexts(Language language);

    // The controls, for the window tests.
    QComboBox* portList() const { return port_; }
    QComboBox* baudList() const { return baud_; }
    QComboBox* parityList() const { return parity_; }
    QComboBox* dataBitsList() const { return dataBits_; }
    QComboBox* stopBitsList() const { return stopBits_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The line beneath the lists; empty and hidden when every configured port is there.
    QLabel* problemLine() const { return problem_; }

    // The text of that line for a probe's result, the configured COM number (0 for none) and
    // what the probe found it to be.
    static QString portProblemText(const PortSurvey& survey, int configuredCom, PortState configuredState,
                                   Language language);

public slots:
    void refresh();
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Probes the ports and fills the port list ("COM%d" on opening, "COM %d" after Refresh).
    // False when no port can be opened ("Invalid" is then the only entry).
    bool listPorts(bool spaced);
    void showProblem();

    CommSettings& settings_;
    QComboBox* port_ = nullptr;
    QComboBox* baud_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QLabel* baudLabel_ = nullptr;
    QLabel* parityLabel_ = nullptr;
    QLabel* dataBitsLabel_ = nullptr;
    QLabel* stopBitsLabel_ = nullptr;
    QLabel* problem_ = nullptr;
    Language language_;
    PortSurvey survey_;
    PortState configuredState_ = PortState::Available;
};

} // namespace kvtt
