#pragma once
// id3lib trusts the tags it parses: a damaged compressed or encrypted frame, or a frame size that runs
// past the tag, makes it read or free memory it does not own. Tags that come from files are checked
// with this first; a tag it refuses is treated as one without items.
#include <cstddef>
#include <cstdint>

// True for a well-formed ID3v2.2/2.3/2.4 tag whose frames all lie inside it and none of which is
// compressed or encrypted.
bool IsId3TagSafeToParse(const uint8_t *data, size_t size);
