// The sound folders: the synthesised samples of data/sounds/sounds.txt in "SOUND" (8-bit,
// 11025 Hz) and "SOUND16" (16-bit, 22050 Hz), and a "sndtweak.txt" in each.
#include "tools/datakit/datakit.h"
#include "tools/datakit/dk_sim.h"
#include "tools/datakit/dk_sounds.h"

#include "platform/vexcore/vexcore.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace dksound {

// Turns the recipe text into WAV files for the two sound folders. parseRecipes splits the text
// into one Recipe per [file] section, whose key=value words stay strings until a Params getter
// converts them. buildSounds then has each recipe synthesised afresh for each folder it names, at
// that folder's own rate and not resampled, packs the samples with wavBytes and writes them,
// followed by the folder's tweak text. A failure to read, parse or write ends the step at once
// with false, and files already written stay.
double Params::num(const std::string& key, double fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : std::strtod(it->second.c_str(), nullptr);
}

std::string Params::str(const std::string& key, const std::string& fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

std::vector<double> Params::list(const std::string& key) const {
    std::vector<double> out;
    std::string text = str(key, "");
    for (char& c : text)
        if (c == ',' || c == ':') c = ' ';
    std::istringstream in(text);
    for (double v; in >> v;) out.push_back(v);
    return out;
}

bool parseRecipes(const std::string& text, std::vector<Recipe>& out, std::string& error) {
    for (const dksim::SourceLine& l : dksim::sourceLines(text)) {
        const int number = l.number;
        std::istringstream words(l.text);
        std::string first;
        if (!(words >> first)) continue;
        if (first.front() == '[') {
            // The section name becomes the sample's file name in the sound folder.
            const std::string file = first.size() >= 3 ? first.substr(1, first.size() - 2) : "";
            // Words are split at whitespace first, so a name holding a space fails here: "[a b]"
            // arrives as "[a", without its closing bracket.
            if (first.back() != ']' || !vxIsPlainName(file.c_str())) {
                error = "line " + std::to_string(number) + ": a file name in brackets";
                return false;
            }
            out.push_back(Recipe{file, {}, {}});
            continue;
        }
        if (out.empty()) {
            error = "line " + std::to_string(number) + ": an element before any [file]";
            return false;
        }
        Params params;
        for (std::string w; words >> w;) {
            size_t eq = w.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "line " + std::to_string(number) + ": '" + w + "' is not key=value";
                return false;
            }
            // A key given twice keeps its last value. Only the first '=' splits, so a value may
            // hold more of them.
            params.values[w.substr(0, eq)] = w.substr(eq + 1);
        }
        // A second "file" line replaces the whole head instead of adding to it.
        if (first == "file")
            out.back().head = params;
        else
            out.back().elements.push_back(Element{first, params});
    }
    return true;
}

std::vector<uint8_t> wavBytes(const std::vector<float>& samples, uint32_t rate, uint32_t bits) {
    const uint32_t bytes = static_cast<uint32_t>(samples.size()) * bits / 8;
    std::vector<uint8_t> out;
    out.reserve(44 + bytes);
    auto le = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out the first 8 of the 44 header bytes, hence 36.
    le(36 + bytes, 4);
    tag("WAVE");
    tag("fmt ");
    le(16, 4);
    le(1, 2); // PCM
    le(1, 2); // mono
    le(rate, 4);
    le(rate * bits / 8, 4);
    le(bits / 8, 2);
    le(bits, 2);
    tag("data");
    le(bytes, 4);
    for (float s : samples) {
        double v = std::max(-1.0, std::min(1.0, static_cast<double>(s)));
        // 8-bit WAV samples are unsigned around 128, so -1, 0 and 1 become 1, 128 and 255; 16-bit
        // ones are signed, from -32767 to 32767.
        if (bits == 8)
            out.push_back(static_cast<uint8_t>(std::lround(128 + 127 * v)));
        else
            le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767 * v))), 2);
    }
    return out;
}

} // namespace dksound

namespace {

struct Depth {
    const char* folder;
    uint32_t rate;
    uint32_t bits;
    const char* tweak;
};
constexpr Depth kDepths[] = {{"SOUND", 11025, 8, "sndtweak8.txt"},
                             {"SOUND16", 22050, 16, "sndtweak16.txt"}};

bool buildSounds(const datakit::Context& ctx) {
    std::string text, error;
    std::vector<dksound::Recipe> recipes;
    if (!datakit::readText(ctx.dataDir / "sounds" / "sounds.txt", text)) return false;
    if (!dksound::parseRecipes(text, recipes, error)) {
        datakit::fail("sounds.txt: %s", error.c_str());
        return false;
    }
    for (const Depth& d : kDepths) {
        for (const dksound::Recipe& r : recipes) {
            std::string folders = r.head.str("folders", "SOUND,SOUND16");
            // Both sides are wrapped in commas so that whole names match: without them "SOUND"
            // would also be found in "SOUND16".
            if (("," + folders + ",").find(std::string(",") + d.folder + ",") == std::string::npos)
                continue;
            std::vector<uint8_t> wav =
                dksound::wavBytes(dksound::synthesise(r, d.rate), d.rate, d.bits);
            if (!datakit::writeFile(ctx.homeDir / d.folder / r.file, wav.data(), wav.size()))
                return false;
            if (ctx.verbose)
                std::printf("  %s/%s: %zu bytes\n", d.folder, r.file.c_str(), wav.size());
        }
        std::string tweak;
        if (!datakit::readText(ctx.dataDir / "sounds" / d.tweak, tweak) ||
            !datakit::writeText(ctx.homeDir / d.folder / "sndtweak.txt", tweak))
            return false;
    }
    return true;
}

} // namespace

DATAKIT_STEP(60, "sounds", buildSounds);
