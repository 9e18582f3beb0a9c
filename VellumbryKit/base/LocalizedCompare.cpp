/*
 * Orders two UTF-8 names with an ICU root collator kept per thread, falling back to plain byte
 * order when there is no collator or the comparison fails.
 */
#include "base/LocalizedCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>

namespace vellumbry {

namespace {

std::unique_ptr<icu::Collator> makeCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setAttribute(UCOL_STRENGTH, UCOL_TERTIARY, status);
    return collator;
}

// Each thread compares with its own collator, so no collator is ever shared between threads.
icu::Collator* threadCollator()
{
    // Built on the thread's first comparison and kept until the thread ends; a failed creation
    // stays null and is not retried.
    thread_local const std::unique_ptr<icu::Collator> collator = makeCollator();
    return collator.get();
}

}  // namespace

int localizedStandardCompare(std::string_view a, std::string_view b)
{
    icu::Collator* collator = threadCollator();
    UErrorCode status = U_ZERO_ERROR;
    if (collator) {
        const UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status))
            return result;
    }
    // Digits count as single bytes here, so "item 10" comes before "item 9" ('1' < '9').
    return a.compare(b);
}

}  // namespace vellumbry
