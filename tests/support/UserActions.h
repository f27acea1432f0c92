#pragma once

#include <QComboBox>
#include <QString>

// The user picks an item: Qt moves the selection first, then sends activated (which a
// programmatic setCurrentIndex never does). False when the combo box lacks the text.
inline bool chooseItem(QComboBox* comboBox, const QString& text) {
    const int index = comboBox->findText(text);
    if (index < 0)
        return false;
    comboBox->setCurrentIndex(index);
    Q_EMIT comboBox->activated(index);
    return true;
}
