// The program's entry point: everything else is in the app library.
#include "app/CPellar3App.h"

wxIMPLEMENT_APP(CPellar3App);
