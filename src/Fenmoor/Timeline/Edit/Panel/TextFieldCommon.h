#pragma once
// TextFieldCommon: the numeric field rules (NumericFieldRules.h) applied to a panel's
// QLineEdit: normalise the text when editing ends, set a value, read a value. Every
// option panel uses these for its fields.
//
// Threads: GUI thread only.

#include "NumericFieldRules.h"

class QLineEdit;

namespace fm::panel {

// Normalises the field when its editing ends; `original` is the text it held when
// editing began (a refused text brings it back).
void endInTextField(QLineEdit* field, long count, const TextFieldValueRange& range, const QString& original);
void endInTextField(QLineEdit* field, long count, const TextFieldValueRange& range, const QString& original,
    const QString& suffix);

void textFieldSetValue(QLineEdit* field, double value, long count, const QString& suffix = {});

// The number in the field; its text is left as it is.
double valueOfTextField(const QLineEdit* field, const QString& suffix = {});

} // namespace fm::panel
