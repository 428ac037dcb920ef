#pragma once
#include "common/Language.h"
#include "monitor/MonitorTexts.h"
#include "monitor/PackStatus.h"

#include <QPalette>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace kvtt {

class BatteryGauge;
class FetSwitch;
class IndicatorLamp;

// The pack information page: the cell table (number, voltage, balancing, temperature), the
// pack values in read-only fields, the charge and discharge switch pictures, fifteen
// protection lamps and the battery gauge. Shows the last decoded PackStatus.
class PackInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit PackInfoPage(Language language, QWidget* parent = nullptr);

    // Shows `status`. Rows are updated in place while the cell and sensor counts stay those
    // of the previous refresh, so the selection and scroll position survive. What the last
    // cycle did not read (its part is not fresh) is greyed, with why (`failures`) and its age
    // in the tooltip and the accessible description; ages are measured on the clock's tick
    // count `nowTick`, the clock that stamped the reads. A value never read stays empty.
    void refresh(const PackStatus& status, const std::array<LinkFailure, StatusPartCount>& failures = {},
                 std::uint32_t nowTick = 0);
    // Relabels the columns, the field labels, the switch and lamp labels; the rows stay.
    void applyLanguageTexts(Language language);

    QTableWidget* cellTable() const { return table_; }
    QLineEdit* field(MonitorText::Field field) const { return fields_[field]; }
    QLabel* fieldLabel(MonitorText::Field field) const { return fieldLabels_[field]; }
    QLabel* lampLabel(int bit) const { return lampLabels_[bit]; }
    QLabel* chargeFetLabel() const { return chargeFetLabel_; }
    QLabel* dischargeFetLabel() const { return dischargeFetLabel_; }
    // Whether the lamp of protection flag `bit` (0..14) is showing.
    bool lampLit(int bit) const;
    bool chargeFetOn() const;
    bool dischargeFetOn() const;
    BatteryGauge* gauge() const { return gauge_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setColumnLabels(Language language);
    void setAccessibleTexts(Language language);
    void setCell(int row, int column, const QString& text, const QString& staleNote = {});
    void showValue(QLineEdit* field, const QString& text, const QString& staleNote);
    // Why a part's values are old and since when; empty while they are live.
    QString staleNote(const PackStatus& status, StatusPart part, const std::array<LinkFailure, StatusPartCount>& failures,
                      std::uint32_t nowTick) const;

    Language language_;
    QPalette livePalette_;
    QPalette stalePalette_;

    QTableWidget* table_ = nullptr;
    std::array<QLabel*, MonitorText::FieldCount> fieldLabels_{};
    std::array<QLineEdit*, MonitorText::FieldCount> fields_{};
    std::array<QLabel*, ProtectionLampCount> lampLabels_{};
    std::array<IndicatorLamp*, ProtectionLampCount> lamps_{};
    QLabel* chargeFetLabel_ = nullptr;
    QLabel* dischargeFetLabel_ = nullptr;
    FetSwitch* chargeFet_ = nullptr;
    FetSwitch* dischargeFet_ = nullptr;
    BatteryGauge* gauge_ = nullptr;
    // Counts of the previous refresh.
    std::size_t cachedCells_ = 0;
    std::size_t cachedSensors_ = 0;
};

} // namespace kvtt
