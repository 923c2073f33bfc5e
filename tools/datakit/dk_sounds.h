// The data kit's sound samples: recipes read from data/sounds/sounds.txt and synthesised
// at the game's two sample depths.
#ifndef TOOLS_DATAKIT_DK_SOUNDS_H
#define TOOLS_DATAKIT_DK_SOUNDS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dksound {

// key=value words of one line.
struct Params {
    std::map<std::string, std::string> values;
    double num(const std::string& key, double fallback) const;
    std::string str(const std::string& key, const std::string& fallback) const;
    // Comma-separated numbers; "a:b:c" entries give one number per part.
    std::vector<double> list(const std::string& key) const;
};

struct Element {
    std::string kind;
    Params params;
};

struct Recipe {
    std::string file;
    Params head;
    std::vector<Element> elements;
};

// Reads the recipes; false with a message naming the line on a malformed one.
bool parseRecipes(const std::string& text, std::vector<Recipe>& out, std::string& error);
// The recipe rendered at rate, normalised to its peak: values from -1 to 1.
std::vector<float> synthesise(const Recipe& recipe, double rate);
// A canonical 44-byte-header mono PCM WAV file of the samples at 8 or 16 bits.
std::vector<uint8_t> wavBytes(const std::vector<float>& samples, uint32_t rate, uint32_t bits);

} // namespace dksound

#endif
