// The lobby's typed commands ("/users", "/joinroom name", "/whisper name text" ...) and the
// short forms of private chat (",", "<", ".name", ">"), and the race browser's chat entry.
#include "net/host_local.h"
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"

#include <cstring>
#include <string>

namespace {

// Turns a typed lobby line into an action and tells the caller whether it was used up.
// oxloChatCommand tries the slash words in kCommands first, cutting out a name where the entry
// asks for one, and hands the result to command. Other lines are judged by their first character,
// which selects a private message to a list or a name, or arena chat. Names and text are cut by
// the same small helpers, and failures are shown to the player through notice. oxloSendChat skips
// all parsing and sends its text as it is.
enum Arg { NONE, NAME };
enum Cmd {
    USERS,
    NOUSERS,
    CREATEROOM,
    JOINROOM,
    NOCHAT,
    CHAT,
    MUZZLE,
    UNMUZZLE,
    BUDDY,
    UNBUDDY,
    INVITE,
    UNINVITE,
    WHISPER
};
// Words are matched as prefixes in table order. No word here begins with another; if one is added
// that does, the longer must come first.
const struct {
    const char* word;
    Cmd cmd;
    Arg arg;
} kCommands[] = {
    {"users", USERS, NONE},       {"nousers", NOUSERS, NONE},   {"createroom", CREATEROOM, NAME},
    {"joinroom", JOINROOM, NAME}, {"nochat", NOCHAT, NONE},     {"chat", CHAT, NONE},
    {"muzzle", MUZZLE, NAME},     {"unmuzzle", UNMUZZLE, NAME}, {"buddy", BUDDY, NAME},
    {"unbuddy", UNBUDDY, NAME},   {"invite", INVITE, NAME},     {"uninvite", UNINVITE, NAME},
    {"whisper", WHISPER, NAME},
};

constexpr size_t kNameMax = 255;

void notice(const char* text) {
    oxloPostMessage(text, 20);
}

const char* skipBlanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// A word up to the next blank or the end, at most 255 characters; `rest` after it.
std::string wordAt(const char* p, const char** rest) {
    // rest is set from the full word length before the cut, so a 300-character word gives a
    // 255-character name and the dropped 45 do not turn up in the message.
    size_t n = strcspn(p, " ");
    *rest = p + n;
    if (n > kNameMax) n = kNameMax;
    return std::string(p, n);
}

// Works on a local copy, so the result is independent of later changes to the list.
std::vector<std::string> namesOf(const NameList& list) {
    NameList copy;
    nameListCopy(list, copy);
    return copy.names;
}

// Always returns true: once a word has matched, the line counts as used, whatever the called
// function did.
bool command(Cmd cmd, const std::string& name, const char* rest) {
    switch (cmd) {
    case USERS:
        gameoptsSetShowEnterExit(1);
        notice("Enabling display of enter/exit messages");
        break;
    case NOUSERS:
        gameoptsSetShowEnterExit(0);
        notice("Disabled display of enter/exit messages");
        break;
    case CREATEROOM:
        notice("Creating chat room");
        oxloCreateChatRoom(name.c_str(), "");
        break;
    case JOINROOM: oxloJoinChatRoom(name.c_str(), ""); break;
    case NOCHAT:
        notice("Disabling arena chat");
        oxloDisconnectArenaChat();
        break;
    case CHAT:
        notice("Enabling arena chat");
        oxloConnectArenaChat();
        break;
    case MUZZLE: muzzleAdd(name.c_str()); break;
    case UNMUZZLE: muzzleRemove(name.c_str()); break;
    case BUDDY: buddyAdd(name.c_str()); break;
    case UNBUDDY: buddyRemove(name.c_str()); break;
    case INVITE: inviteAdd(name.c_str()); break;
    case UNINVITE: inviteRemove(name.c_str()); break;
    case WHISPER: oxloWhisper(skipBlanks(rest), {name}); break;
    }
    return true;
}

// A private line to every name of a list: the mark and one blank after it are skipped.
bool toList(const char* text, const NameList& list) {
    const char* body = text + 1;
    if (*body == ' ') ++body;
    oxloWhisper(body, namesOf(list));
    return true;
}

} // namespace

bool oxloChatCommand(const char* text) {
    if (!text || !oxloGlueActive()) return false;
    if (text[0] == '/') {
        for (const auto& c : kCommands) {
            // Only the start is compared, so "/users" and "/users now" both match "users". An
            // unmatched slash line leaves the loop and ends at the default case, returning false.
            if (strncmp(text + 1, c.word, strlen(c.word)) != 0) continue;
            if (c.arg == NONE) return command(c.cmd, {}, "");
            const char* blank = strchr(text, ' ');
            // Just one blank is skipped. "/whisper Ann hi there" gives the name "Ann" and the rest
            // " hi there", whose leading blank command removes; with two blanks before the name,
            // the name is empty and the line is refused.
            const char* at = blank ? blank + 1 : "";
            const char* rest = "";
            const std::string name = wordAt(at, &rest);
            if (name.empty()) {
                notice("Badly formatted command!");
                return true;
            }
            DebugPrintf("Got a name: %s  remainder of command: %s\n", name.c_str(), rest);
            return command(c.cmd, name, rest);
        }
    }
    switch (text[0]) {
    case ',': return toList(text, g_buddyList);
    case '<': return toList(text, g_inviteList);
    case '.': {
        const char* at = text + 1;
        if (*at == ' ') ++at;
        const char* rest = "";
        const std::string name = wordAt(at, &rest);
        oxloWhisper(skipBlanks(rest), {name});
        return true;
    }
    case '>':
        // The text goes out from right after the mark, leading blank included. A failed send still
        // returns true, because the line was a command and the player has been told.
        if (!oxloSendArenaChat(text + 1)) notice("Not connected to arena chat");
        return true;
    default: return false;
    }
}

// Unlike the ">" form, a failed send is also reported to the caller as false.
bool oxloSendChat(const char* text) {
    if (!text) return false;
    DebugPrintf("oxloConnection Sending chat: %s\n", text);
    if (oxloSendArenaChat(text)) return true;
    notice("Could not send arena chat!");
    return false;
}
