#pragma once
// The ID3v1 genre names, numbered 0 to 191, that the album and track dialogs offer.
#include <string>
#include <vector>

struct tagID3Genre {
    int number;
    std::wstring name;
};

// Row n holds genre number n.
using ID3GenreList = std::vector<tagID3Genre>;

// The one list, built on first use.
const ID3GenreList &ID3GenreArray();
