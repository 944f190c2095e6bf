#include "import/Presets.h"

#include "platform/IniFile.h"

namespace tesmora {

std::vector<Preset> LoadPresets(std::string_view presetFile) {
    std::vector<Preset> presets;
    if (ReadIniValue("Setting", "unloadpreinstall", presetFile) != "1") {
        for (const BuiltInPreset& p : kBuiltInPresets) {
            presets.push_back({std::string(p.caption), std::string(p.templ)});
        }
    }
    // A file can only hold finitely many keys, so the loop ends at the first
    // number it lacks.
    for (unsigned long long n = 0;; ++n) {
        const std::string key = std::to_string(n);
        std::string caption = ReadIniValue("preinstall", key, presetFile);
        if (caption.empty()) break;
        presets.push_back(
            {std::move(caption), ReadIniValue("preinstall", key + "cmd", presetFile)});
    }
    return presets;
}

}  // namespace tesmora
