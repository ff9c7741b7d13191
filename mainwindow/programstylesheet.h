#pragma once

#include <QString>

// The program's style sheet: sbqss/sbstyle.qss beside the working folder, or the copy compiled into the program
// when there is none; empty when neither can be read.
QString readProgramStyleSheet();
