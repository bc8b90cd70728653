/*
 * Rejects a whole text for one UTF-16 unit above 0xFF.
 */
#include "setups/Latin1Validator.h"

namespace vrx {

QValidator::State Latin1Validator::validate(QString& input, int&) const {
    for (const QChar c : input)
        if (c.unicode() > 0xFF) return Invalid;
    // Empty input ends here too.
    return Acceptable;
}

}  // namespace vrx
