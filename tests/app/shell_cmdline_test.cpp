// The command line: splitting into words, the words' actions, and the masked log line.
#include "tests/app/shell_fixture.h"

#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Checks the command line from raw text to its effects: splitting into words, the action behind
// each word, the answers given before a start, and the hiding of passwords in log text and in the
// argument strings. The splitting tests go through a helper that refills one static record and
// returns copies, so a result outlives the next call. The word tests swap the global action table
// for recorders that append to g_calls, and put the saved table back at teardown. The expected
// list is therefore cleared before each case, while the log keeps growing through the test.
std::vector<std::string> split(const std::string& line) {
    static AppCommandLine words;
    appSplitCommandLine(line.c_str(), &words);
    return std::vector<std::string>(words.words, words.words + words.count);
}

struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> words;
};

TEST(ShellCommandLine, SplitsAsTable) {
    // A double quote switches grouping on or off without ending the word. In ab"c d"e f the first
    // blank falls inside the quotes and stays, the second falls outside and separates, which gives
    // "abc de" and "f". The quotes themselves are dropped, so "" still yields a word, an empty
    // one.
    const SplitCase cases[] = {
        {"quotes group, two blanks separate", "prog \"a b\"  c", {"prog", "a b", "c"}},
        {"unmatched quote keeps the rest", "prog \"a  b c", {"prog", "a  b c"}},
        {"quote inside a word toggles", "prog ab\"c d\"e f", {"prog", "abc de", "f"}},
        {"empty quotes make an empty word", "prog \"\" x", {"prog", "", "x"}},
        {"control characters end words", "prog\ta\r\nb", {"prog", "a", "b"}},
        {"control character inside quotes becomes a blank", "p \"a\tb\"", {"p", "a b"}},
        {"leading and trailing blanks", "   p  ", {"p"}},
        {"nothing", "", {}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(split(c.line), c.words) << c.name;
}

TEST(ShellCommandLine, DropsWhatDoesNotFit) {
    std::string line;
    // Makes w0 to w69. The record holds 64 words, so w63 is the last one kept and w64 to w69 are
    // dropped without disturbing those before them.
    for (int i = 0; i < 70; ++i) line.append("w").append(std::to_string(i)).append(" ");
    std::vector<std::string> words = split(line);
    ASSERT_EQ(words.size(), 64u);
    EXPECT_EQ(words.back(), "w63");

    // 508 characters of buffer, terminators included: a 600-character word is cut.
    std::vector<std::string> one = split(std::string(600, 'x') + " y");
    // The cut word takes 507 characters and a terminator, which is all 508 bytes, so "y" finds no
    // room and isn't counted.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 507u);

    // Words that fill the buffer exactly leave no room for another.
    std::string full = std::string(253, 'a') + " " + std::string(253, 'b') + " c";
    // Each long word costs 253 + 1 bytes and the two together 508, so both stay whole and "c" is
    // dropped.
    std::vector<std::string> two = split(full);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].size(), 253u);
}

TEST(ShellCommandLine, JoinedArgumentsSplitBack) {
    const char* args[] = {"/usr/bin/sorvik", "a b", "", "serv:name 'x y'", "-fr"};
    // Joining has to protect the blank in "a b" and the empty argument, or the split would return
    // a different number of words. Single quotes aren't grouping marks at this level and must come
    // through untouched for the serv: settings to use.
    std::string line = appJoinArgs(5, const_cast<char**>(args));
    std::vector<std::string> words = split(line);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[1], "a b");
    EXPECT_EQ(words[2], "");
    EXPECT_EQ(words[3], "serv:name 'x y'");
}

// The calls the words make, recorded.
std::vector<std::string> g_calls;
void recClient() {
    g_calls.push_back("client");
}
void recServer(const char* s) {
    g_calls.push_back(std::string("server:") + s);
}
void recAddr(const char* s) {
    g_calls.push_back(std::string("addr:") + s);
}
void recArena(const char* s) {
    g_calls.push_back(std::string("arena:") + s);
}
// Keeps the number as well, because the word "ten" carries none itself: its action is handed 2.
void recTen(int32_t m) {
    g_calls.push_back("ten:" + std::to_string(m));
}

class ShellWords : public ShellHome {
protected:
    AppWordActions saved;
    void SetUp() override {
        ShellHome::SetUp();
        saved = g_appWordActions;
        // The recorders are listed in the order of the table's fields. The table is global, so it
        // is saved first and restored in TearDown, or later tests in the same process would still
        // call the recorders.
        g_appWordActions = {recClient, recServer, recAddr, recArena, recTen};
        g_calls.clear();
    }
    void TearDown() override {
        g_appWordActions = saved;
        ShellHome::TearDown();
    }
};

struct WordCase {
    const char* word;
    const char* call; // "" for none
    bool frameRate;
    bool networkLine;
    bool known; // a start with it goes on; else it is refused before anything starts
};

TEST_F(ShellWords, ActionsAsTable) {
    // Letter case matters unevenly: "/Fr" is taken like "-fr" but "-fR" is not, and "OXLO" is
    // refused where "oxlo" works. For serv:, addr: and arena: the action gets the text after the
    // colon, so "arena:Oval" arrives as "Oval".
    const WordCase cases[] = {
        {"oxlo", "client", false, false, true},
        {"-oxlo", "client", false, false, true},
        {"OXLO", "", false, false, false},
        {"-fr", "", true, false, true},
        {"/Fr", "", true, false, true},
        {"-fR", "", false, false, false},
        {"-nfoo", "", false, true, true},
        {"/Nbar", "", false, true, true},
        {"serv:name 'A B' len 50", "server:name 'A B' len 50", false, false, true},
        {"addr:10.0.0.1", "addr:10.0.0.1", false, false, true},
        {"arena:Oval", "arena:Oval", false, false, true},
        {"ten", "ten:2", false, false, true},
        {"TEN", "", false, false, false},
        {"other", "", false, false, false},
        {"--fullscreen", "", false, false, false},
        {"", "", false, false, false},
    };
    for (const WordCase& c : cases) {
        g_calls.clear();
        // Cleared for each case, since a 1 left by "-fr" would make the words after it look as if
        // they had set it.
        g_prefs.frameRate = 0;
        appCommandWord(c.word);
        if (*c.call) {
            ASSERT_EQ(g_calls.size(), 1u) << c.word;
            EXPECT_EQ(g_calls[0], c.call) << c.word;
        } else {
            EXPECT_TRUE(g_calls.empty()) << c.word;
        }
        EXPECT_EQ(g_prefs.frameRate != 0, c.frameRate) << c.word;
        // The log isn't emptied between cases. Searching for the whole line, with the word and its
        // line end, keeps an earlier network word from answering for this one.
        EXPECT_EQ(logged(std::string("Network arg: ") + c.word + "\n"), c.networkLine) << c.word;
        EXPECT_EQ(appWordKnown(c.word), c.known) << c.word;
    }
}

// What a start prints before anything else happens, and its exit code (-1: the game starts).
struct EarlyCase {
    std::vector<const char*> words;
    int code;
    const char* out; // a line standard output must hold; "" for nothing at all
    const char* err;
};

std::string readAll(FILE* f) {
    std::string text;
    // The stream was just written, so its position is at the end; repositioning is also what C
    // requires between writing and reading the same stream.
    rewind(f);
    // The character is held in an int so that a byte of 0xFF isn't taken for EOF.
    for (int c; (c = fgetc(f)) != EOF;) text += char(c);
    return text;
}

TEST(ShellCommandLine, HelpVersionAndUnknownWordsAnswerBeforeTheStart) {
    // Known words before "--help" don't stop it from answering with code 0, and one unknown word
    // among known ones is enough for code 2. "servx:y" is unknown because the colon must follow
    // "serv" directly.
    const EarlyCase cases[] = {
        {{}, -1, "", ""},
        {{"oxlo", "arena:Alpha", "-fr"}, -1, "", ""},
        {{"--help"}, 0, "Usage: sorvik [word ...]\n", ""},
        {{"oxlo", "--help"}, 0, "  serv:SETTINGS ", ""},
        {{"--version"}, 0, "sorvik (Veldro Elderon) 1.0.0.0\n", ""},
        {{"-fr", "--bogus"}, 2, "", "sorvik: unknown word \"--bogus\"\n"},
        {{"Oxlo"}, 2, "", "Try \"sorvik --help\""},
        {{"serv:x", "servx:y"}, 2, "", "unknown word \"servx:y\""},
    };
    for (const EarlyCase& c : cases) {
        std::vector<char*> argv{const_cast<char*>("/opt/game/bin/sorvik")};
        for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
        FILE* out = tmpfile();
        FILE* err = tmpfile();
        ASSERT_TRUE(out && err);
        EXPECT_EQ(appEarlyWords(int(argv.size()), argv.data(), out, err), c.code) << c.code;
        const std::string said = readAll(out), complained = readAll(err);
        // A given text need only occur somewhere in the output, but an empty one demands that
        // nothing at all was printed.
        if (*c.out)
            EXPECT_NE(said.find(c.out), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
        if (*c.err)
            EXPECT_NE(complained.find(c.err), std::string::npos) << complained;
        else
            EXPECT_EQ(complained, "");
        fclose(out);
        fclose(err);
    }
}

TEST(ShellCommandLine, LogLineMasksPasswords) {
    // Only the value after passw, admin or upw is replaced, in either letter case, and a
    // single-quoted value counts as one: 'two words' becomes one xxxxx. Blanks and tabs keep their
    // places. A keyword with no value after it has nothing to mask, and words other than serv: are
    // left as they are.
    struct {
        const char* word;
        const char* shown;
    } cases[] = {
        {"serv:name 'My Host' passw secret len 50", "serv:name 'My Host' passw xxxxx len 50"},
        {"serv:admin 'two words' PASSW x upw pw2 uid bob",
         "serv:admin xxxxx PASSW xxxxx upw xxxxx uid bob"},
        {"serv:file args.txt", "serv:file args.txt"},
        {"serv:  passw\tp", "serv:  passw\txxxxx"},
        {"serv:passw", "serv:passw"},
        {"addr:passw secret", "addr:passw secret"},
    };
    for (const auto& c : cases) EXPECT_EQ(appMaskWordForLog(c.word), c.shown) << c.word;
}

// The program's own argument strings lose their passwords, each shown as "xxxxx" whatever its
// length; the program name and other words are left alone.
TEST(ShellCommandLine, ArgumentsAreScrubbedOfPasswords) {
    // These are arrays and not string literals because the scrub writes into them.
    char prog[] = "sorvik", serv[] = "serv:name 'My Host' admin 'two w' passw secret len 50",
         addr[] = "addr:passw secret";
    char* argv[] = {prog, serv, addr, nullptr};
    appScrubArgs(3, argv);
    EXPECT_STREQ(serv, "serv:name 'My Host' admin xxxxx passw xxxxx len 50");
    EXPECT_STREQ(addr, "addr:passw secret");
    EXPECT_STREQ(prog, "sorvik");
    // As the system lays them out, one after another: the block is written again, the
    // padding at its end, so nothing in the middle tells a password's length.
    char block[] = "sorvik\0serv:passw ab admin longersecret9 maxp 8\0ten";
    // The second string starts after "sorvik" and its terminator, at 7. It has 40 characters and a
    // terminator, so the third starts at 48.
    char* laid[] = {block, block + 7, block + 48, nullptr};
    appScrubArgs(3, laid);
    EXPECT_STREQ(laid[0], "sorvik");
    EXPECT_STREQ(laid[1], "serv:passw xxxxx admin xxxxx maxp 8");
    EXPECT_STREQ(laid[2], "ten");
    // "ab" grows by 3 and "longersecret9" shrinks by 8, so the block gets 5 bytes shorter. "ten"
    // moves from 48 to 43 and its pointer must move with it: 43 + 4 + 5 is the block's 52 bytes.
    EXPECT_EQ(laid[2] + 4 + 5, block + sizeof block) << "five bytes freed, at the end";
    for (const char* p = laid[2] + 4; p < block + sizeof block; ++p) EXPECT_EQ(*p, 0);
}

} // namespace
