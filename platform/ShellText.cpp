/*
 * Splits, separates and unquotes text by plain character rules, with no state kept between calls.
 */
#include "platform/ShellText.h"

namespace tesmora {

void SplitShellTarget(std::string_view target, std::string& file, std::string& parameters) {
    const std::size_t bar = target.find('|');
    if (bar == std::string_view::npos) {
        file = std::string(target);
        parameters.clear();
        return;
    }
    file = std::string(target.substr(0, bar));
    const std::size_t next = target.find('|', bar + 1);
    // For "a|b|c" the bars are at 1 and 3, so 3 - 1 - 1 = 1 character, "b", is taken.
    parameters = std::string(target.substr(
        bar + 1, next == std::string_view::npos ? std::string_view::npos : next - bar - 1));
}

std::string DialogFilterText(std::string_view filter) {
    std::string out(filter);
    for (char& c : out) {
        if (c == '|' || c == ':') c = '\0';
    }
    // The first zero ends the last item, the second is the empty item that ends the list.
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

std::string CommandLinePath(std::string_view arguments) {
    // The size test keeps a lone quote from counting as both ends.
    if (arguments.size() >= 2 && arguments.front() == '"' && arguments.back() == '"')
        arguments = arguments.substr(1, arguments.size() - 2);
    return std::string(arguments);
}

}  // namespace tesmora
