// Accounts in SQLite, passwords kept as salted scrypt hashes; and the service's signing key.
#include "platform/lobby/service/service.h"

#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace lobbyd {
using namespace lobby;

namespace {
// Keeps accounts in an SQLite table with their password hashes, holds the key pair that signs and
// checks login certificates, and makes repeated wrong passwords wait. The three parts do not call
// each other; their caller joins them. Accounts needs open() before its other calls, and Signer
// needs loadOrCreate() before it issues or checks anything. LoginGuard is asked with wait() before
// a password is tried and told the outcome with failed() or succeeded(). Accounts and LoginGuard
// each have a lock of their own.
bool userNameOk(const std::string& s) {
    if (s.empty() || s.size() > kMaxUserName) return false;
    for (unsigned char c : s)
        if (!isalnum(c) && c != '_' && c != '-' && c != '.') return false;
    return true;
}
bool passwordOk(const std::string& s) {
    return !s.empty() && s.size() <= kMaxPassword && s.find('\0') == std::string::npos;
}
// Finalizes its statement when the scope ends. The methods below declare it after the lock guard,
// so it is destroyed first, with the lock still held. A failed prepare leaves s null, which
// sqlite3_finalize accepts.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
};
} // namespace

Accounts::Accounts(Log log, bool fastHash) : log_(std::move(log)), fast_(fastHash) {}
Accounts::~Accounts() {
    if (db_) sqlite3_close(db_);
}

bool Accounts::open(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    // SQLite hands back a handle even when the open fails, unless memory ran out. That is why the
    // error text can be read from db_ and why the destructor still closes it.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        logLine(log_, "accounts: cannot open %s: %s", path.c_str(),
                db_ ? sqlite3_errmsg(db_) : "no memory");
        return false;
    }
    // Owner only, as the file holds the password hashes. It comes before WAL mode is switched on
    // because SQLite gives the -wal and -shm files the permissions of the database file.
    chmod(path.c_str(), 0600);
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
    char* err = nullptr;
    // NOCASE with UNIQUE makes "Ann" and "ann" one account. AUTOINCREMENT keeps the id of a
    // deleted account from being given out again, so an old certificate cannot come to name
    // somebody else.
    if (sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE IF NOT EXISTS accounts("
                     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                     " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                     " hash TEXT NOT NULL,"
                     " created INTEGER NOT NULL);",
                     nullptr, nullptr, &err) != SQLITE_OK) {
        logLine(log_, "accounts: cannot set up %s: %s", path.c_str(), err ? err : "?");
        sqlite3_free(err);
        return false;
    }
    return true;
}

// The library picks a random salt and writes it into the string together with the cost settings.
// Verifying therefore needs only the stored string, and a change of limits affects new hashes
// alone. It fails when the memory the settings ask for cannot be had.
bool Accounts::hash(const std::string& password, std::string* out) {
    char buf[crypto_pwhash_scryptsalsa208sha256_STRBYTES];
    const auto ops = fast_ ? crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_MIN
                           : crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE;
    const auto mem = fast_ ? crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_MIN
                           : crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_scryptsalsa208sha256_str(buf, password.data(), password.size(), ops, mem) !=
        0)
        return false;
    *out = buf;
    return true;
}

int32_t Accounts::create(const std::string& user, const std::string& password, uint32_t* id) {
    if (!userNameOk(user) || !passwordOk(password)) return OxloAPI::kBadName;
    std::string h;
    // Hashing is slow on purpose, so it is done before the lock is taken.
    if (!hash(password, &h)) return OxloAPI::kGeneralFailure;
    std::lock_guard<std::mutex> g(lock_);
    if (!db_) return OxloAPI::kGeneralFailure;
    Stmt st(db_, "INSERT INTO accounts(name, hash, created) VALUES(?, ?, ?)");
    // A length of -1 reads up to the terminator; userNameOk let no zero byte through, so nothing
    // is cut off.
    sqlite3_bind_text(st.s, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.s, 2, h.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.s, 3, unixNow());
    const int rc = sqlite3_step(st.s);
    // The insert itself finds out whether the name is taken. A lookup beforehand would leave a gap
    // in which two callers could both see the name free.
    if (rc == SQLITE_CONSTRAINT) return OxloAPI::kUserExists;
    if (rc != SQLITE_DONE) {
        logLine(log_, "accounts: insert failed: %s", sqlite3_errmsg(db_));
        return OxloAPI::kGeneralFailure;
    }
    *id = static_cast<uint32_t>(sqlite3_last_insert_rowid(db_));
    logLine(log_, "accounts: created '%s' (id %u)", user.c_str(), *id);
    return OxloAPI::kOk;
}

// Fills id and name as soon as the row is found, before the password is checked, so a caller must
// go by the return value and not by these outputs.
int32_t Accounts::verify(const std::string& user, const std::string& password, uint32_t* id,
                         std::string* name) {
    if (!userNameOk(user)) return OxloAPI::kUnknownUser;
    std::string h;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!db_) return OxloAPI::kGeneralFailure;
        // The comparison uses the column's NOCASE rule, so "ann" finds "Ann" and the stored
        // spelling is handed back.
        Stmt st(db_, "SELECT id, name, hash FROM accounts WHERE name = ?");
        sqlite3_bind_text(st.s, 1, user.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st.s) != SQLITE_ROW) return OxloAPI::kUnknownUser;
        *id = static_cast<uint32_t>(sqlite3_column_int64(st.s, 0));
        *name = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
        // Copied because SQLite's text pointer dies with the statement at the end of this block.
        h = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 2));
    }
    // The slow check runs outside the lock so that logins do not queue behind each other.
    if (crypto_pwhash_scryptsalsa208sha256_str_verify(h.c_str(), password.data(),
                                                      password.size()) != 0)
        return OxloAPI::kWrongPassword;
    return OxloAPI::kOk;
}

int32_t Accounts::setPassword(uint32_t id, const std::string& password) {
    if (!passwordOk(password)) return OxloAPI::kBadName;
    std::string h;
    if (!hash(password, &h)) return OxloAPI::kGeneralFailure;
    std::lock_guard<std::mutex> g(lock_);
    Stmt st(db_, "UPDATE accounts SET hash = ? WHERE id = ?");
    sqlite3_bind_text(st.s, 1, h.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.s, 2, id);
    return sqlite3_step(st.s) == SQLITE_DONE ? OxloAPI::kOk : OxloAPI::kGeneralFailure;
}

bool Signer::loadOrCreate(const std::string& folder, std::string* error) {
    if (sodium_init() < 0) {
        *error = "crypto library did not start";
        return false;
    }
    const std::string keyPath = folder + "/lobbyd.key";
    verifier_ = folder + "/kver.pub";
    // The errno of a failed open decides below between making a key and giving up, so no call that
    // could change it may come in between.
    FILE* f = fopen(keyPath.c_str(), "rb");
    if (f) {
        uint8_t extra;
        // The file must hold exactly one key: a short read fails, and so does a byte left over
        // after it.
        const bool ok =
            fread(sk_.data(), 1, sk_.size(), f) == sk_.size() && fread(&extra, 1, 1, f) == 0;
        fclose(f);
        if (!ok) {
            *error = keyPath + " is damaged";
            return false;
        }
        // Derived from the secret key instead of read from kver.pub, so the two halves always
        // belong together.
        crypto_sign_ed25519_sk_to_pk(pk_.data(), sk_.data());
    } else if (errno != ENOENT) {
        // A key that is there but cannot be read is never replaced by a new one.
        *error = "cannot read " + keyPath + ": " + strerror(errno);
        return false;
    } else {
        crypto_sign_keypair(pk_.data(), sk_.data());
        // Through the kernel library's replacing save: written, synced, renamed, the folder
        // synced, so a key reported made survives a power cut.
        if (!vxSaveBytesAt(keyPath.c_str(), sk_.data(), sk_.size(), true)) {
            *error = "cannot write " + keyPath + ": " + strerror(vxFileError());
            return false;
        }
    }
    // Written on each start, so a lost or outdated verifier file is put right from the key in use.
    if (!vxSaveBytesAt(verifier_.c_str(), pk_.data(), pk_.size(), false)) {
        *error = "cannot write " + verifier_ + ": " + strerror(vxFileError());
        return false;
    }
    return true;
}

Bytes Signer::issue(uint32_t userId, const std::string& user, int64_t now, int64_t lifetime) const {
    Certificate c;
    c.userId = userId;
    c.user = user;
    c.issued = now;
    c.expiry = now + lifetime;
    return certificateSign(c, sk_);
}

std::optional<Certificate> Signer::check(const Bytes& cert, int64_t now) const {
    return certificateCheck(cert.data(), cert.size(), pk_, now);
}

// ---- failed logins ----

int64_t LoginGuard::left(std::map<std::string, Count>& m, const std::string& key, int64_t t) {
    auto it = m.find(key);
    if (it == m.end()) return 0;
    // An entry past kForget is removed here, so even asking for the wait can change the map;
    // wait() holds the lock for it.
    if (t - it->second.last > kForget) {
        m.erase(it);
        return 0;
    }
    return it->second.until > t ? it->second.until - t : 0;
}

void LoginGuard::fail(std::map<std::string, Count>& m, const std::string& key, int free,
                      int64_t t) {
    if (m.size() >= kMaxKept && !m.count(key)) {
        // Full: what was forgotten goes, else the entry idle the longest.
        auto oldest = m.begin();
        for (auto it = m.begin(); it != m.end();) {
            if (t - it->second.last > kForget) {
                it = m.erase(it);
                continue;
            }
            if (it->second.last < oldest->second.last) oldest = it;
            ++it;
        }
        if (m.size() >= kMaxKept) m.erase(oldest);
    }
    Count& c = m[key];
    // A key idle for more than kForget starts over at zero failures.
    if (t - c.last > kForget) c = Count{};
    c.last = t;
    if (++c.failures <= free) return;
    // With 5 free failures the 6th gives 0 doublings and a wait of 1 second, the 7th 2 seconds and
    // the 15th 512. From the 16th on it is the full 900, which also keeps the shift small.
    const int doublings = c.failures - free - 1;
    c.until =
        t + (doublings >= 10 ? kLongestWait : std::min<int64_t>(kLongestWait, 1LL << doublings));
}

int64_t LoginGuard::wait(uint32_t ip, const std::string& user) {
    std::lock_guard<std::mutex> g(lock_);
    const int64_t t = clock_();
    // The longer of the two waits counts. Addresses are keyed as decimal text so that both maps
    // can share the same helpers.
    return std::max(left(byAddress_, std::to_string(ip), t), left(byUser_, user, t));
}

// Counted twice: one address trying many names is slowed by the first count, many addresses trying
// one name by the second. Names are compared byte for byte, so callers must use the same spelling
// in wait(), failed() and succeeded().
void LoginGuard::failed(uint32_t ip, const std::string& user) {
    std::lock_guard<std::mutex> g(lock_);
    const int64_t t = clock_();
    fail(byAddress_, std::to_string(ip), kFreePerAddress, t);
    fail(byUser_, user, kFreePerUser, t);
}

void LoginGuard::succeeded(uint32_t ip, const std::string& user) {
    std::lock_guard<std::mutex> g(lock_);
    byAddress_.erase(std::to_string(ip));
    byUser_.erase(user);
}

std::string logSafe(const std::string& s) {
    // Each byte can grow to the four characters of \xNN, plus one for the terminator: a 2-byte
    // name needs up to 9. The resize then cuts the text to the length really written.
    std::string out(4 * s.size() + 1, '\0');
    out.resize(vcEscapeText(out.data(), out.size(), s.data(), s.size(), VX_ESCAPE_QUOTES));
    return out;
}

} // namespace lobbyd
