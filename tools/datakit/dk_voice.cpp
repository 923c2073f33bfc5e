// The spotter's voice clips: every clip the spotter names, spoken by espeak-ng from the text
// its subtitle shows and put through sox into the "SOUND" folder's format (8-bit, 11025 Hz)
// and the 16-bit set, with a radio's narrow band and a little hiss. The clips are made in
// parallel; a clip whose file already holds the stamp of its words and recipe is kept. sox runs
// repeatably (-R), so that the same words give the same clip.
#include "tools/datakit/datakit.h"

#include "sound/spotter/spotter.h"
#include "tools/datakit/dk_stamp.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// buildVoice finds the two tools, reads the recipe and lists the jobs; worker threads then share
// one VoiceKit and draw jobs from an atomic counter. For each job, make first compares stamps in
// the output folder, then tries the finished home, and runs espeak-ng and sox only when both fall
// short. prepare has to succeed before the threads start, because they read the work folder and
// hiss file it creates. finish has to wait until they have joined, because it deletes both. The
// threads share the recipe and the context for reading only; what they change together is atomic.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The folder name is both where the clips go under the home and a part of their stamp, so the two
// files of one clip carry different stamps.
struct Depth {
    const char* folder;
    uint32_t rate;
    uint32_t bits;
};
// make and takeFromHome loop over exactly two entries and keep two stamps; a third entry needs
// those bounds changed as well.
constexpr Depth kDepths[] = {{"SOUND", 11025, 8}, {"SOUND16", 22050, 16}};
// Longer than any clip: the hiss is cut to the clip's length.
constexpr double kNoiseSeconds = 12.0;

struct Recipe {
    std::map<std::string, std::string> values;
    std::string text; // the whole file: part of every clip's stamp
    // Only an absent key gives the fallback. A key written with nothing after it is stored with an
    // empty value, and that is what comes back.
    std::string get(const std::string& key, const std::string& fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
};

// The first word of a line is the key and the rest its value, so "radio sinc 300-3200" stores
// "sinc 300-3200" under "radio". A repeated key keeps its last value, and '#' cuts a line
// anywhere, so no value can contain one.
bool readRecipe(const fs::path& path, Recipe& r) {
    // The raw text is kept before comments are cut, so even an edited remark in the recipe changes
    // the stamps and has the clips made again.
    if (!datakit::readText(path, r.text)) return false;
    std::istringstream in(r.text);
    for (std::string line; std::getline(in, line);) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string key, value;
        if (!(words >> key)) continue;
        // The trimming that follows also drops the carriage return of DOS line ends, which would
        // otherwise end up inside a program argument.
        std::getline(words >> std::ws, value);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
        r.values[key] = value;
    }
    return true;
}

// Returns the full path of the first executable match in PATH order, or an empty string. The full
// path matters because run uses posix_spawn, which does not search PATH itself.
std::string findTool(const char* name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry stands for the current folder, by Unix custom.
        const fs::path p = fs::path(dir.empty() ? "." : dir) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

// Runs a program with its own arguments (no shell), its output discarded.
bool run(const std::vector<std::string>& args) {
    // The pointers borrow the strings in args, which outlive the child's start; the closing null
    // is how the new program finds the end of its arguments.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected, so what a tool writes to standard error still reaches
    // the user.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // A signal can interrupt the wait; asking again keeps the child from being left unreaped with
    // its result unknown.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // Death by a signal counts as failure too. A program that could not be executed may show up
    // here as exit status 127 instead of in rc.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The result is written into the clips as part of their stamp, so changing either constant makes
// the existing clips count as stale.
uint64_t fnv(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    // Reading the bytes as unsigned gives text beyond ASCII the same hash whether or not plain
    // char is signed.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Only the recipe text, the words and the folder name count. A new rate in kDepths or a new sox
// argument in make leaves the stamp as it was, and existing clips are then kept.
std::string stampOf(const Recipe& r, const std::string& text, const Depth& d) {
    char b[48];
    std::snprintf(b, sizeof b, "datakit voice %016llx",
                  static_cast<unsigned long long>(fnv(r.text + '\n' + text + '\n' + d.folder)));
    return b;
}

// Writes the lowest byte first, as WAV requires: 11025 is 0x2B11, so four bytes of it come out as
// 11 2B 00 00.
void le(std::vector<uint8_t>& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The 44-byte header the game reads, the samples, and the stamp in a LIST chunk after them.
std::vector<uint8_t> wavWithStamp(const std::vector<uint8_t>& pcm, const Depth& d,
                                  const std::string& stamp) {
    std::string comment = stamp;
    comment.push_back('\0');
    // RIFF chunks start at even offsets. The 30-character stamp and its null make 31 bytes, so a
    // second null brings the comment to 32.
    if (comment.size() % 2) comment.push_back('\0');
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size());
    const uint32_t pad = dataBytes % 2;
    // 4 bytes for "INFO", 8 for the tag and size of ICMT, then the text: 44 with a 32-byte
    // comment.
    const uint32_t listBytes = 4 + 8 + static_cast<uint32_t>(comment.size());
    std::vector<uint8_t> out;
    out.reserve(44 + pcm.size() + pad + 20 + comment.size());
    auto tag = [&out](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    // The size counts what follows the first 8 bytes. For 1001 sample bytes it is 36 + 1001 + 1 +
    // 8 + 44 = 1090, in a file of 1098.
    le(out, 36 + dataBytes + pad + 8 + listBytes, 4);
    tag("WAVE");
    tag("fmt ");
    le(out, 16, 4);
    // Format 1 is plain PCM; the next 1 is the channel count and has to agree with the "-c 1"
    // given to sox in make.
    le(out, 1, 2);
    le(out, 1, 2);
    le(out, d.rate, 4);
    le(out, d.rate * d.bits / 8, 4);
    le(out, d.bits / 8, 2);
    le(out, d.bits, 2);
    tag("data");
    le(out, dataBytes, 4);
    out.insert(out.end(), pcm.begin(), pcm.end());
    // The pad byte is left out of the data size, as RIFF asks. 0x80 is the midpoint of unsigned
    // 8-bit samples, hence silence.
    if (pad) out.push_back(d.bits == 8 ? 0x80 : 0);
    tag("LIST");
    le(out, listBytes, 4);
    tag("INFO");
    tag("ICMT");
    le(out, static_cast<uint32_t>(comment.size()), 4);
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

// An empty file still gives true, so callers check the size themselves.
bool readFile(const fs::path& p, std::vector<uint8_t>& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// True when the file already holds this stamp.
bool upToDate(const fs::path& p, const std::string& stamp) {
    std::vector<uint8_t> b;
    // A missing file, or one shorter than a WAV header, simply counts as out of date. Finding the
    // stamp does not show that the samples are unchanged, which is why takeFromHome also asks
    // datakit::untouched.
    if (!readFile(p, b) || b.size() < 44) return false;
    const std::string all(b.begin(), b.end());
    return all.find(stamp) != std::string::npos;
}

// The seconds of speech in espeak-ng's 16-bit mono WAV.
double wavSeconds(const fs::path& p) {
    std::vector<uint8_t> b;
    if (!readFile(p, b) || b.size() < 44) return 0;
    // The rate sits in bytes 24 to 27, lowest first. The cast keeps the top byte from being
    // shifted into the sign bit of an int.
    const uint32_t rate = b[24] | b[25] << 8 | b[26] << 16 | static_cast<uint32_t>(b[27]) << 24;
    // The length comes from the file size, not from the header's data size: 88244 bytes at 22050
    // Hz are 88200 / 2 / 22050 = 2 seconds.
    return rate ? (b.size() - 44) / 2.0 / rate : 0;
}

struct Job {
    std::string file, text;
};

class VoiceKit {
public:
    VoiceKit(const datakit::Context& ctx, const Recipe& r, std::string espeak, std::string sox)
        : ctx_(ctx), recipe_(r), espeak_(std::move(espeak)), sox_(std::move(sox)) {}

    bool prepare() {
        // mkdtemp writes the folder's final name over the X's, so this must be a writable array
        // and not a literal.
        char tmpl[] = "/tmp/datakit_voice_XXXXXX";
        if (!mkdtemp(tmpl)) {
            datakit::fail("cannot make a folder for the voice clips' work files");
            return false;
        }
        work_ = tmpl;
        noise_ = work_ / "hiss.wav";
        const std::string seconds = std::to_string(kNoiseSeconds);
        if (!run({sox_, "-V1", "-R", "-n", "-r", "22050", "-c", "1", "-b", "16", noise_.string(),
                  "synth", seconds, "whitenoise"})) {
            datakit::fail("sox could not make the radio hiss");
            return false;
        }
        return true;
    }

    void finish() {
        // With an error code, a failed clean-up neither throws nor spoils the step's result.
        std::error_code ec;
        fs::remove_all(work_, ec);
    }

    // May run in several threads at once as long as each passes its own worker number. True means
    // the clip is in place, kept or new; the two depths are kept or made together.
    bool make(const Job& job, int worker) {
        std::string stamps[2];
        bool current = true;
        for (int i = 0; i < 2; ++i) {
            // Both stamps are computed even after the first file proves stale, because
            // takeFromHome and the writing below need the pair.
            stamps[i] = stampOf(recipe_, job.text, kDepths[i]);
            current = current && upToDate(ctx_.homeDir / kDepths[i].folder / job.file, stamps[i]);
        }
        if (!current && takeFromHome(job, stamps)) current = true;
        if (current) {
            ++kept_;
            return true;
        }
        // The worker number keeps threads from overwriting each other's work files; one worker
        // reuses its names from job to job.
        const fs::path speech = work_ / ("speech" + std::to_string(worker) + ".wav");
        if (!run({espeak_, "-v", recipe_.get("voice", "en-us"), "-s", recipe_.get("speed", "175"),
                  "-p", recipe_.get("pitch", "45"), "-w", speech.string(), job.text})) {
            datakit::fail("espeak-ng could not speak \"%s\" for %s", job.text.c_str(),
                          job.file.c_str());
            return false;
        }
        // sox mixes until its longest input ends, so without the trim to this length a clip would
        // run on as bare hiss to 12 seconds. Longer speech is cut there.
        const double seconds = std::min(wavSeconds(speech), kNoiseSeconds);
        if (seconds <= 0) {
            datakit::fail("espeak-ng said nothing for %s", job.file.c_str());
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            const Depth& d = kDepths[i];
            // Raw output holds samples alone, since wavWithStamp writes the header. WAV wants
            // 8-bit samples unsigned and 16-bit ones signed, hence the choice of encoding below.
            const fs::path raw = work_ / ("clip" + std::to_string(worker) + ".raw");
            std::vector<std::string> args = {sox_,
                                             "-V1",
                                             "-R",
                                             "-m",
                                             "-v",
                                             "1",
                                             speech.string(),
                                             "-v",
                                             recipe_.get("hiss", "0.03"),
                                             noise_.string(),
                                             "-t",
                                             "raw",
                                             "-r",
                                             std::to_string(d.rate),
                                             "-e",
                                             d.bits == 8 ? "unsigned-integer" : "signed-integer",
                                             "-b",
                                             std::to_string(d.bits),
                                             "-c",
                                             "1",
                                             raw.string(),
                                             "trim",
                                             "0",
                                             std::to_string(seconds)};
            // Each blank-separated word becomes its own argument, and quotes do not group. The
            // effects come after trim in sox's chain; the default passes the band from 300 to 3200
            // Hz.
            std::istringstream effects(recipe_.get("radio", "sinc 300-3200"));
            for (std::string w; effects >> w;) args.push_back(w);
            std::vector<uint8_t> pcm;
            if (!run(args) || !readFile(raw, pcm) || pcm.empty()) {
                datakit::fail("sox could not make %s/%s", d.folder, job.file.c_str());
                return false;
            }
            const std::vector<uint8_t> wav = wavWithStamp(pcm, d, stamps[i]);
            if (!datakit::writeFile(ctx_.homeDir / d.folder / job.file, wav.data(), wav.size()))
                return false;
        }
        ++made_;
        return true;
    }

    // The clips a home already holds, as the kit made them for these words and this recipe,
    // are taken from there: speaking them again would only give the same clips.
    bool takeFromHome(const Job& job, const std::string* stamps) {
        if (ctx_.finalHome.empty()) return false;
        // Both depths are checked before either is copied, so a home with only one good file
        // contributes nothing.
        for (int i = 0; i < 2; ++i) {
            const std::string name = std::string(kDepths[i].folder) + "/" + job.file;
            const fs::path there = ctx_.finalHome / name;
            // With a stamp, only a clip nobody changed since (a home from before stamps: any
            // clip that holds its words' mark).
            if (ctx_.previous && ctx_.previous->present &&
                !datakit::untouched(ctx_.finalHome, *ctx_.previous, name))
                return false;
            if (!upToDate(there, stamps[i])) return false;
        }
        for (int i = 0; i < 2; ++i) {
            const std::string name = std::string(kDepths[i].folder) + "/" + job.file;
            std::error_code ec;
            fs::create_directories((ctx_.homeDir / name).parent_path(), ec);
            // This call sets ec anew, so a folder that could not be made shows up as a failed
            // copy. make then speaks the clip and overwrites whatever was copied.
            fs::copy_file(ctx_.finalHome / name, ctx_.homeDir / name,
                          fs::copy_options::overwrite_existing, ec);
            if (ec) return false;
        }
        return true;
    }

    int kept() const { return kept_; }
    int made() const { return made_; }

private:
    const datakit::Context& ctx_;
    const Recipe& recipe_;
    std::string espeak_, sox_;
    fs::path work_, noise_;
    std::atomic<int> kept_{0}, made_{0};
};

bool buildVoice(const datakit::Context& ctx) {
    const std::string espeak = findTool("espeak-ng"), sox = findTool("sox");
    if (espeak.empty() || sox.empty()) {
        std::string missing = espeak.empty() ? "espeak-ng" : "";
        if (sox.empty()) missing += missing.empty() ? "sox" : " and sox";
        datakit::fail("the spotter's voice clips are spoken by espeak-ng and sox: install %s "
                      "(Debian packages of the same names; tools/deps.sh installs them)",
                      missing.c_str());
        return false;
    }
    Recipe recipe;
    if (!readRecipe(ctx.dataDir / "sounds" / "voice.txt", recipe)) return false;
    std::vector<Job> jobs;
    for (int32_t i = 0; i < spccVoiceFileCount(); ++i) {
        const char *file = nullptr, *text = nullptr;
        // The index is skipped when spccVoiceFile answers false.
        if (spccVoiceFile(i, &file, &text)) jobs.push_back(Job{file, text});
    }
    VoiceKit kit(ctx, recipe, espeak, sox);
    if (!kit.prepare()) return false;
    // The threads mostly wait for child processes, so there are twice as many as cores: 8 cores
    // give 16. An unknown core count is reported as 0 and gives 2.
    const int workers =
        static_cast<int>(std::clamp(std::thread::hardware_concurrency() * 2, 2u, 32u));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&, w] {
            // next++ hands each index to one thread only. After a failure the others finish the
            // clip in hand and take no more.
            for (size_t i = next++; i < jobs.size() && !failed; i = next++)
                if (!kit.make(jobs[i], w)) failed = true;
        });
    }
    for (std::thread& t : pool) t.join();
    kit.finish();
    if (ctx.verbose) std::printf("  voice: %d clips made, %d kept\n", kit.made(), kit.kept());
    return !failed;
}

} // namespace

DATAKIT_STEP(61, "voice", buildVoice);
