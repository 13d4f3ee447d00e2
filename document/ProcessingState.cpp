/*
 * Turns a state number into its display text by using it as a table index, so the texts must keep
 * the order of the enum's values.
 */
#include "document/ProcessingState.h"

#include <iterator>

std::wstring GetProcessingStateText(int state) {
    static const wchar_t *const texts[] = {L"Wave Not Loaded",    L"Wave Not Scanned",   L"Scan Incomplete",
                                           L"Wave Not Corrected", L"Processing Aborted", L"Ready to Save",
                                           L"Auto-Saving"};
    if (state < 0 || state >= static_cast<int>(std::size(texts)))
        return {};
    return texts[state];
}
