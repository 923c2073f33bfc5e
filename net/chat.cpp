// Chat: the one way text reaches the active screen's chat box (from any thread), and the
// lines players send each other through the host. Inside a line a car is named by a car code
// (escape and the slot | 0x80); the host trusts only the leading addressee code of a client's
// line and turns any other code into plain text, so nobody can speak as another car.
#include "net/host_local.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/core_lock.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "ui/ui.h"
#include "ui/ui_widgets.h"

namespace {

constexpr char kEsc = 0x1B;

struct QueuedLine {
    std::string text;
    int32_t kind;
};
std::mutex s_queueLock;
std::vector<QueuedLine> s_queue;

char* s_autochat = nullptr; // ten slots of 61 bytes while a session runs
enum { AUTOCHAT_SLOTS = 10, AUTOCHAT_SLOT = 61 };

ChatPutHook s_hook = nullptr;
ChatSendHook s_sendHook = nullptr;
ChatSink s_sink = nullptr;

// The cars a chat line may name. A client in the network race set-up has no race world yet,
// only the host's list of who drives which car, so the field is the largest of the three.
int32_t chatFieldSize() {
    int32_t n = raceCarCount();
    if (rosterFieldSize() > n) n = rosterFieldSize();
    for (int32_t s = NET_CAR_SLOTS - 1; s >= n; --s) {
        if (carIsHuman(s)) {
            n = s + 1;
            break;
        }
    }
    return n < NET_CAR_SLOTS ? n : NET_CAR_SLOTS;
}

// A car slot from a code byte that names a car of this race.
bool codeSlot(uint8_t code, int32_t* slot) {
    if (!(code & 0x80)) return false;
    const int32_t s = code & 0x3F;
    if (s >= chatFieldSize()) return false;
    *slot = s;
    return true;
}

bool leadingCode(const char* text, int32_t* slot) {
    return text[0] == kEsc && text[1] && codeSlot(static_cast<uint8_t>(text[1]), slot);
}

void putOnMainThread(const char* text, int32_t kind) {
    if (!s_sink) {
        DebugPrintf("ChatPut with no g_pSimWindow\n");
        return;
    }
    s_sink(text, kind);
}

// Every code of a text (from its start) in its display form; any other control byte shows
// as \xNN (a peer's bell, line break or terminal escape is nothing a screen or log obeys).
void expandInto(std::string& out, const char* p, size_t limit) {
    while (*p && out.size() <= limit) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c != kEsc && (c < 0x20 || c == 0x7F)) {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
            ++p;
            continue;
        }
        if (*p != kEsc) {
            out += *p++;
            continue;
        }
        int32_t slot;
        if (p[1] && codeSlot(static_cast<uint8_t>(p[1]), &slot)) {
            char number[8];
            out += '#';
            out += carNumberText(number, carNumberOf(slot));
            if (p[2] != ' ') out += ' ';
        }
        // A lone escape at the end, or a code of no car, shows nothing.
        p += p[1] ? 2 : 1;
    }
}

int32_t driverSlotByName(const char* word) {
    const int32_t field = chatFieldSize();
    for (int32_t s = 1; s < field; ++s) {
        const char* name = rosterDriverName(s);
        if (name && name[0] && strcasecmp(name, word) == 0) return s;
    }
    return 0;
}

int32_t slotByNumber(int32_t number) {
    const int32_t field = chatFieldSize();
    for (int32_t s = 1; s < field; ++s)
        if (carNumberOf(s) == number) return s;
    return 0;
}

void sendRelay(int32_t channel, char senderCode, const char* body) {
    char relay[CHAT_PAYLOAD_MAX + 2];
    snprintf(relay, sizeof relay, "%c%c%s", kEsc, senderCode, body);
    chatSend(channel, relay);
}

bool senderMuzzled(int32_t channel) {
    return channel >= 0 && channel < NET_CHANNELS && g_link.peers[channel].user[0] &&
           muzzleContains(g_link.peers[channel].user);
}

void chatInputHost(int32_t channel, const char* text) {
    const bool local = channel < 0;
    char parsed[CHAT_TARGETS_BYTES];
    const char* body = text;
    int32_t addressee = -1, slot = 0;
    char senderCode;
    if (local) {
        chatParseTargets(text, parsed);
        if (text[0] == '#' && !leadingCode(parsed, &slot)) {
            ChatPut(msgText(403), 1);
            return;
        }
        senderCode = static_cast<char>(0x81);
        body = parsed;
        if (leadingCode(body, &slot)) {
            addressee = slot;
            body += 2;
        }
    } else {
        if (channel >= NET_CHANNELS) return;
        if (senderMuzzled(channel)) {
            multiLog("Chat from muzzled %s[%d] dropped", g_link.peers[channel].user, channel);
            return;
        }
        senderCode = static_cast<char>((channel + 2) | 0x80);
    }
    if (body[0] == kEsc) {
        // A client's addressee, or a second code behind the host's own reference.
        addressee = body[1] ? static_cast<uint8_t>(body[1]) & 0x3F : -1;
        body += body[1] ? 2 : 1;
        const bool peer = addressee >= 2 && addressee - 2 < NET_CHANNELS;
        if (addressee != 1 && (!peer || !peerConnected(addressee - 2))) {
            char line[64];
            snprintf(line, sizeof line, msgText(404), addressee);
            if (local)
                ChatPut(line, 3);
            else
                chatSend(channel, line);
            return;
        }
    }
    // "#12 /EJECT": the blank a player types after the car is not part of the command.
    const char* command = body;
    if (addressee != -1)
        while (*command == ' ') ++command;
    if (command[0] == '/') {
        adminCommand(channel, command + 1, addressee);
        return;
    }
    // Only the leading addressee is the client's to choose: any other code becomes text.
    std::string clean;
    if (local)
        clean = body;
    else
        expandInto(clean, body, CHAT_PAYLOAD_MAX);
    if (clean.size() > CHAT_PAYLOAD_MAX - 2) clean.resize(CHAT_PAYLOAD_MAX - 2);
    if (!local && (addressee == -1 || addressee == 1)) {
        std::string shown;
        char lead[3] = {kEsc, senderCode, 0};
        expandInto(shown, (std::string(lead) + clean).c_str(), 61);
        multiLog("Chat(%s): %s", netDriverName(channel + 2), shown.c_str());
        ChatPut(shown.c_str(), 3);
    }
    if (addressee == -1) {
        for (int32_t c = channelNextActive(0); c >= 0 && c < NET_CHANNELS;
             c = channelNextActive(c + 1)) {
            if (c != channel) sendRelay(c, senderCode, clean.c_str());
        }
        return;
    }
    if (addressee == 1) return;
    sendRelay(addressee - 2, senderCode, clean.c_str());
}

} // namespace

void chatSetPutHook(ChatPutHook hook) {
    s_hook = hook;
}

void chatSetSink(ChatSink sink) {
    s_sink = sink;
}

void chatSetSendHook(ChatSendHook hook) {
    s_sendHook = hook;
}

void ChatPut(const char* raw, int32_t kind) {
    if (!raw) return;
    // Whatever came in from outside, the chat box shows it without control bytes (a line
    // break at its end is no part of it).
    size_t n = strlen(raw);
    while (n > 0 && (raw[n - 1] == '\n' || raw[n - 1] == '\r')) --n;
    char text[4 * CHAT_QUEUE_TEXT + 1];
    vcEscapeText(text, sizeof text, raw, n, VX_ESCAPE_SCREEN);
    if (s_hook) {
        s_hook(text, kind);
        return;
    }
    if (isMainThread())
        putOnMainThread(text, kind);
    else
        chatQueueLine(text, kind);
}

void chatQueueLine(const char* text, int32_t kind) {
    if (isMainThread() || !text) return;
    bool post;
    {
        std::lock_guard<std::mutex> lock(s_queueLock);
        post = s_queue.empty();
        std::string line(text);
        if (line.size() > CHAT_QUEUE_TEXT) line.resize(CHAT_QUEUE_TEXT);
        s_queue.push_back({line, kind});
    }
    // One event drains everything queued before it runs.
    if (post) {
        const UiEvent e =
            uiMakeUiEvent(UI_CALL, reinterpret_cast<const void*>(&chatDrainQueue), 0, 0);
        gameLockEnter();
        uiEventEnqueue(&e);
        gameLockLeave();
    }
}

void chatDrainQueue(intptr_t, intptr_t) {
    if (!isMainThread()) return;
    std::vector<QueuedLine> lines;
    {
        std::lock_guard<std::mutex> lock(s_queueLock);
        lines.swap(s_queue);
    }
    for (const QueuedLine& l : lines) putOnMainThread(l.text.c_str(), l.kind);
}

int32_t chatQueuedCount(void) {
    std::lock_guard<std::mutex> lock(s_queueLock);
    return static_cast<int32_t>(s_queue.size());
}

int32_t chatParseTargets(const char* text, char* out) {
    const size_t cap = CHAT_TARGETS_BYTES - 1;
    size_t n = 0;
    out[0] = 0;
    if (!text) return 0;
    const char* p = text;
    if (p[0] == '#' && p[1] && !isdigit(static_cast<unsigned char>(p[1]))) {
        char word[34];
        size_t w = 0;
        const char* q = p + 1;
        while (*q && *q != ' ' && w < sizeof word - 1) word[w++] = *q++;
        word[w] = 0;
        if (*q == ' ') {
            if (const int32_t slot = driverSlotByName(word)) {
                DebugPrintf("Matched chat name: %s, %d", word, slot);
                out[n++] = kEsc;
                out[n++] = static_cast<char>(slot | 0x80);
                p = q + 1;
            }
        }
    }
    int32_t last = 0;
    while (*p && n < cap) {
        if (*p == '#' && isdigit(static_cast<unsigned char>(p[1]))) {
            ++p;
            int32_t number = *p++ - '0';
            for (int32_t digits = 1; digits < 4 && isdigit(static_cast<unsigned char>(*p));
                 ++digits) {
                if (digits == 1 && number == 0) number = 10;
                number = number * 10 + (*p++ - '0');
            }
            if (const int32_t slot = slotByNumber(number)) {
                if (n + 2 > cap) break;
                out[n++] = kEsc;
                out[n++] = static_cast<char>(slot | 0x80);
                last = slot;
            }
            continue;
        }
        out[n++] = *p++;
    }
    out[n] = 0;
    return last;
}

void chatExpandCodes(const char* text, char* out, size_t size) {
    std::string s;
    if (text) expandInto(s, text, 61);
    snprintf(out, size, "%s", s.c_str());
}

void chatReceive(int32_t channel, const uint8_t* payload, int32_t length) {
    ChatMsg chat;
    if (!chatRead(payload, length, &chat)) return;
    const char* text = chat.text;
    if (netRole() == NET_MASTER) {
        chatInput(channel, text);
        return;
    }
    int32_t sender;
    if (leadingCode(text, &sender) && sender >= 2) {
        const char* name = rosterDriverName(sender);
        if (name && name[0] && muzzleContains(name)) {
            DebugPrintf("Chat from muzzled %s dropped\n", name);
            return;
        }
    }
    char shown[CHAT_PAYLOAD_MAX + 8];
    chatExpandCodes(text, shown, sizeof shown);
    ChatPut(shown, 0);
}

void chatSend(int32_t channel, const char* text) {
    if (!text) return;
    uint8_t payload[MSG_CHAT_TEXT + 1];
    const int32_t n = chatWrite(text, payload);
    if (s_sendHook) {
        s_sendHook(channel, reinterpret_cast<const char*>(payload));
        return;
    }
    arqSend(channel, payload, MSG_CHAT, n, ARQ_COPY);
}

void chatInput(int32_t channel, const char* text) {
    if (!text) return;
    // A local line may be a lobby command or one of its short forms.
    if (channel < 0 && oxloChatCommand(text)) return;
    if (netRole() == NET_SLAVE) {
        if (channel >= 0) return;
        char parsed[CHAT_TARGETS_BYTES];
        chatParseTargets(text, parsed);
        int32_t slot;
        if (text[0] == '#' && !leadingCode(parsed, &slot)) {
            ChatPut(msgText(403), 1);
            return;
        }
        chatSend(0, parsed);
        return;
    }
    chatInputHost(channel, text);
}

// ---- canned lines ----

bool autochatLoad(void) {
    if (!libfileChDir(homedir)) {
        _Error("can't change to homedir");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, "autochat.txt")) {
        _Error("%s\n", "Can't open autochat file");
        return false;
    }
    char* table = static_cast<char*>(calloc(AUTOCHAT_SLOTS, AUTOCHAT_SLOT));
    if (!table) {
        libfileClose(f);
        _Error("%s\n", "Can't allocate chat autostring memory");
        return false;
    }
    std::string content;
    char chunk[512];
    uint32_t got = 0;
    while (content.size() < 64 * 1024 && libfileReadAtMost(&got, f, chunk, sizeof chunk) && got)
        content.append(chunk, got);
    libfileClose(f);
    size_t at = 0;
    for (int32_t k = 0; k < AUTOCHAT_SLOTS && at < content.size(); ++k) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        snprintf(table + k * AUTOCHAT_SLOT, AUTOCHAT_SLOT, "%s", line.c_str());
        at = end + 1;
    }
    free(s_autochat);
    s_autochat = table;
    return true;
}

void autochatBegin(void) {
    autochatLoad();
}

void autochatEnd(void) {
    free(s_autochat);
    s_autochat = nullptr;
}

const char* autochatLine(int32_t n) {
    if (!s_autochat || n < 0 || n >= AUTOCHAT_SLOTS) return nullptr;
    const char* line = s_autochat + n * AUTOCHAT_SLOT;
    return line[0] ? line : nullptr;
}

void chatSendCanned(int32_t n) {
    const char* line = autochatLine(n);
    if (!line) return;
    char copy[AUTOCHAT_SLOT];
    snprintf(copy, sizeof copy, "%s", line);
    chatInput(-1, copy);
    ChatPut(copy, 3);
}
