#include "supervisor/pin_hash.h"

#include <sodium.h>

namespace {

// Moderate costs: under a second and 256 MiB here, checked off the GUI
// thread. Hashes made earlier at interactive costs carry their own costs in
// their text, and are checked at those.
constexpr unsigned long long operations = crypto_pwhash_OPSLIMIT_MODERATE;
constexpr std::size_t memory = crypto_pwhash_MEMLIMIT_MODERATE;

// Argon2's shortest output, and 16 zero bytes in unpadded base64: in place of
// a hash part while libsodium checks the rest of the string.
constexpr std::size_t shortest_hash_bytes = 16;
const std::string placeholder_hash_part = "AAAAAAAAAAAAAAAAAAAAAA";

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

namespace {

// Strict unpadded base64, as libsodium reads a hash part: leftover bits that
// are not zero make it no base64 at all.
bool hash_part_decodes(const std::string& part)
{
    std::string bytes(part.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    return sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), part.data(), part.size(),
                             nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)
               == 0
           && end == part.data() + part.size() && length >= shortest_hash_bytes;
}

}  // namespace

bool is_pin_hash(const std::string& text)
{
    ensure_sodium();
    const std::size_t last_dollar = text.rfind('$');
    if (text.rfind("$argon2id$", 0) != 0 || last_dollar == std::string::npos
        || !hash_part_decodes(text.substr(last_dollar + 1))) {
        return false;
    }
    // The rehash check decodes the rest, version, costs and salt, without
    // hashing anything: -1 means it could not. It takes no string of
    // crypto_pwhash_STRBYTES or more, which a long hash part makes, so a
    // short stand-in takes the hash part's place.
    const std::string rest = text.substr(0, last_dollar + 1) + placeholder_hash_part;
    return rest.size() < crypto_pwhash_STRBYTES
           && crypto_pwhash_str_needs_rehash(rest.c_str(), operations, memory) != -1;
}

bool pin_matches(const std::string& hash, const std::string& pin)
{
    return is_pin_hash(hash) && crypto_pwhash_str_verify(hash.c_str(), pin.data(), pin.size()) == 0;
}
