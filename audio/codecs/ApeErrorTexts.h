#pragma once
// The texts shown for APE error codes.
#include <string>

// The text of an APE error code; "Error code %d." for a code without one.
std::wstring ApeErrorText(int code);
