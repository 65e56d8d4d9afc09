#pragma once

#include <stdexcept>
#include <string>

// Supervisor PINs kept as Argon2id hashes in the PHC string form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), which other Argon2 tools
// write and read too. A PIN itself is never kept, compared or logged: only
// libsodium sees it. Argon2 takes a moment and a lot of memory by design,
// so neither function belongs on the GUI thread.

inline constexpr std::size_t minimum_pin_length = 6;

class PinHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A PIN of at least minimum_pin_length characters (UTF-8 counts each byte;
// a PIN of digits is what kiosks mostly get). Only new PINs are held to it:
// a shorter one hashed earlier still opens.
bool pin_long_enough(const std::string& pin);

// A fresh hash with a random salt, at libsodium's moderate costs. Throws
// PinHashError when the memory it needs cannot be had.
std::string hash_pin(const std::string& pin);

// Whether text is an Argon2id hash in the PHC form that libsodium can check
// against, whatever costs it was made with and however long its hash part
// (16 bytes or more: tools differ, and Debian's Python argon2 writes 16); a
// damaged one, or another algorithm's, is not. A hash part cut short may
// still decode as a shorter one: then every PIN is wrong, and the entries
// stay locked all the same.
bool is_pin_hash(const std::string& text);

// Whether pin is the one hashed; false for a text that is no hash.
bool pin_matches(const std::string& hash, const std::string& pin);
