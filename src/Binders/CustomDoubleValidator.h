#pragma once

#include <QRegularExpression>
#include <QValidator>

// The validator of every number field: "." as the separator in every locale, and a finished
// entry only as the canonical text that formatted_float writes for a number from min to max.
class CustomDoubleValidator : public QValidator {
    Q_OBJECT
public:
    // Needs min <= max and decimals >= 1.
    CustomDoubleValidator(double min, double max, int decimals = 3);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    double min() const { return m_min; }
    double max() const { return m_max; }
    int decimals() const { return m_decimals; }
    // 0.0 moved into the range: the text of an entry that is not a number.
    double fallbackValue() const { return m_fallbackValue; }
    const QRegularExpression& regex() const { return m_regex; }

private:
    const double m_min;
    const double m_max;
    const int m_decimals;
    const double m_fallbackValue;
    const QRegularExpression m_regex; // built once: validate runs at every keystroke
};
