// The command line: split into words, logged with passwords masked, and the words' actions.
#include "app/app_local.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "net/net.h"

AppWordActions g_appWordActions = {setOxloClientContext, setOxloServerContext, netSetOxloServerAddr,
                                   netSetOxloArena, prefsSetTenMode};

void appSplitCommandLine(const char* line, AppCommandLine* out) {
    out->count = 0;
    size_t used = 0;
    bool inWord = false, inQuote = false;
    auto startWord = [&]() -> bool {
        // A word needs room for its terminator.
        if (out->count >= APP_MAX_WORDS || used + 1 > APP_WORD_BUFFER) return false;
        out->words[out->count++] = out->buffer + used;
        out->buffer[used] = 0;
        inWord = true;
        return true;
    };
    auto put = [&](char c) -> bool {
        if (used + 2 > APP_WORD_BUFFER) return false;
        out->buffer[used++] = c;
        out->buffer[used] = 0;
        return true;
    };
    auto endWord = [&]() {
        if (inWord) ++used; // past the terminator
        inWord = false;
    };
    for (const unsigned char* p = (const unsigned char*)(line ? line : ""); *p; ++p) {
        unsigned char c = *p;
        bool ok = true;
        if (c == '"') {
            if (!inWord) {
                ok = startWord();
                inQuote = true;
            } else {
                inQuote = !inQuote;
            }
        } else if (c > ' ') {
            if (!inWord) ok = startWord();
            if (ok) ok = put((char)c);
        } else if (inQuote) {
            ok = put(' ');
        } else {
            endWord();
        }
        if (!ok) break; // the rest of the line does not fit
    }
}

std::string appJoinArgs(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i] ? argv[i] : "";
        bool quote = !*a;
        for (const unsigned char* p = (const unsigned char*)a; *p; ++p) quote |= *p <= ' ';
        if (i) line += ' ';
        if (quote) line += '"';
        line += a;
        if (quote) line += '"';
    }
    return line;
}

namespace {

// The dedicated host's settings keys whose values are secrets.
bool isSecretKey(const std::string& key) {
    return strcasecmp(key.c_str(), "passw") == 0 || strcasecmp(key.c_str(), "admin") == 0 ||
           strcasecmp(key.c_str(), "upw") == 0;
}

bool isSpace(char c) {
    return (unsigned char)c <= ' ' && c != 0;
}

} // namespace

// Walks the pairs of a "serv:" word's settings: a key of letters and digits, then a value
// that is a text in single quotes or runs to the next white space. Calls f(from, value,
// end, secret) for each pair: from is where the pair's text begins, [value, end) its value.
template <class F> void walkSettings(const char* word, F f) {
    const char* p = word + 5;
    while (*p) {
        const char* start = p;
        while (isSpace(*p)) ++p;
        const char* keyStart = p;
        while (isalnum((unsigned char)*p)) ++p;
        std::string key(keyStart, p);
        while (isSpace(*p)) ++p;
        const char* valueStart = p;
        if (*p == '\'') {
            ++p;
            while (*p && *p != '\'') ++p;
            if (*p) ++p;
        } else {
            while (*p && !isSpace(*p)) ++p;
        }
        f(start, valueStart, p, isSecretKey(key) && p > valueStart);
    }
}

std::string appMaskWordForLog(const char* word) {
    if (strncmp(word, "serv:", 5) != 0) return word;
    std::string out = "serv:";
    walkSettings(word, [&](const char* from, const char* value, const char* end, bool secret) {
        out.append(from, value);
        if (secret)
            out += "xxxxx";
        else
            out.append(value, end);
    });
    return out;
}

// The process list shows the argument strings: each password becomes "xxxxx", whatever its
// length. The strings lie one after another in one block, which is written again without the
// passwords' letters and padded at its end, so the list shows no password's length either
// (strings apart from each other, as a test passes them, are each padded at their own end).
void appScrubArgs(int argc, char** argv) {
    bool oneBlock = argc > 0 && argv[0];
    for (int i = 1; i < argc && oneBlock; ++i)
        oneBlock = argv[i] && argv[i] == argv[i - 1] + strlen(argv[i - 1]) + 1;
    std::vector<std::string> words;
    size_t room = 0;
    for (int i = 0; i < argc && argv[i]; ++i) {
        const bool serv = i > 0 && strncmp(argv[i], "serv:", 5) == 0;
        words.push_back(serv ? appMaskWordForLog(argv[i]) : std::string(argv[i]));
        room += strlen(argv[i]) + 1;
    }
    size_t need = 0;
    for (const std::string& w : words) need += w.size() + 1;
    if (oneBlock && need <= room) {
        char* at = argv[0];
        char* const end = argv[0] + room;
        for (size_t i = 0; i < words.size(); ++i) {
            argv[i] = at;
            memcpy(at, words[i].c_str(), words[i].size() + 1);
            at += words[i].size() + 1;
        }
        memset(at, 0, size_t(end - at));
        return;
    }
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || strncmp(argv[i], "serv:", 5) != 0) continue;
        const size_t n = strlen(argv[i]);
        if (words[i].size() <= n) {
            memcpy(argv[i], words[i].c_str(), words[i].size());
            memset(argv[i] + words[i].size(), 0, n - words[i].size());
            continue;
        }
        walkSettings(argv[i], [](const char*, const char* value, const char* end, bool secret) {
            if (secret) memset(const_cast<char*>(value), 'x', size_t(end - value));
        });
    }
}

// The words appCommandWord acts on, or only logs.
bool appWordKnown(const char* word) {
    if (strcmp(word, "oxlo") == 0 || strcmp(word, "-oxlo") == 0 || strcmp(word, "ten") == 0)
        return true;
    for (const char* prefix : {"serv:", "addr:", "arena:"})
        if (strncmp(word, prefix, strlen(prefix)) == 0) return true;
    if (word[0] != '-' && word[0] != '/') return false;
    return ((word[1] == 'F' || word[1] == 'f') && word[2] == 'r') || word[1] == 'N' ||
           word[1] == 'n';
}

namespace {

void printUsage(FILE* out, const char* program) {
    fprintf(out,
            "Usage: %s [word ...]\n"
            "%s, a stock-car racing simulation. It plays in its home folder: $SORVIK_HOME, else\n"
            "the folder it is started in (the data kit, datakit, builds one).\n"
            "\n"
            "Words:\n"
            "  oxlo, -oxlo        start as a client of the online lobby\n"
            "  serv:SETTINGS      run as a dedicated host with these settings (key value ...,\n"
            "                     or \"file NAME\" for a settings file in the home folder)\n"
            "  addr:ADDRESS       the host the race browser logs in to at once\n"
            "  arena:NAME         the lobby arena to enter\n"
            "  ten                network mode 2\n"
            "  -fr, /fr           show the frame rate\n"
            "  -n..., /n...       network words (logged only)\n"
            "  --help             this text\n"
            "  --version          the version\n"
            "\n"
            "The game logs to \"sorvik.log\" in its home folder.\n",
            program, versionProductName());
}

} // namespace

int appEarlyWords(int argc, char** argv, FILE* out, FILE* err) {
    const char* program = argc > 0 && argv[0] && *argv[0] ? argv[0] : "sorvik";
    if (const char* slash = strrchr(program, '/')) program = slash + 1;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i] ? argv[i] : "";
        if (strcmp(word, "--help") == 0) {
            printUsage(out, program);
            return 0;
        }
        if (strcmp(word, "--version") == 0) {
            int32_t n[4];
            versionGetNumbers(&n[0], &n[1], &n[2], &n[3]);
            fprintf(out, "%s (%s) %d.%d.%d.%d\n", program, versionProductName(), n[0], n[1], n[2],
                    n[3]);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i] ? argv[i] : "";
        if (appWordKnown(word)) continue;
        fprintf(err, "%s: unknown word \"%s\"\nTry \"%s --help\" for the words it knows.\n",
                program, word, program);
        return APP_EXIT_USAGE;
    }
    return -1;
}

void appCommandWord(const char* word) {
    if (strcmp(word, "oxlo") == 0 || strcmp(word, "-oxlo") == 0) {
        g_appWordActions.setOxloClientContext();
    } else if (strncmp(word, "serv:", 5) == 0) {
        g_appWordActions.setOxloServerContext(word + 5);
    } else if (strncmp(word, "addr:", 5) == 0) {
        g_appWordActions.netSetOxloServerAddr(word + 5);
    } else if (strncmp(word, "arena:", 6) == 0) {
        g_appWordActions.netSetOxloArena(word + 6);
    } else if (strcmp(word, "ten") == 0) {
        g_appWordActions.prefsSetTenMode(2);
    } else if (word[0] == '-' || word[0] == '/') {
        if ((word[1] == 'F' || word[1] == 'f') && word[2] == 'r')
            g_prefs.frameRate = 1;
        else if (word[1] == 'N' || word[1] == 'n')
            DebugPrintf("Network arg: %s\n", word);
    }
}
