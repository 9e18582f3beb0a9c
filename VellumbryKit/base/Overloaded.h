#pragma once

namespace vellumbry {

// One visitor from several lambdas, one per alternative of a std::variant:
// std::visit(Overloaded { [](const A&) { … }, [](const B&) { … } }, value).
template <class... Cases> struct Overloaded : Cases... {
    using Cases::operator()...;
};
// clang 14 does not deduce an aggregate's template arguments by itself.
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace vellumbry
