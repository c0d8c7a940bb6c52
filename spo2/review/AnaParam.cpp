/*
 * Checks each analysis parameter against a fixed inclusive range and collects one language message
 * for every parameter that fails.
 */
#include "spo2/review/AnaParam.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

AnaParamCheck ValidateAnaParams(const AnaParamValues& values)
{
    struct Rule {
        AnaParamField field;
        int value;
        int low;
        int high;
        int text;
        bool lineBreak;
    };
    // The table's order sets both the order of the messages and which field is reported as the
    // first failure.
    const Rule rules[] = {
        {AnaParamField::PercentDrop, values.percentDrop, 1, 20, STR_EventPercentDropTange, true},
        {AnaParamField::SpO2Duration, values.spo2Duration, 1, 180, STR_MinEventDurationRange, true},
        {AnaParamField::CriteriaLevel, values.criteriaLevel, 1, 96, STR_DesaturationCriteriaRange, true},
        {AnaParamField::RateChange, values.rateChange, 2, 20, STR_EventRateChangeTange, true},
        {AnaParamField::PulseDuration, values.pulseDuration, 1, 180, STR_MinEventDurationRange, false},
    };
    AnaParamCheck check;
    for (const Rule& rule : rules) {
        if (rule.value >= rule.low && rule.value <= rule.high)
            continue;
        check.message += GetLngText(rule.text);
        if (rule.lineBreak)
            check.message += L"\n";
        // Only the first failure is recorded as firstFailed; later failures only add their text.
        if (check.firstFailed == AnaParamField::None)
            check.firstFailed = rule.field;
    }
    return check;
}
