// The text rules of the shell launcher and the file picker, apart from the
// system calls.
#pragma once

#include <string>
#include <string_view>

namespace tesmora {

// "target|parameters|ignored": the file is the text before the first "|",
// the parameters the text between the first and the second. Without a "|",
// the whole text is the file and there are no parameters.
void SplitShellTarget(std::string_view target, std::string& file, std::string& parameters);

// The open-file dialog's filter: every "|" and ":" becomes an item separator
// (a zero) and the whole ends with an empty item.
std::string DialogFilterText(std::string_view filter);

// The command-line argument text as a file path. One pair of double quotes
// around the whole text is removed: the system shell quotes every path that
// holds a blank, and such a path would otherwise name no file.
std::string CommandLinePath(std::string_view arguments);

}  // namespace tesmora
