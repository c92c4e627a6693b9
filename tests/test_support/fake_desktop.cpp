/*
 * Hands out the settable date pattern, counting a read before the failure check, so failed reads
 * count too.
 */
#include "test_support/fake_desktop.h"

#include "session/failure.h"

namespace velmora::testing {

std::string FakeTranslate::Format_Date() {
    ++patternReads;
    if (fail)
        throw Failure(FailureCategory::Host, failure_number::kObjectMissing,
                      "QBX_Translate1 nicht verfügbar");
    return pattern;
}

}  // namespace velmora::testing
