#pragma once
// Attribute texts of registrations, in the bracketed key-value form:
//   [Namespace="urn:x", ArrayItemName="fields"]

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace soap {

using AttributeList = std::vector<std::pair<std::string, std::string>>;

std::string formatAttributes(const AttributeList& attrs);
// Throws std::invalid_argument on a malformed text; an empty text is an empty list.
AttributeList parseAttributes(std::string_view text);
std::optional<std::string> attributeValue(std::string_view text, std::string_view key);

} // namespace soap
