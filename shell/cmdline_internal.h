// Text helpers shared by the command-line files of the shell (system code page, blanks are spaces only).
#pragma once

#include <string>

std::string INT_CmdLine_TrimBlanks(const std::string& text);
std::string INT_CmdLine_Upper(const std::string& text);
std::string INT_CmdLine_Lower(const std::string& text);
