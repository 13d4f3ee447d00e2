/*
 * Turns an APE error code into its message by a linear search of a constant table, with a
 * formatted fallback so that a code outside it still yields text.
 */
#include "audio/codecs/ApeErrorTexts.h"

#include "foundation/Format.h"

namespace {

struct ErrorText {
    int code;
    const wchar_t *text;
};

// Searched from the top, so the codes need no order and may have gaps; -1 is matched like the
// others.
constexpr ErrorText Texts[] = {
    {1000, L"I/O read error"},
    {1001, L"I/O write error"},
    {1002, L"invalid input file"},
    {1003, L"invalid output file"},
    {1004, L"input file file too large"},
    {1005, L"input file unsupported bit depth"},
    {1006, L"input file unsupported sample rate"},
    {1007, L"input file unsupported channel count"},
    {1008, L"input file too small"},
    {1009, L"invalid checksum"},
    {1010, L"decompressing frame"},
    {1011, L"initializing unmac"},
    {1012, L"invalid function parameter"},
    {1013, L"unsupported file type"},
    {2000, L"insufficient memory"},
    {3002, L"loading UnMAC.dll"},
    {4000, L"user stopped processing"},
    {4001, L"skipped"},
    {5000, L"bad parameter"},
    {6000, L"APE compress too much data"},
    {-1, L"undefined"},
};

} // namespace

std::wstring ApeErrorText(int code) {
    for (const ErrorText &entry : Texts)
        if (entry.code == code)
            return entry.text;
    // 1014, for example, has no entry and gives "Error code 1014."
    return Format(L"Error code %d.", code);
}
