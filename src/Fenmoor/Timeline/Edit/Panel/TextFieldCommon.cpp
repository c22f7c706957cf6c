/*
 * Moves text between a QLineEdit and the string rules: a new text is worked out first and then put
 * in the field, and a null field is skipped, or read as 0.
 */
#include "TextFieldCommon.h"

#include <QLineEdit>

namespace fm::panel {

void endInTextField(QLineEdit* field, long count, const TextFieldValueRange& range, const QString& original)
{
    if (field) {
        // The first argument here is a QString, so this resolves to the rule on strings and not
        // back to this function.
        field->setText(endInTextField(field->text(), count, range, original));
    }
}

void endInTextField(QLineEdit* field, long count, const TextFieldValueRange& range, const QString& original,
    const QString& suffix)
{
    if (field) {
        field->setText(endInTextField(field->text(), count, range, original, suffix));
    }
}

void textFieldSetValue(QLineEdit* field, double value, long count, const QString& suffix)
{
    if (field) {
        field->setText(stringFromValue(value, count, suffix));
    }
}

double valueOfTextField(const QLineEdit* field, const QString& suffix)
{
    return field ? valueOfText(field->text(), suffix) : 0.0;
}

} // namespace fm::panel
