/*
 * Changes the LC_NUMERIC category alone; setlocale answers null when it refuses.
 */
#include "platform/foundation/NumericLocale.h"

#include <clocale>

namespace fm {

bool keepNumbersInCLocale()
{
    return std::setlocale(LC_NUMERIC, "C") != nullptr;
}

} // namespace fm
