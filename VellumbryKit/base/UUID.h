#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// A 128-bit universally unique identifier. Random ones are version 4 (RFC 9562).
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    UUID() = default;  // the nil UUID, all zero
    explicit UUID(const Bytes& bytes) : bytes_(bytes) { }

    // A new random UUID from the system's secure random source. Cheap enough to call per row:
    // random bytes are drawn in batches per thread.
    static UUID random();

    // Either case, hyphenated 8-4-4-4-12; anything else gives no value.
    static std::optional<UUID> parse(std::string_view text);

    // The 36-character text in upper case, as the identifiers are written.
    std::string text() const;

    const Bytes& bytes() const { return bytes_; }
    bool isNil() const;
    std::size_t hash() const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_ {};
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::UUID> {
    std::size_t operator()(const vellumbry::UUID& uuid) const { return uuid.hash(); }
};
