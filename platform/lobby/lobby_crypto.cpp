// Certificates (Ed25519), the sealed login and the boxed reply, over libsodium.
#include "platform/lobby/lobby_local.h"

#include <sodium.h>

#include <chrono>

namespace lobby {

// Wraps libsodium for certificates and for the encrypted parts of a login. A certificate is a
// codec message with a detached Ed25519 signature appended; certificateCheck decodes it first,
// then verifies the signature and the expiry. sealTo and openSealed work with the service's key
// pair, boxWith and openBox with a shared symmetric key. cryptoInit has to succeed before the rest
// is used. The decoding and opening functions return nullopt on bad input, while certificateSign
// and sealTo can throw BadMessage.
bool cryptoInit() {
    // sodium_init gives 1 when the library is already set up, so a repeated call also succeeds.
    return sodium_init() >= 0;
}

void randomBytes(void* p, size_t n) {
    randombytes_buf(p, n);
}

int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {
Bytes certificateBody(const Certificate& c) {
    Writer w({kSvcAuth, 0, 0});
    w.u32(c.userId).i64(c.issued).i64(c.expiry).str(c.user, kMaxUserName);
    return w.take();
}
} // namespace

Bytes certificateSign(const Certificate& c, const SecretKey& sk) {
    Bytes b = certificateBody(c);
    uint8_t sig[kSignatureSize];
    crypto_sign_detached(sig, nullptr, b.data(), b.size(), sk.data());
    b.insert(b.end(), sig, sig + kSignatureSize);
    return b;
}

std::optional<Certificate> certificateDecode(const uint8_t* p, size_t n) {
    if (n < kHeaderSize + kSignatureSize || n > kMaxCertificate) return std::nullopt;
    try {
        // The reader stops short of the signature, so end() throws unless the fields fill the body
        // exactly. The signature is not verified here.
        Reader r(p, n - kSignatureSize);
        if (r.header().service != kSvcAuth) return std::nullopt;
        Certificate c;
        c.userId = r.u32();
        c.issued = r.i64();
        c.expiry = r.i64();
        c.user = r.str(kMaxUserName);
        r.end();
        return c;
    } catch (const BadMessage&) {
        return std::nullopt;
    }
}

std::optional<Certificate> certificateCheck(const uint8_t* p, size_t n, const PublicKey& pk,
                                            int64_t now) {
    auto c = certificateDecode(p, n);
    if (!c) return std::nullopt;
    // Decoding has already required n to be at least 72 (8 + 64), so the signature's offset cannot
    // wrap.
    if (crypto_sign_verify_detached(p + n - kSignatureSize, p, n - kSignatureSize, pk.data()) != 0)
        return std::nullopt;
    // An expiry equal to now already counts as expired.
    if (c->expiry <= now || c->user.empty()) return std::nullopt;
    return c;
}

Bytes sealTo(const PublicKey& servicePk, const Bytes& plain) {
    uint8_t curve[crypto_box_PUBLICKEYBYTES];
    // The service key is a signing key; sealing needs its Curve25519 form.
    if (crypto_sign_ed25519_pk_to_curve25519(curve, servicePk.data()) != 0)
        throw BadMessage("bad service key");
    Bytes out(plain.size() + crypto_box_SEALBYTES);
    crypto_box_seal(out.data(), plain.data(), plain.size(), curve);
    return out;
}

std::optional<Bytes> openSealed(const PublicKey& pk, const SecretKey& sk, const Bytes& sealed) {
    // Must precede the subtraction below, which would wrap for a shorter input.
    if (sealed.size() < crypto_box_SEALBYTES) return std::nullopt;
    uint8_t cpk[crypto_box_PUBLICKEYBYTES], csk[crypto_box_SECRETKEYBYTES];
    if (crypto_sign_ed25519_pk_to_curve25519(cpk, pk.data()) != 0) return std::nullopt;
    if (crypto_sign_ed25519_sk_to_curve25519(csk, sk.data()) != 0) return std::nullopt;
    Bytes out(sealed.size() - crypto_box_SEALBYTES);
    const bool ok = crypto_box_seal_open(out.data(), sealed.data(), sealed.size(), cpk, csk) == 0;
    // Wiped before the result is looked at, so success and failure both clear the derived key.
    sodium_memzero(csk, sizeof csk);
    if (!ok) return std::nullopt;
    return out;
}

Bytes boxWith(const uint8_t* key, const Bytes& plain) {
    // Laid out as nonce, MAC, ciphertext: 24 + 16 + n bytes, so 100 bytes become 140. openBox
    // takes the nonce from the front.
    Bytes out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(),
                          out.data(), key);
    return out;
}

std::optional<Bytes> openBox(const uint8_t* key, const Bytes& boxed) {
    const size_t over = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (boxed.size() < over) return std::nullopt;
    Bytes out(boxed.size() - over);
    if (crypto_secretbox_open_easy(out.data(), boxed.data() + crypto_secretbox_NONCEBYTES,
                                   boxed.size() - crypto_secretbox_NONCEBYTES, boxed.data(),
                                   key) != 0)
        return std::nullopt;
    return out;
}

} // namespace lobby
