// The home folder's stamp and the install of a build into a home in use.
#include "tools/datakit/dk_stamp.h"

#include <elf.h>
#include <link.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace datakit {

namespace fs = std::filesystem;

namespace {

// Works out whether a home folder needs a new build, and moves a finished build into it while
// leaving the player's changes in place. inputsMark hashes what the output depends on, and
// needsBuild compares that with the stamp that readStamp loaded. installBuild then decides file by
// file from three marks: the built file's, the present file's and the one in the previous stamp.
// It fills a new stamp, which reaches the disk only when writeStamp is called with it.
constexpr size_t kHashBytes = 16;
// Must match a stamp's first line exactly. A changed text makes existing stamps read as absent,
// and installBuild then keeps each file that differs from the build, as it can no longer tell
// which are the kit's own.
constexpr const char* kStampHeader = "sorvik datakit stamp 1";

std::string hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

class Hasher {
public:
    Hasher() {
        if (sodium_init() < 0) std::abort(); // no hash, no safe install
        crypto_generichash_init(&state_, nullptr, 0, kHashBytes);
    }
    void add(const void* data, size_t n) {
        crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), n);
    }
    void add(const std::string& s) {
        const uint64_t n = s.size();
        add(&n, sizeof n); // so that names and contents cannot run into one another
        add(s.data(), s.size());
    }
    // The file's bytes; false when it cannot be read.
    bool addFile(const fs::path& path, uint64_t* size) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        char buffer[1 << 16];
        uint64_t total = 0;
        while (in) {
            in.read(buffer, sizeof buffer);
            // The last read usually comes up short and sets the fail bit, yet its bytes still
            // count, so gcount decides here and only bad() below means an error.
            const std::streamsize got = in.gcount();
            if (got <= 0) break;
            add(buffer, size_t(got));
            total += uint64_t(got);
        }
        if (in.bad()) return false;
        if (size) *size = total;
        return true;
    }
    std::string finish() {
        unsigned char out[kHashBytes];
        crypto_generichash_final(&state_, out, sizeof out);
        return hex(out, sizeof out);
    }

private:
    crypto_generichash_state state_;
};

// The kit's program and the project's libraries it has loaded (those beside it): each by the
// build id the linker gave it, which names its code and stays when an install rewrites its
// search path; by its bytes when it has none.
struct Loaded {
    std::string name, buildId;
    fs::path file;
};

std::string buildIdOf(const dl_phdr_info* info) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = p + ph.p_memsz;
        // Each note is a header, a name and a description, the last two padded to 4 bytes: a
        // length of 5 takes up 8. A note that would run past the segment ends the search in it.
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const unsigned char* name = p + sizeof(ElfW(Nhdr));
            const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
            if (desc + note->n_descsz > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0)
                return hex(desc, note->n_descsz);
            p = desc + ((note->n_descsz + 3) & ~3u);
        }
    }
    return "";
}

// Called by dl_iterate_phdr for each loaded object; returning 0 goes on to the next. The program
// itself comes with an empty name, so its path is read from /proc/self/exe. Libraries in other
// folders are left out, so a system update of them does not force a build.
int collectLoaded(dl_phdr_info* info, size_t, void* data) {
    auto* found = static_cast<std::vector<Loaded>*>(data);
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const bool program = !info->dlpi_name || !*info->dlpi_name;
    const fs::path file = program ? self : fs::weakly_canonical(info->dlpi_name, ec);
    if (!ec && (program || file.parent_path() == self.parent_path()))
        found->push_back(
            {program ? std::string("(program)") : file.filename().string(), buildIdOf(info), file});
    return 0;
}

bool isPlainFile(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

} // namespace

bool markFile(const fs::path& path, FileMark& out) {
    Hasher h;
    uint64_t size = 0;
    if (!h.addFile(path, &size)) return false;
    out.hash = h.finish();
    out.size = size;
    return true;
}

std::string inputsMark(const fs::path& dataDir) {
    Hasher h;
    h.add(std::string(kStampHeader));
    std::error_code ec;
    std::vector<fs::path> sources;
    for (auto it = fs::recursive_directory_iterator(dataDir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) sources.push_back(it->path());
    // Directory order is not specified, so without the sort the same files could give a different
    // mark. Names go in relative to the data folder, which can therefore be moved without changing
    // the mark.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& p : sources) {
        h.add(p.lexically_relative(dataDir).generic_string());
        if (!h.addFile(p, nullptr)) h.add(std::string("(unreadable)"));
    }
    std::vector<Loaded> loaded;
    dl_iterate_phdr(collectLoaded, &loaded);
    std::sort(loaded.begin(), loaded.end(),
              [](const Loaded& a, const Loaded& b) { return a.name < b.name; });
    for (const Loaded& l : loaded) {
        h.add(l.name);
        if (!l.buildId.empty())
            h.add(l.buildId);
        else if (!h.addFile(l.file, nullptr))
            h.add(std::string("(unreadable)"));
    }
    const char* fonts = std::getenv("SORVIK_FONT_DIR");
    // An unset variable and an empty one count alike; the folder goes in by its path alone.
    h.add(std::string(fonts ? fonts : ""));
    return h.finish();
}

HomeStamp readStamp(const fs::path& home) {
    HomeStamp stamp;
    std::ifstream in(home / kStampName);
    std::string line;
    if (!in || !std::getline(in, line) || line != kStampHeader) return stamp;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "inputs") {
            words >> stamp.inputs;
        } else if (kind == "file") {
            FileMark mark;
            std::string name;
            words >> mark.hash >> mark.size;
            // The name takes the rest of the line, so it may hold spaces.
            std::getline(words >> std::ws, name);
            if (words.fail() && name.empty()) continue;
            // An entry whose hash is not 32 characters long is dropped, and its file then counts
            // as one the kit did not write.
            if (!name.empty() && mark.hash.size() == 2 * kHashBytes) stamp.files[name] = mark;
        }
    }
    stamp.present = true;
    return stamp;
}

bool writeStamp(const fs::path& home, const HomeStamp& stamp) {
    // Written beside the stamp and renamed over it, so a failed write leaves the old stamp whole.
    // The inner block closes the stream before the rename.
    const fs::path path = home / kStampName, temp = home / (std::string(kStampName) + ".tmp");
    {
        std::ofstream out(temp, std::ios::trunc);
        out << kStampHeader << "\n"
            << "# What the data kit wrote into this folder: a file that no longer matches its "
               "line\n"
            << "# is the player's, and the kit leaves it alone.\n"
            << "inputs " << stamp.inputs << "\n";
        for (const auto& [name, mark] : stamp.files)
            out << "file " << mark.hash << ' ' << mark.size << ' ' << name << "\n";
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// False also for a file the stamp does not name, for a link and for a file that cannot be read.
bool untouched(const fs::path& home, const HomeStamp& stamp, const std::string& name) {
    auto it = stamp.files.find(name);
    if (it == stamp.files.end() || !isPlainFile(home / name)) return false;
    FileMark now;
    return markFile(home / name, now) && now == it->second;
}

bool needsBuild(const fs::path& home, const HomeStamp& stamp, const std::string& inputs) {
    if (!stamp.present || stamp.inputs != inputs) return true;
    for (const auto& entry : stamp.files) {
        std::error_code ec;
        // Only presence counts: a file the player edited does not call for a build, and a link,
        // even a broken one, counts as present.
        if (!fs::exists(fs::symlink_status(home / entry.first, ec))) return true;
    }
    return false;
}

InstallReport installBuild(const fs::path& built, const fs::path& home, const HomeStamp& previous,
                           const std::string& inputs, HomeStamp& next) {
    InstallReport report;
    // next is cleared before previous is read, so the two must be different objects.
    next = HomeStamp{};
    next.inputs = inputs;
    next.present = true;
    std::error_code ec;
    std::vector<fs::path> folders, files;
    for (auto it = fs::recursive_directory_iterator(built, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_type type = it->symlink_status(ec).type();
        if (type == fs::file_type::directory)
            folders.push_back(it->path());
        else if (type == fs::file_type::regular)
            files.push_back(it->path());
    }
    if (ec) report.failed.push_back(built.string() + ": " + ec.message());
    // Sorting puts parents before the folders inside them and gives the reports the same order
    // each run.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : folders) {
        const fs::path to = home / f.lexically_relative(built);
        std::error_code e;
        if (!fs::is_directory(to, e)) fs::create_directories(to, e);
        if (e) report.failed.push_back(to.string() + ": " + e.message());
    }
    // Only files in the build are visited. One that the previous stamp names but the build no
    // longer makes stays in the home and drops out of next.
    for (const fs::path& f : files) {
        const std::string name = f.lexically_relative(built).generic_string();
        const fs::path to = home / name;
        FileMark made;
        if (!markFile(f, made)) {
            report.failed.push_back(f.string() + ": cannot be read");
            continue;
        }
        std::error_code e;
        const fs::file_type there = fs::symlink_status(to, e).type();
        bool isNew = false;
        if (there == fs::file_type::not_found) {
            isNew = true;
        } else if (there == fs::file_type::regular) {
            FileMark have;
            auto was = previous.files.find(name);
            // A file that already equals the built one is recorded as the kit's, whoever wrote it,
            // so a later run may update it.
            if (markFile(to, have) && have == made) {
                ++report.same;
                next.files[name] = made;
                continue;
            }
            // Say the stamp holds mark A and the build makes C: a home file still at A is replaced
            // by C, while one at B is kept. A file that could not be read leaves have with an
            // empty hash, which matches no stamp entry, so it is kept too.
            if (was == previous.files.end() || !(have == was->second)) {
                // The player's: kept, and still known as changed by the player next time.
                if (was != previous.files.end()) next.files[name] = was->second;
                report.kept.push_back(name);
                continue;
            }
        } else {
            report.kept.push_back(name); // a folder or a link of the player's
            continue;
        }
        // Within one file system (the build folder is in the home): the file appears whole.
        if (isNew) fs::create_directories(to.parent_path(), e);
        fs::rename(f, to, e);
        if (e) {
            report.failed.push_back(to.string() + ": " + e.message());
            continue;
        }
        ++(isNew ? report.added : report.updated);
        // Recorded only once the rename has worked, so next does not claim a file that was not
        // installed.
        next.files[name] = made;
    }
    return report;
}

} // namespace datakit
