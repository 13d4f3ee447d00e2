#pragma once
// A first, bounded look at a tag from a file before the tag library parses it: the tag must lie inside
// the bytes it came with and no frame may run past the tag; compressed and encrypted frames, which
// could inflate far beyond the file, are not handed on. A tag it refuses is one without items.
#include <cstddef>
#include <cstdint>

// True for a well-formed ID3v2.2/2.3/2.4 tag whose frames all lie inside it and none of which is
// compressed or encrypted.
bool IsId3TagSafeToParse(const uint8_t *data, size_t size);
