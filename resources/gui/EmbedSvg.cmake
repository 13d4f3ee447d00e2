# Writes the SVG pictures of a folder into a C++ source as strings keyed by their file names, so the
# program carries its tool bar pictures inside it.
# In: SVG_DIR (the folder), OUTPUT (the source to write).
file(GLOB svgs ${SVG_DIR}/*.svg)
list(SORT svgs)
set(body "")
foreach(svg IN LISTS svgs)
    get_filename_component(name ${svg} NAME_WE)
    file(READ ${svg} text)
    string(APPEND body "    {\"${name}\", R\"svg(${text})svg\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from resources/gui/toolbar/*.svg; edit the pictures, not this file.\n"
    "#include \"resources/gui/ToolBarImages.h\"\n\n#include <cstring>\n\nnamespace {\n"
    "struct Picture {\n    const char *name;\n    const char *svg;\n};\n"
    "const Picture kPictures[] = {\n${body}};\n} // namespace\n\n"
    "const char *FindToolBarSvg(const char *name) {\n"
    "    for (const Picture &picture : kPictures)\n"
    "        if (std::strcmp(picture.name, name) == 0)\n"
    "            return picture.svg;\n"
    "    return nullptr;\n}\n")
# Only a changed text touches the source, so unchanged pictures rebuild nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
