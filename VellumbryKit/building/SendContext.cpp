#include "building/SendContext.h"

namespace vellumbry {

std::vector<std::string> SendContext::keyringValues() const
{
    std::vector<std::string> values;
    for (const Values* scope : { &secrets, &environmentSecrets }) {
        for (const auto& [name, value] : *scope) {
            if (!value.empty())
                values.push_back(value);
        }
    }
    return values;
}

} // namespace vellumbry
