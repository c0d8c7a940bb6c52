// Unit Setting: the units heights and weights are shown and typed in, stored in SpO2.ini
// [General] "Height Unit" and "Weight Unit" by OK.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <string>

class CDlgUnitSet : public TemplateDialog {
public:
    static constexpr int IDC_STATIC_HEIGHT = 1008;
    static constexpr int IDC_STATIC_WEIGHT = 1009;
    static constexpr int IDC_COMBO_HEIGHT = 1037;
    static constexpr int IDC_COMBO_WEIGHT = 1038;

    explicit CDlgUnitSet(QWidget* parent = nullptr);

    // The long texts: "centimeter", "meter", "foot", "inch"; "kilogram", "pound".
    static std::wstring GetHeightUnitName(int index);
    static std::wstring GetWeightUnitName(int index);

protected:
    bool OnInitDialog() override;
    // Writes both choices, creating the keys, changed or not.
    void OnOK() override;

private:
    void LayoutControls(int margin, int gap);
};
