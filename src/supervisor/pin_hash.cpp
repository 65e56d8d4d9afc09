#include "supervisor/pin_hash.h"

#include <sodium.h>

namespace {

// Moderate costs: under a second and 256 MiB here, checked off the GUI
// thread. Hashes made earlier at interactive costs carry their own costs in
// their text, and are checked at those.
constexpr unsigned long long operations = crypto_pwhash_OPSLIMIT_MODERATE;
constexpr std::size_t memory = crypto_pwhash_MEMLIMIT_MODERATE;

// 32 bytes in unpadded base64.
constexpr std::size_t hash_part_length = 43;

void ensure_sodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw PinHashError("libsodium could not start");
    }
}

}  // namespace

bool pin_long_enough(const std::string& pin)
{
    return pin.size() >= minimum_pin_length;
}

std::string hash_pin(const std::string& pin)
{
    ensure_sodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, pin.data(), pin.size(), operations, memory,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0) {
        throw PinHashError("not enough memory to hash the PIN");
    }
    return hash;
}

bool is_pin_hash(const std::string& text)
{
    ensure_sodium();
    const std::size_t last_dollar = text.rfind('$');
    // The rehash check decodes the whole string, salt and hash included,
    // without hashing anything: -1 means it could not.
    return text.rfind("$argon2id$", 0) == 0 && text.size() < crypto_pwhash_STRBYTES
           && text.size() - last_dollar - 1 == hash_part_length
           && crypto_pwhash_str_needs_rehash(text.c_str(), operations, memory) != -1;
}

bool pin_matches(const std::string& hash, const std::string& pin)
{
    return is_pin_hash(hash) && crypto_pwhash_str_verify(hash.c_str(), pin.data(), pin.size()) == 0;
}
