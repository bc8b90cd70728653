#pragma once
// Setup texts and passwords travel to the meter and into setup files as 8-bit Latin-1.
// A character outside Latin-1 would be stored as '?', so that two different passwords
// could lock as the same one: entries refuse such characters as they are typed.

#include <QValidator>

namespace vrx {

class Latin1Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace vrx
