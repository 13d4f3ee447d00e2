#pragma once
// The tool bar's pictures, drawn as SVG in resources/gui/toolbar/ and built into the program.

// The SVG text of the picture with that file name (without ".svg"), or null.
const char *FindToolBarSvg(const char *name);
