/*
 * Holds why a run ended as a kind plus at most one value that its sentence needs. The constructor
 * is private, so the static functions decide which value type goes with which kind, and message()
 * relies on that pairing.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vellumbry {

// Why a Fetch All Pages run ended, with the sentence the user reads.
class PaginationStop {
public:
    // The first six carry a value and have a factory of their own; the others hold std::monostate
    // and come from of().
    enum class Kind {
        pageLimit,
        httpError,
        failed,
        otherHost,
        waitTooLong,
        noItems,
        lastPage,
        timeLimit,
        cancelled,
        repeated,
        sizeLimit,
        tooManyWaits,
        notJSON,
    };

    static PaginationStop pageLimit(std::int64_t cap) { return { Kind::pageLimit, cap }; }
    static PaginationStop httpError(std::int64_t status) { return { Kind::httpError, status }; }
    static PaginationStop failed(std::string error) { return { Kind::failed, std::move(error) }; }
    static PaginationStop otherHost(std::string host) { return { Kind::otherHost, std::move(host) }; }
    static PaginationStop waitTooLong(double seconds) { return { Kind::waitTooLong, seconds }; }
    static PaginationStop noItems(std::string itemsPath) { return { Kind::noItems, std::move(itemsPath) }; }
    // Meant for kinds without a value: of(Kind::httpError) would compile, but message() would then
    // throw std::bad_variant_access.
    static PaginationStop of(Kind kind) { return { kind, std::monostate() }; }

    Kind kind() const { return kind_; }
    bool isLastPage() const { return kind_ == Kind::lastPage; }
    std::string message() const;

    // Compares the value too, so stops for status 404 and 500 differ.
    friend bool operator==(const PaginationStop&, const PaginationStop&) = default;

private:
    using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
    PaginationStop(Kind kind, Value value)
        : kind_(kind)
        , value_(std::move(value))
    {
    }

    Kind kind_;
    Value value_;
};

} // namespace vellumbry
